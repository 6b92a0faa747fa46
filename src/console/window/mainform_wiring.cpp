#include <QAction>
#include <QMenu>

#include <functional>
#include <initializer_list>
#include <utility>

#include "console/panels/aboutpanel.h"
#include "console/panels/controllerpanel.h"
#include "console/panels/controlpanel.h"
#include "console/panels/disturbpanel.h"
#include "console/panels/graphpanel.h"
#include "console/panels/periodpanel.h"
#include "console/panels/pipepanel.h"
#include "console/panels/plantpanel.h"
#include "console/panels/startpanel.h"
#include "console/panels/tuningpanel.h"
#include "console/panels/variablespanel.h"
#include "console/panels/zncalcpanel.h"
#include "console/views/pipediagram.h"
#include "console/widgets/application.h"
#include "console/widgets/layoutkit.h"
#include "console/widgets/pictures.h"
#include "console/window/mainform.h"
#include "console/window/mainform_cascade.h"
#include "console/window/mainform_controller.h"
#include "console/window/mainform_evaluation.h"
#include "console/window/mainform_exercise.h"
#include "console/window/mainform_external.h"
#include "console/window/mainform_history.h"
#include "console/window/mainform_lab.h"
#include "console/window/mainform_log.h"
#include "console/window/mainform_loopanalysis.h"
#include "console/window/mainform_valves.h"
#include "exercise/actions.h"
#include "model/plant.h"

// The wiring board: every panel and room, what connects what the panels announce to the loop and
// to each other, and the registers of the views and the tool windows.

namespace vasorel {

using namespace layout;

void TMainForm::BuildPanels() {
  // The P&ID's lettering is made meanwhile, on a thread of its own.
  PrepareDiagramLettering();
  // Made first, so every panel lies above it.
  AboutBt = Named(ImageButton(this, {203, 26, 23, 23}, InfoPicture(), QStringLiteral("Acerca de...")), "AboutBt");
  FStartPanel = new TStartPanel(this);
  FControlPanel = new TControlPanel(this);
  FGraphPanel = new TGraphPanel(this);
  FVariablesPanel = new TVariablesPanel(this);
  FDisturbPanel = new TDisturbPanel(this);
  FPipePanel = new TPipePanel(this);
  // The floating panels in their stacking order from the bottom up, all above the fixed ones.
  FPeriodPanel = new TPeriodPanel(this);
  FTuningPanel = new TTuningPanel(this);
  FZnPanel = new TZnPanel(this);
  FPlantPanel = new TPlantPanel(this);
  FAboutPanel = new TAboutPanel(this);
  for (TFloatingPanel* panel :
       std::initializer_list<TFloatingPanel*>{FPeriodPanel, FTuningPanel, FZnPanel, FPlantPanel, FAboutPanel}) {
    panel->SetFocusPark(FStartPanel);
  }
  FGraphPanel->SetFocusPark(FStartPanel);
  for (TRefreshView* view : std::initializer_list<TRefreshView*>{FGraphPanel, FControlPanel, FVariablesPanel,
                                                                 FPeriodPanel, FPipePanel, FTuningPanel}) {
    AddView(*view);
  }

  // The rooms, each registering its views after those above and its tool window in the trend's
  // menu, in this order: the log's record of a refresh and its stop come before the evaluation's,
  // whose events the history, the loop analysis and the exercise read.
  GraphMenu = new QMenu(this);
  FLogRoom = std::make_unique<TLogRoom>(*this);
  FEvaluation = std::make_unique<TEvaluationRoom>(*this);
  FLabLink = std::make_unique<TLabLink>(*this);
  FHistory = std::make_unique<THistoryRoom>(*this);
  AddRoom<TControllerRoom>();
  AddRoom<TLoopAnalysisRoom>();
  FExercise = std::make_unique<TExerciseRoom>(*this);
  FExternal = std::make_unique<TExternalRoom>(*this);
  // After the exercise's: a run's stop finds the exercise's locks gone.
  AddRoom<TValvesRoom>();
  AddRoom<TCascadeRoom>();
}

void TMainForm::AddView(TRefreshView& view) { FViews.push_back(&view); }

QAction* TMainForm::AddTool(TToolSlot& tool, const QString& text, QKeySequence key, std::function<void()> whenToggled) {
  FTools.push_back(&tool);
  tool.SetWhenBuilt([this](TToolWindow& window) {
    for (QAction* action : FToolActions) window.addAction(action);
  });
  return AddMenuAction(
      text,
      [&tool, whenToggled = std::move(whenToggled)] {
        tool.Window()->Toggle();
        if (whenToggled) whenToggled();
      },
      key);
}

void TMainForm::BuildToolWindows() {
  for (TToolSlot* tool : FTools) tool->Window();
}

std::vector<QSize> TMainForm::ToolWindowSizes() const {
  std::vector<QSize> sizes;
  for (const TToolSlot* tool : FTools) sizes.push_back(tool->Size());
  return sizes;
}

std::vector<QWidget*> TMainForm::ToolWindows() const {
  std::vector<QWidget*> built;
  for (const TToolSlot* tool : FTools) {
    if (QWidget* window = tool->BuiltWindow()) built.push_back(window);
  }
  return built;
}

// Every announcement goes through the guard, so an error ends only that handler.
void TMainForm::WirePanels() {
  BindHandler(AboutBt, &QToolButton::clicked, FAboutPanel, &TAboutPanel::Toggle);
  BindHandler(FStartPanel, &TStartPanel::startClicked, this, &TMainForm::StartBtClick);
  BindHandler(FControlPanel, &TControlPanel::tuningClicked, FTuningPanel, &TTuningPanel::Toggle);

  // The operator's hands on the process (which does nothing before the first showing makes it).
  connect(FVariablesPanel, &TVariablesPanel::setpointMoved, this,
          [this](double value) { GiveCommand(TStudentAction::Of(TActionKind::Setpoint, value)); });
  const auto valve = [this](TValveId which) {
    return [this, which](double demand) { GiveCommand(TStudentAction::Valve(which, demand)); };
  };
  connect(FVariablesPanel, &TVariablesPanel::chargeMoved, this, valve(TValveId::V1));
  connect(FVariablesPanel, &TVariablesPanel::dischargeMoved, this, valve(TValveId::V2));
  connect(FDisturbPanel, &TDisturbPanel::noiseMoved, this,
          [this](double noise) { GiveCommand(TStudentAction::Of(TActionKind::Noise, noise)); });
  connect(FDisturbPanel, &TDisturbPanel::disturbChargeMoved, this, valve(TValveId::V3));
  connect(FDisturbPanel, &TDisturbPanel::disturbDischargeMoved, this, valve(TValveId::V4));
  // The diagram follows the driven valve at once; the control step at the next refresh of a run.
  connect(FVariablesPanel, &TVariablesPanel::actuatorChanged, this,
          [this](bool chargeDriven) { RunHandler([this, chargeDriven] { FPipePanel->ShowLayout(chargeDriven); }); });
  BindHandler(FVariablesPanel, &TVariablesPanel::plantClicked, FPlantPanel, &TPlantPanel::Toggle);
  BindHandler(FVariablesPanel, &TVariablesPanel::autoClicked, this, &TMainForm::AutoBtClick);
  BindHandler(FVariablesPanel, &TVariablesPanel::periodClicked, FPeriodPanel, &TPeriodPanel::Toggle);
  BindHandler(FVariablesPanel, &TVariablesPanel::resetClicked, this, &TMainForm::ResetBtClick);

  FTuningPanel->SetTimerQuery([this] { return FLoop->TimerStarted(); });
  connect(FTuningPanel, &TTuningPanel::tuningApplied, this, &TMainForm::ApplyTuningPanel);
  BindHandler(FTuningPanel, &TTuningPanel::calculatorClicked, FZnPanel, &TZnPanel::ToggleWithFocus);
  connect(FZnPanel, &TZnPanel::tuningChosen, this,
          [this](const TTuning& tuning) { RunHandler([this, tuning] { FTuningPanel->UseTuning(tuning); }); });
  connect(FPlantPanel, &TPlantPanel::plantEntered, this, &TMainForm::ApplyPlantEntry);
}

void TMainForm::ApplyPlantEntry(const TPlantEntry& entry) {
  // A whole entry counts as a change: the evaluation ends its open event at the step that runs it.
  if (GiveCommand(TStudentAction::WithPlant(entry))) {
    const TPlantConstants constants = FLoop->PlantConstants();
    FPlantPanel->ShowConstants(constants.MaxHeight, constants.MaxPipeArea);
  }
}

void TMainForm::ApplyTuningPanel(const TAppliedTuning& tuning) {
  // The lab's rows always change the tuning without a bump; "Aplicar" when the switch says so.
  const bool bumpless = std::exchange(FBumplessApply, false) || FLoop->PidOptions().BumplessApply;
  GiveCommand(TStudentAction::Apply(tuning, bumpless));
}

QAction* TMainForm::AddMenuAction(const QString& text, std::function<void()> handler, QKeySequence key) {
  QAction* action = GraphMenu->addAction(text);
  action->setShortcut(key);
  // The keys work anywhere in the console and in its tool windows, not only over the graph.
  if (!key.isEmpty()) {
    addAction(action);
    FToolActions.push_back(action);
    for (QWidget* tool : ToolWindows()) tool->addAction(action);
  }
  BindHandler(action, &QAction::triggered, this, std::move(handler));
  return action;
}

void TMainForm::BuildGraphMenu() {
  GraphMenu->addSeparator();

  // The process's time: its speed, its pause and single refreshes.
  SpeedMenu = GraphMenu->addMenu(QStringLiteral("Velocidad"));
  const auto addTime = [this](QMenu* menu, const QString& text, std::function<void()> handler, QKeySequence key = {}) {
    QAction* action = AddMenuAction(text, std::move(handler), key);
    GraphMenu->removeAction(action);
    menu->addAction(action);
    return action;
  };
  for (int speed : TControlLoop::Speeds) {
    QAction* action =
        addTime(SpeedMenu, QStringLiteral("×") + QString::number(speed), [this, speed] { SetSpeed(speed); });
    action->setCheckable(true);
    SpeedActions.push_back(action);
  }
  SpeedMenu->addSeparator();
  SlowerAction = addTime(
      SpeedMenu, QStringLiteral("Más despacio"), [this] { SetSpeed(TControlLoop::SlowerSpeed(FLoop->Speed())); },
      QKeySequence(Qt::Key_F7));
  FasterAction = addTime(
      SpeedMenu, QStringLiteral("Más deprisa"), [this] { SetSpeed(TControlLoop::FasterSpeed(FLoop->Speed())); },
      QKeySequence(Qt::Key_F8));
  PauseProcessAction = AddMenuAction(
      QStringLiteral("Pausar el proceso"), [this] { SetProcessPaused(!FLoop->Paused()); }, QKeySequence(Qt::Key_F9));
  PauseProcessAction->setCheckable(true);
  StepRefreshAction = AddMenuAction(
      QStringLiteral("Avanzar un refresco"), [this] { StepOneRefresh(); }, QKeySequence(Qt::Key_F10));
  ShowTimeState();
  GraphMenu->addSeparator();
  ExportGraphAction = AddMenuAction(QStringLiteral("Exportar gráfico…"), [this] { ExportGraphClick(); });
  CopyGraphAction = AddMenuAction(QStringLiteral("Copiar gráfico"), [this] { CopyGraphClick(); });
  connect(FGraphPanel, &TGraphPanel::menuRequested, this, [this](QPoint at) { GraphMenu->popup(at); });
}

}  // namespace vasorel

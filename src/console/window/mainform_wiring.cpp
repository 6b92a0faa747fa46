#include <QAction>
#include <QMenu>

#include <functional>
#include <initializer_list>
#include <utility>

#include "analysis/labdriver.h"
#include "console/panels/aboutpanel.h"
#include "console/panels/controllerpanel.h"
#include "console/panels/controlpanel.h"
#include "console/panels/disturbpanel.h"
#include "console/panels/evaluationpanel.h"
#include "console/panels/exercisepanel.h"
#include "console/panels/externalpanel.h"
#include "console/panels/graphpanel.h"
#include "console/panels/historywindow.h"
#include "console/panels/labpanel.h"
#include "console/panels/loopanalysispanel.h"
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
#include "console/window/mainform_lab.h"
#include "exercise/actions.h"
#include "model/plant.h"

// The wiring board: every panel, and what connects what it announces to the loop and to the others.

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
  // Beyond the console: windows of their own beside it, each built when first asked for.
  FEvaluationPanel.SetBuild([this] { return AdoptToolWindow(new TEvaluationPanel(this)); },
                            TEvaluationPanel::FirstSize());
  CreateEvaluation();
  FLabLink = std::make_unique<TLabLink>(*this);
  FLabDriver = std::make_unique<TLabDriver>(*FLoop);
  FLabDriver->Attach();
  FLabPanel.SetBuild(
      [this] {
        TLabPanel* lab = AdoptToolWindow(new TLabPanel(this, *FLabLink));
        // What the loop runs with now, as a lab built from the start would show it.
        lab->ShowDelay(FLoop->TransportDelay());
        if (FLoop->Running()) lab->Refresh(FLastShown);
        return lab;
      },
      TLabPanel::FirstSize());
  FHistoryWindow.SetBuild(
      [this] {
        THistoryWindow* history = AdoptToolWindow(new THistoryWindow(this));
        history->setObjectName(QStringLiteral("HistoryWindow"));
        if (Log) history->LogFolder = Log->LogDir;
        history->SetLiveRun(&FHistory);
        return history;
      },
      THistoryWindow::FirstSize());
  BuildController();
  FLoopAnalysisPanel.SetBuild([this] { return AdoptToolWindow(new TLoopAnalysisPanel(this)); },
                              TLoopAnalysisPanel::FirstSize());
  CreateExercise();
  BuildExternal();
}

void TMainForm::BuildToolWindows() {
  FEvaluationPanel.get();
  FLabPanel.get();
  FHistoryWindow.get();
  FControllerPanel.get();
  FLoopAnalysisPanel.get();
  FExercisePanel.get();
  FExternalPanel.get();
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
  BindHandler(FVariablesPanel, &TVariablesPanel::actuatorChanged, this, &TMainForm::ActuatorChanged);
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

void TMainForm::ActuatorChanged() {
  // The diagram follows at once; the control step follows at the next refresh of a run.
  FPipePanel->ShowLayout(FVariablesPanel->ChargeDriven());
}

std::vector<QSize> TMainForm::ToolWindowSizes() const {
  return {FEvaluationPanel.Size(),   FLabPanel.Size(),      FHistoryWindow.Size(), FControllerPanel.Size(),
          FLoopAnalysisPanel.Size(), FExercisePanel.Size(), FExternalPanel.Size()};
}

std::vector<QWidget*> TMainForm::ToolWindows() const {
  std::vector<QWidget*> built;
  for (QWidget* window : std::initializer_list<QWidget*>{
           FEvaluationPanel.Built(), FLabPanel.Built(), FHistoryWindow.Built(), FControllerPanel.Built(),
           FLoopAnalysisPanel.Built(), FExercisePanel.Built(), FExternalPanel.Built()}) {
    if (window != nullptr) built.push_back(window);
  }
  return built;
}

void TMainForm::BuildGraphMenu() {
  GraphMenu = new QMenu(this);
  const auto add = [this](const QString& text, std::function<void()> handler, QKeySequence key = {}) {
    QAction* action = GraphMenu->addAction(text);
    action->setShortcut(key);
    // The keys work anywhere in the console and in its panels' windows, not only over the graph.
    if (!key.isEmpty()) {
      addAction(action);
      FToolActions.push_back(action);
      for (QWidget* tool : ToolWindows()) tool->addAction(action);
    }
    BindHandler(action, &QAction::triggered, this, std::move(handler));
    return action;
  };
  EvaluationAction = add(
      QStringLiteral("Evaluación"),
      [this] {
        FEvaluationPanel->Toggle();
        // A hidden panel is not fed; it catches up when shown.
        if (!FEvaluationPanel->isHidden()) FEvaluationPanel->ShowEvents(EvaluationEvents(), EvaluationStarts());
      },
      QKeySequence(Qt::Key_F2));
  LabAction = add(
      QStringLiteral("Laboratorio de sintonía"), [this] { FLabPanel->Toggle(); }, QKeySequence(Qt::Key_F3));
  HistoryAction = add(
      QStringLiteral("Historial"), [this] { FHistoryWindow->Toggle(); }, QKeySequence(Qt::CTRL | Qt::Key_H));
  ControllerAction = add(
      QStringLiteral("Controlador"),
      [this] {
        FControllerPanel->Toggle();
        // A hidden panel is not fed; it catches up when shown.
        if (!FControllerPanel->isHidden()) ShowController(FLoop->Running() ? FLastShown : TStepSnapshot{});
      },
      QKeySequence(Qt::Key_F4));
  LoopAnalysisAction = add(
      QStringLiteral("Análisis del lazo"), [this] { ToggleLoopAnalysis(); }, QKeySequence(Qt::Key_F6));
  ExerciseAction = add(
      QStringLiteral("Ejercicio"), [this] { FExercisePanel->Toggle(); }, QKeySequence(Qt::Key_F5));
  ExternalAction = add(
      QStringLiteral("Conexión externa"),
      [this] {
        FExternalPanel->Toggle();
        ShowExternalServer();
      },
      QKeySequence(Qt::CTRL | Qt::Key_M));
  GraphMenu->addSeparator();

  // The process's time: its speed, its pause and single refreshes.
  SpeedMenu = GraphMenu->addMenu(QStringLiteral("Velocidad"));
  const auto addTime = [this, &add](QMenu* menu, const QString& text, std::function<void()> handler,
                                    QKeySequence key = {}) {
    QAction* action = add(text, std::move(handler), key);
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
  PauseProcessAction = add(
      QStringLiteral("Pausar el proceso"), [this] { SetProcessPaused(!FLoop->Paused()); }, QKeySequence(Qt::Key_F9));
  PauseProcessAction->setCheckable(true);
  StepRefreshAction = add(
      QStringLiteral("Avanzar un refresco"), [this] { StepOneRefresh(); }, QKeySequence(Qt::Key_F10));
  ShowTimeState();
  GraphMenu->addSeparator();
  ExportGraphAction = add(QStringLiteral("Exportar gráfico…"), [this] { ExportGraphClick(); });
  CopyGraphAction = add(QStringLiteral("Copiar gráfico"), [this] { CopyGraphClick(); });
  connect(FGraphPanel, &TGraphPanel::menuRequested, this, [this](QPoint at) { GraphMenu->popup(at); });
}

}  // namespace vasorel

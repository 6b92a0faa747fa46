#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QPainter>
#include <QScreen>
#include <QShowEvent>

#include <memory>

#include "console/panels/controllerpanel.h"
#include "console/panels/controlpanel.h"
#include "console/panels/disturbpanel.h"
#include "console/panels/evaluationpanel.h"
#include "console/panels/exercisepanel.h"
#include "console/panels/graphpanel.h"
#include "console/panels/historywindow.h"
#include "console/panels/labpanel.h"
#include "console/panels/loopanalysispanel.h"
#include "console/panels/periodpanel.h"
#include "console/panels/pipepanel.h"
#include "console/panels/plantpanel.h"
#include "console/panels/startpanel.h"
#include "console/panels/toolwindow.h"
#include "console/panels/tuningpanel.h"
#include "console/panels/variablespanel.h"
#include "console/widgets/application.h"
#include "console/widgets/pictures.h"
#include "console/widgets/settings.h"
#include "console/widgets/theme.h"
#include "console/widgets/windowplace.h"
#include "console/window/mainform.h"
#include "console/window/mainform_evaluation.h"
#include "console/window/mainform_exercise.h"
#include "console/window/mainform_external.h"
#include "console/window/mainform_history.h"
#include "console/window/mainform_lab.h"
#include "console/window/mainform_log.h"
#include "console/window/mainform_loopanalysis.h"
#include "control/tuningrules.h"
#include "model/globals.h"
#include "model/plant.h"

// Creation, first showing, close and destruction of the window; the step message's arrival.

namespace vasorel {

TMainForm::TMainForm(QWidget* parent, const TLoopBuilder& loop)
    : QWidget(parent),
      FLoop(TLoopBuilder(loop)
                .ProcessAtFirstShowing()
                .StepSink(&TMainForm::PostStep, this)
                .TickSink(&TMainForm::TickEnded, this)
                .Build()) {
  setObjectName(QStringLiteral("Console"));
  setWindowTitle(ApplicationTitle());
  // A single fixed border: minimise and close, no maximise, no resizing.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  setFixedSize(ClientWidth, ClientHeight);
  setFont(ConsoleFont(FontPxRegular));
  // Qt paints every widget through the window's back buffer, so value updates never flicker.
  setAttribute(Qt::WA_OpaquePaintEvent);

  BuildPanels();
  WirePanels();
  BuildGraphMenu();
  FStartPanel->setFocus();
  RunHandler([this] { FormCreate(); });
}

TMainForm::~TMainForm() {
  RunHandler([this] { FormDestroy(); });
}

void TMainForm::FormCreate() {
  Randomize();
  FLoop->SetRunning(false);
  FLoop->ClearState();
  FLoop->SetDrivenValve(FVariablesPanel->ChargeDriven());
  FPipePanel->ShowLayout(FVariablesPanel->ChargeDriven());
  Log = std::make_unique<TSampleLog>();
  // "Abrir registro…" starts where the logs are.
  FHistory->ShowLogFolder();
  FFpsDivider = 0;
}

void TMainForm::FormShow() {
  setFixedSize(ClientWidth, ClientHeight);
  FGraphPanel->ShowBackground();
  FPipePanel->ShowBackground();
  FControlPanel->ShowValues(0, 0, 0);
  FVariablesPanel->ShowZeroValues();
  FDisturbPanel->ShowZeroValues();

  FTuningPanel->ShowTuning(DefaultTuning);
  FTuningPanel->SetTuningBtClick();

  FPeriodPanel->ShowPeriod(0);

  // The tank, and the setpoint lag at 0 with its factor.
  FLoop->CreateProcess();

  FPlantPanel->SetTankPresent(true);
  FPlantPanel->ShowPlant(DefaultPlant);
  FPlantPanel->TkApplyBtClick();
}

void TMainForm::FormClose() {
  if (FLoop->TimerStarted()) FLoop->SetTimerActive(false);
  FLogRoom->WriteLogAtClose();
  // Where the console and its open windows were, for the next run.
  RememberPlace(this);
  for (const QWidget* window : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (window->isWindow() && window->isVisible() && !window->objectName().isEmpty()) RememberPlace(window);
  }
}

void TMainForm::FormDestroy() {
  // No step may run while anything it uses is freed; the loop and its parts go first of the members.
  FLoop->SetTimerActive(false);
  Log.reset();
}

void TMainForm::PostStep(void* receiver, const TStepMessage& message) {
  auto* form = static_cast<TMainForm*>(receiver);
  // Steps run by hand deliver every message at once; the timer's wake the window at a tick's end.
  const std::uint32_t batch = form->FLoop->TimerDriver() == TTimerDriver::Manual ? 1 : 0;
  if (form->FStepMailbox.Push(message, batch)) QCoreApplication::postEvent(form, new QEvent(StepEventType));
}

void TMainForm::TickEnded(void* receiver, const TTickEnd& tick) {
  auto* form = static_cast<TMainForm*>(receiver);
  // Each wake-up costs both threads a system call: one every StepsPerRefresh ticks (40 ms) brings
  // at least one refresh at any speed. A run's end, single steps and a pause are told at once.
  const bool due = ++form->FTicksSinceWake >= StepsPerRefresh || tick.RunOver || tick.Owed || tick.Steps == 0;
  if (!due) return;
  form->FTicksSinceWake = 0;
  if (form->FStepMailbox.WakeIfPending()) QCoreApplication::postEvent(form, new QEvent(StepEventType));
}

bool TMainForm::event(QEvent* event) {
  if (event->type() == StepEventType) {
    DrainSteps();
    return true;
  }
  return QWidget::event(event);
}

void TMainForm::DrainSteps() {
  ++FDraining;
  FStepMailbox.Drain([this](const TStepMessage& message) { RunHandler([this, &message] { WMSimStep(message); }); },
                     LostStepCode);
  --FDraining;
  // Every refresh was recorded; the screen shows the newest, whichever message carried it.
  RunHandler([this] { ShowPendingRefresh(); });
}

void TMainForm::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(ColorWindow));
  // The icon's seven sizes are drawn once the console has shown itself.
  if (!FIconSet) {
    FIconSet = true;
    QMetaObject::invokeMethod(
        qApp, [] { QApplication::setWindowIcon(ApplicationIcon()); }, Qt::QueuedConnection);
  }
}

void TMainForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (FShown || event->spontaneous()) return;
  FShown = true;
  PlaceOnScreen();
  RunHandler([this] { FormShow(); });
}

void TMainForm::closeEvent(QCloseEvent* event) {
  RunHandler([this] { FormClose(); });
  event->accept();
}

void TMainForm::PlaceOnScreen() {
  const QScreen* shown = screen();
  if (!shown) return;
  // move() places the frame. Where a past run left the console, while a screen still holds it.
  const QSize frame = frameGeometry().size();
  if (const std::optional<QRect> saved = SavedWindowPlace(objectName())) {
    if (const std::optional<QRect> held = HeldPlace(QRect(saved->topLeft(), frame), ScreenAreas(this))) {
      move(held->topLeft());
      return;
    }
  }
  // Otherwise where it leaves room beside it for its tool windows, taken with the console's frame.
  const QMargins margins(geometry().left() - frameGeometry().left(), geometry().top() - frameGeometry().top(),
                         frameGeometry().right() - geometry().right(), frameGeometry().bottom() - geometry().bottom());
  // The tool windows count whether built yet or not.
  std::vector<QSize> tools;
  for (const QSize size : ToolWindowSizes()) tools.push_back(size.grownBy(margins));
  move(PlaceConsole(shown->availableGeometry(), frame, tools));
}

}  // namespace vasorel

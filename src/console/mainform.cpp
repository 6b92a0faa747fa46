#include "console/mainform.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QPainter>
#include <QScreen>
#include <QShowEvent>

#include <memory>

#include "console/application.h"
#include "console/support.h"
#include "console/theme.h"
#include "model/globals.h"

namespace vasorel {

TMainForm::TMainForm(QWidget* parent) : QWidget(parent) {
  setWindowTitle(ApplicationTitle());
  // A single fixed border: minimise and close, no maximise, no resizing.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  setFixedSize(ClientWidth, ClientHeight);
  setFont(ConsoleFont(FontPxRegular));
  // Qt paints every widget through the window's back buffer, so value updates never flicker.
  setAttribute(Qt::WA_OpaquePaintEvent);

  BuildFixedPanels();
  BuildFloatingPanels();
  WireFixedPanels();
  WireFloatingPanels();
  StartPanel->setFocus();
  SetStepSink(&TMainForm::PostStep, this);
  RunHandler([this] { FormCreate(); });
}

TMainForm::~TMainForm() {
  RunHandler([this] { FormDestroy(); });
}

void TMainForm::FormCreate() {
  Randomize();
  Running = false;
  // The state lock FCriticalSection1 is a member of the control loop and exists already.
  CreateDrawingSurfaces();
  ClearState();
  ActIsCharge = ActChargeRadio->isChecked();
  DrawBackgrounds();
  SpeedLabel->setText(QStringLiteral("30 segundos"));
  CreateLogList();
  SetupCycle(GetMinTimerPeriod());
  FFpsDivider = 0;
}

void TMainForm::FormShow() {
  setFixedSize(ClientWidth, ClientHeight);
  ShowGraphBackground();
  ShowPipeBackground();

  const QString zero = PercentText(0);
  SpValLabel->setText(zero);
  SpVal2Label->setText(SpValLabel->text());
  InValLabel->setText(zero);
  OuValLabel->setText(zero);
  ChargeLabel->setText(zero);
  DischargeLabel->setText(zero);
  DisturbNoiseLabel->setText(FmtFloat2(0) + QStringLiteral("%"));
  DisturbChargeLabel->setText(zero);
  DisturbDischargeLabel->setText(zero);

  KpValEdit->setText(FmtFloat5(40));
  TIValEdit->setText(QStringLiteral("5000"));
  TDValEdit->setText(QStringLiteral("200"));
  SetTuningBtClick();

  ShowPeriod(0);

  TankTh = std::make_unique<TTank>();
  SetpointTh = std::make_unique<TCapac>();
  SetpointTh->SetLevel(0);
  SetpointTh->SetAutoDischarge(false);
  SetpointTh->SetK(0.005);

  TkVolumeEdit->setText(FmtFloat1(1));
  TkDiameterEdit->setText(FmtFloat1(1));
  TkFlowEdit->setText(FmtFloat1(0.1));
  TkConstantDischRadio->setChecked(true);
  V1SpeedEdit->setText(FmtFloat1(2));
  V2SpeedEdit->setText(FmtFloat1(0.5));
  V34SpeedEdit->setText(FmtFloat1(0.1));
  TkApplyBtClick();
}

void TMainForm::FormClose() {
  if (HRTimer.IsStarted.load()) SetTimerActive(false);
  WriteLogAtClose();
}

void TMainForm::FormDestroy() {
  // No step may run while anything it uses is freed.
  SetTimerActive(false);
  SetpointTh.reset();
  TankTh.reset();
  FreeDrawingSurfaces();
}

void TMainForm::CheckClick() { StartPanel->setFocus(); }

void TMainForm::PostStep(void* receiver, std::int32_t trendCode) {
  QCoreApplication::postEvent(static_cast<TMainForm*>(receiver), new TStepEvent(trendCode));
}

bool TMainForm::event(QEvent* event) {
  if (event->type() == StepEventType) {
    const std::int32_t code = static_cast<TStepEvent*>(event)->TrendCode;
    RunHandler([this, code] { WMSimStep(code); });
    return true;
  }
  return QWidget::event(event);
}

void TMainForm::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(ColorWindow));
}

void TMainForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (FShown || event->spontaneous()) return;
  FShown = true;
  CentreOnScreen();
  RunHandler([this] { FormShow(); });
}

void TMainForm::closeEvent(QCloseEvent* event) {
  RunHandler([this] { FormClose(); });
  event->accept();
}

void TMainForm::CentreOnScreen() {
  const QScreen* shown = screen();
  if (!shown) return;
  // move() places the frame, so the frame is what gets centred.
  const QRect area = shown->availableGeometry();
  const QSize frame = frameGeometry().size();
  move(area.left() + (area.width() - frame.width()) / 2, area.top() + (area.height() - frame.height()) / 2);
}

}  // namespace vasorel

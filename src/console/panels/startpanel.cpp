#include "console/panels/startpanel.h"

#include "console/widgets/layoutkit.h"
#include "console/widgets/theme.h"

namespace vasorel {

using namespace layout;

TStartPanel::TStartPanel(QWidget* window) : TPanel(window, ColorPanel, TBevelStyle::Lowered) {
  setObjectName(QStringLiteral("StartPanel"));
  setGeometry(7, 9, 180, 55);
  setFocusPolicy(Qt::ClickFocus);
  StartLed = Named(Led(this, {31, 19, 32, 17}, {30, 15}, ColorLampRun), "StartLed");
  StartBt = Named(SpeedButton(this, {69, 17, 80, 22}, QStringLiteral("Activar")), "StartBt");
  connect(StartBt, &QPushButton::clicked, this, &TStartPanel::startClicked);
}

void TStartPanel::ShowRunning(bool running) {
  StartBt->setText(running ? QStringLiteral("Detener") : QStringLiteral("Activar"));
  StartLed->SetLedOn(running);
  FBlink = 0;
}

void TStartPanel::Blink() {
  if (FBlink == RunLedBlinkRefreshes) {
    StartLed->SetLedOn(!StartLed->LedOn());
    FBlink = 0;
  } else {
    ++FBlink;
  }
}

}  // namespace vasorel

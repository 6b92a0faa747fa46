#pragma once

#include <QObject>

#include "console/widgets/ledlamp.h"
#include "console/widgets/widgets.h"

namespace vasorel {

// The start panel: the run's button and its blinking lamp. It also holds the keyboard focus
// whenever no control should keep it. UI thread only.
class TStartPanel : public TPanel {
  Q_OBJECT

 public:
  explicit TStartPanel(QWidget* window);

  // "Detener" and the lamp lit while a run is active; "Activar" and dark otherwise.
  void ShowRunning(bool running);
  // One display refresh of a run: the lamp changes every RunLedBlinkRefreshes + 1 refreshes.
  void Blink();

  static constexpr int RunLedBlinkRefreshes = 12;
  // Refreshes since the lamp last changed.
  int BlinkCount() const { return FBlink; }

 signals:
  void startClicked();

 private:
  TLedLamp* StartLed;
  TSpeedButton* StartBt;
  int FBlink = 0;  // refreshes since the lamp last changed
};

}  // namespace vasorel

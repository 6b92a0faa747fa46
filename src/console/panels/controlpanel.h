#pragma once

#include <QObject>

#include <cstdint>

#include "console/views/refreshview.h"
#include "console/widgets/cylgauge.h"
#include "console/widgets/ledlamp.h"
#include "console/widgets/widgets.h"

namespace vasorel {

// Gauge and slider positions run 0..200 for 0..100 %: twice the percentage, halves to even.
int HalfPercentSteps(double percent);

// "C O N T R O L": the setpoint, level and output gauges with their values, the button of the
// tuning panel and the three lamps of the output's trend. UI thread only.
class TControlPanel : public TPanel, public TRefreshView {
  Q_OBJECT

 public:
  explicit TControlPanel(QWidget* window);

  // Setpoint, measured level and output, %; the level as «FALLO» while the transmitter has failed.
  void ShowValues(double setpoint, double level, double output);
  // Every step's trend code at once; the lamps show it at the next FlushLamps.
  void TakeTrendCode(std::int32_t code);
  void FlushLamps();
  // The level transmitter's alarm on its value, from the next ShowValues: «FALLO» for a failure the
  // student may see, the value in red for a signal out of its range, as it is otherwise.
  void ShowTransmitterAlarm(TTransmitterAlarm alarm);
  // The idle look: gauges at 0, values 0.0 %, lamps dark.
  void ShowIdle();

  void ShowRefresh(const TStepSnapshot& snapshot, const TLoopReading&) override {
    ShowTransmitterAlarm(snapshot.Alarm);
    ShowValues(snapshot.SpVal, snapshot.InVal, snapshot.OuVal);
  }
  void RunStopped() override { ShowIdle(); }

 signals:
  void tuningClicked();

 private:
  TCylinderGauge* SpValBar;
  TCylinderGauge* InValBar;
  TCylinderGauge* OuValBar;
  TLabel* SpValLabel;
  TLabel* InValLabel;
  TLabel* OuValLabel;
  TSpeedButton* ShowTuningBt;
  TLedLamp* UpLed;
  TLedLamp* ZrLed;
  TLedLamp* DwLed;
  TTransmitterAlarm FAlarm = TTransmitterAlarm::None;
};

}  // namespace vasorel

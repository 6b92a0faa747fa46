#pragma once

#include <QLineEdit>
#include <QObject>
#include <QRadioButton>

#include "console/panels/floatingpanel.h"
#include "model/plant.h"

namespace vasorel {

// "D E F I N I C I O N   D E   L A   P L A N T A": the tank's volume, diameter and maximum flow,
// the discharge law and the valves' stroke times. "Aplicar" announces what it read; a stroke
// time that does not parse ends the read there, and what came before it is still announced, as the
// tank takes each field as it is read. The tank's derived height and outlet area come back to be
// shown. UI thread only.
class TPlantPanel : public TFloatingPanel {
  Q_OBJECT

 public:
  explicit TPlantPanel(QWidget* window);

  // Whether there is a tank to take a plant; without one "Aplicar" does nothing.
  void SetTankPresent(bool present) { FTankPresent = present; }
  // An exercise's run keeps its plant: "Aplicar" waits until it ends.
  void LockForExercise(bool locked);
  // The plant in the fields with every digit it has, not applied.
  void ShowPlant(const TPlant& plant);
  // The tank's height (m) and outlet area (m²) after an apply.
  void ShowConstants(double maxHeight, double maxPipeArea);

  void TkCloseBtClick();
  void TkApplyBtClick();

 signals:
  void plantEntered(const TPlantEntry& entry);

 private:
  TImageButton* TkCloseBt;
  QLineEdit* TkVolumeEdit;
  QLineEdit* TkDiameterEdit;
  QLineEdit* TkFlowEdit;
  QRadioButton* TkConstantDischRadio;
  QRadioButton* TkGravityDischRadio;
  TAutoSizeLabel* TkHeightLabel;
  TAutoSizeLabel* TkPipeAreaLabel;
  QLineEdit* V1SpeedEdit;
  QLineEdit* V2SpeedEdit;
  QLineEdit* V34SpeedEdit;
  TSpeedButton* TkApplyBt;
  bool FTankPresent = false;
};

}  // namespace vasorel

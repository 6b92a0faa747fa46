#pragma once

#include <QCheckBox>
#include <QLineEdit>
#include <QObject>
#include <QRadioButton>

#include <optional>

#include "console/panels/floatingpanel.h"
#include "control/tuningrules.h"

namespace vasorel {

// "Método de Sensibilidad Límite (Ziegler-Nichols)": P, PI or PID settings from the ultimate
// gain Ku and period Pu (ms). "Calcular" shows Kp, TI and TD; with "Utilizar" checked it also
// announces them as the tuning to use. Ku and Pu are typed, or handed over as numbers by the relay
// test (then used as they are while their fields still show them). UI thread only.
class TZnPanel : public TFloatingPanel {
  Q_OBJECT

 public:
  explicit TZnPanel(QWidget* window);

  // Toggles the panel; shown, it puts the caret in the Ku field.
  void ToggleWithFocus();
  // Ku and Pu (s) found by the relay test, written into their fields.
  void SetUltimate(double ku, double puSeconds);

  void ZnCloseBtClick();
  void ZnCalculateBtClick();

 signals:
  void tuningChosen(const TTuning& tuning);

 private:
  // A field's number: the one handed over while the field still shows its text, else the parse.
  static double FieldValue(const QLineEdit& edit, const std::optional<std::pair<QString, double>>& handed);

  TImageButton* ZnCloseBt;
  QRadioButton* ZnPRadio;
  QRadioButton* ZnPiRadio;
  QRadioButton* ZnPidRadio;
  QLineEdit* ZnKuEdit;
  QLineEdit* ZnPuEdit;
  TAutoSizeLabel* ZnKpLabel;
  TAutoSizeLabel* ZnTiLabel;
  TAutoSizeLabel* ZnTdLabel;
  TSpeedButton* ZnCalculateBt;
  QCheckBox* ZnUseCheck;
  std::optional<std::pair<QString, double>> FHandedKu;  // the text written and the number behind it
  std::optional<std::pair<QString, double>> FHandedPu;  // ms
};

}  // namespace vasorel

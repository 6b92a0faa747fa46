#pragma once

#include <QCheckBox>
#include <QLineEdit>
#include <QObject>

#include <functional>

#include "console/panels/floatingpanel.h"
#include "console/views/refreshview.h"
#include "control/tuningrules.h"

namespace vasorel {

// "S I N T O N I Z A C I O N": Kp with TI and TD, or with Ki and Kd typed directly ("Auto" off).
// Nothing typed reaches the controller until "Aplicar", which announces the tuning it parsed, in
// full precision, and rewrites the fields in their canonical form. An edit while a run is active
// enables "Aplicar"; an edit between runs waits for the next start. UI thread only.
class TTuningPanel : public TFloatingPanel, public TRefreshView {
  Q_OBJECT

 public:
  explicit TTuningPanel(QWidget* window);

  // Tells whether the cycle timer is started (an edit enables "Aplicar" only then).
  void SetTimerQuery(std::function<bool()> timerStarted) { FTimerStarted = std::move(timerStarted); }
  // A run starts: a tuning typed before it can now be applied.
  void RunStarted() override;

  // Kp, TI and TD in the fields, not applied.
  void ShowTuning(const TTuning& tuning);
  // A tuning handed over as numbers (the calculator's result, a row of the lab): shown with "Auto"
  // checked and applied as it is, without reading it back from the fields.
  void UseTuning(const TTuning& tuning);

  // The tuning as the fields stand, parsed as "Aplicar" would parse it, not applied; a field that
  // does not parse throws EConvertError.
  TAppliedTuning TypedTuning() const;
  // Applies a tuning already parsed (see TypedTuning): fields rewritten and the tuning announced.
  void ApplyTuning(const TAppliedTuning& tuning) { Apply(tuning); }

  // While an exercise sets the tuning, nothing here changes it and the hints say why.
  void LockForExercise(bool locked);

  // Fields edited since the last apply.
  bool Pending() const { return FPending; }

  // The handlers of the fields, "Auto" and "Aplicar".
  void TunEditChange();
  void SetTuningBtClick();
  void AutoKCheckClick();

 signals:
  void tuningApplied(const TAppliedTuning& tuning);
  void calculatorClicked();

 private:
  // Rewrites the fields from the applied numbers, announces them and clears the pending mark.
  void Apply(const TAppliedTuning& tuning);

  QLineEdit* KpValEdit;
  TSpeedButton* ZnShowBt;
  QLineEdit* KiValEdit;
  QCheckBox* AutoKCheck;
  QLineEdit* KdValEdit;
  QLineEdit* TIValEdit;
  QLineEdit* TDValEdit;
  TSpeedButton* SetTuningBt;
  bool FPending = false;  // fields edited since the last apply
  bool FLocked = false;   // an exercise sets the tuning
  std::function<bool()> FTimerStarted;
};

}  // namespace vasorel

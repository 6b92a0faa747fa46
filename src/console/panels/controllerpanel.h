#pragma once

#include <QString>
#include <QWidget>

#include <array>

#include "console/panels/toolwindow.h"
#include "console/views/plots.h"
#include "console/views/refreshview.h"
#include "control/pidlaw.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace vasorel {

// The panel "Controlador": what P, I, D and the feedforward add to the output, live, and the
// switches of the PID law. It announces a new set of options as a value; the window applies it
// and shows it back. UI thread only.
class TControllerPanel : public TToolWindow, public TRefreshView {
  Q_OBJECT

 public:
  explicit TControllerPanel(QWidget* console);
  // Its size when shown first (the console places itself before building it).
  static QSize FirstSize();

  // The options in effect, shown in the switches.
  void ShowOptions(const TPidOptions& options);
  const TPidOptions& Options() const { return FOptions; }
  // One refresh's contributions.
  void ShowContributions(const TPidContributions& contributions);
  // A refresh's, while shown (a hidden panel catches up when shown); none at rest.
  void ShowRefresh(const TStepSnapshot& snapshot, const TLoopReading&) override {
    if (!isHidden()) ShowContributions(snapshot.Pid);
  }
  void RunStopped() override { ShowRefresh(TStepSnapshot{}, TLoopReading{}); }

  // The switches' handlers: each builds the options with its change and announces them; a
  // refused number throws EConvertError and announces nothing.
  void AntiWindupChange();
  void FilterEditDone();
  void DerivativeCheckClick();
  void WeightEditDone();
  void BumplessCheckClick();
  void FeedforwardCheckClick();

 signals:
  void optionsChosen(const TPidOptions& options);

 private:
  void Announce(const TPidOptions& options);

  enum TPart { PartP, PartI, PartD, PartFeedforward, PartTotal, PartCount };
  std::array<TLabel*, PartCount> FValueLabels{};
  std::array<TContributionBar*, PartCount> FBars{};
  TLabel* FNoteLabel;
  QComboBox* FAntiWindupCombo;
  QLineEdit* FFilterEdit;
  QCheckBox* FDerivativeCheck;
  QLineEdit* FWeightEdit;
  QCheckBox* FBumplessCheck;
  QCheckBox* FFeedforwardCheck;

  TPidOptions FOptions;
  bool FShowing = false;  // the switches are being set from the options, not by the student
};

}  // namespace vasorel

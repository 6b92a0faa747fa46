/*
 * Looks up the console's widgets in Qt's live object tree, so that tests can work them without the
 * window exposing them as members. One template searches by object name and, if the root is the
 * main window, builds the tool windows and tries once more; a macro table turns it into a typed
 * accessor per control. Captions, title strips and bevels are told by text, place or dynamic type
 * instead, and those searches build nothing. Nothing is cached or owned: a returned pointer lives
 * only as long as its widget. A failed lookup throws, so callers need no null check.
 */
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QPoint>
#include <QProgressBar>
#include <QRadioButton>
#include <QString>
#include <QTableWidget>

#include <optional>
#include <stdexcept>
#include <string>

#include "console/panels/aboutpanel.h"
#include "console/panels/cascadepanel.h"
#include "console/panels/controllerpanel.h"
#include "console/panels/controlpanel.h"
#include "console/panels/disturbpanel.h"
#include "console/panels/evaluationpanel.h"
#include "console/panels/exercisepanel.h"
#include "console/panels/graphpanel.h"
#include "console/panels/labpanel.h"
#include "console/panels/loopanalysispanel.h"
#include "console/panels/periodpanel.h"
#include "console/panels/pipepanel.h"
#include "console/panels/plantpanel.h"
#include "console/panels/startpanel.h"
#include "console/panels/tuningpanel.h"
#include "console/panels/variablespanel.h"
#include "console/panels/zncalcpanel.h"
#include "console/widgets/cylgauge.h"
#include "console/widgets/ledlamp.h"
#include "console/widgets/paintbox.h"
#include "console/widgets/widgets.h"
#include "console/window/mainform.h"

// The console's controls and panels by the names they carry, as tests and tools find them: each
// panel owns its widgets, and a test works them as a student would.
namespace vasorel::test {

// Under the console, a control of a tool window not built yet builds them all first, as the
// student's opening it would.
template <class T = QWidget>
T* Control(const QObject& root, const char* name) {
  // The search is recursive, so root may be the main window or a single panel. For a class without
  // a meta-object of its own, Qt matches against the nearest base that has one: asking for such a
  // class accepts a plain base widget of that name too. T must therefore be the type the widget
  // was really created with.
  T* found = root.findChild<T*>(QLatin1String(name));
  // Building is the fallback, so a control that already exists is found without creating any tool
  // window. A test that depends on the tool windows being unbuilt must not ask for one of their
  // controls first.
  if (found == nullptr) {
    // Gives null when root is a panel or any other object, and the lookup then goes straight to
    // the throw. The const_cast is needed because accessors take a const root while building
    // changes the window.
    if (auto* form = qobject_cast<TMainForm*>(const_cast<QObject*>(&root))) {
      form->BuildToolWindows();
      // One retry is enough, since the tool windows have been built by now; a misspelt name also
      // comes this way before it fails.
      found = root.findChild<T*>(QLatin1String(name));
    }
  }
  // Throwing names the control in the test's failure, where a null pointer would crash later at
  // the caller's first use.
  if (found == nullptr) throw std::logic_error(std::string("no control named ") + name);
  return found;
}

// A caption or title strip found by its text under root, and at a place in its parent where
// the text is not the only one of its kind.
inline QLabel* CaptionWithText(const QObject& root, const QString& text, std::optional<QPoint> at = std::nullopt) {
  // Labels at any depth are searched, including classes derived from QLabel. Tool windows are not
  // built here, so a caption inside one is found only after something else has built it.
  for (QLabel* label : root.findChildren<QLabel*>()) {
    // The text must match exactly, case included. pos() is relative to the label's own parent, not
    // to root: with `at` (8, 4), a label at (8, 4) in one panel and one at (8, 4) in another both
    // fit if their texts agree, and the first found is returned. A narrower root tells them apart.
    if (label->text() == text && (!at || label->pos() == *at)) return label;
  }
  // Also reached when a label has the text but stands at another place; the message gives only the
  // text.
  throw std::logic_error("no caption reads " + text.toStdString());
}

// #Name makes the function's name and the object name looked up one and the same: (TSpeedButton,
// StartBt) becomes StartBt(root), returning Control<TSpeedButton>(root, "StartBt"). Renaming a
// widget's object name without its entry below still compiles and fails only when the accessor is
// called.
#define VASOREL_CONTROL(Type, Name) \
  inline Type* Name(const QObject& root) { return Control<Type>(root, #Name); }

// The order of entries does not matter, but a name may appear only once, even with another type,
// because two functions differing only in return type do not compile. Each call searches afresh,
// so several windows can be used side by side.
VASOREL_CONTROL(TImageButton, AboutBt)
VASOREL_CONTROL(TStartPanel, StartPanel)
VASOREL_CONTROL(TLedLamp, StartLed)
VASOREL_CONTROL(TSpeedButton, StartBt)
VASOREL_CONTROL(TControlPanel, ControlPanel)
VASOREL_CONTROL(TCylinderGauge, SpValBar)
VASOREL_CONTROL(TCylinderGauge, InValBar)
VASOREL_CONTROL(TCylinderGauge, OuValBar)
VASOREL_CONTROL(TLabel, SpValLabel)
VASOREL_CONTROL(TLabel, InValLabel)
VASOREL_CONTROL(TLabel, OuValLabel)
VASOREL_CONTROL(TSpeedButton, ShowTuningBt)
VASOREL_CONTROL(TLedLamp, UpLed)
VASOREL_CONTROL(TLedLamp, ZrLed)
VASOREL_CONTROL(TLedLamp, DwLed)
VASOREL_CONTROL(TGraphPanel, GraphPanel)
VASOREL_CONTROL(QCheckBox, SetPointCheck)
VASOREL_CONTROL(QCheckBox, InputCheck)
VASOREL_CONTROL(QCheckBox, OutputCheck)
VASOREL_CONTROL(QCheckBox, ErrorCheck)
VASOREL_CONTROL(TSpeedButton, PauseBt)
VASOREL_CONTROL(TSpeedButton, SaveBt)
VASOREL_CONTROL(TPaintBox32, GraphPaint32)
VASOREL_CONTROL(TClickLabel, SpeedLabel)
VASOREL_CONTROL(TVariablesPanel, VariablesPanel)
VASOREL_CONTROL(TTrackBar, SPTrack)
VASOREL_CONTROL(TLabel, SpVal2Label)
VASOREL_CONTROL(TTrackBar, ChargeTrack)
VASOREL_CONTROL(TCylinderGauge, ChargeBar)
VASOREL_CONTROL(TLabel, ChargeLabel)
VASOREL_CONTROL(TTrackBar, DischargeTrack)
VASOREL_CONTROL(TCylinderGauge, DischargeBar)
VASOREL_CONTROL(TLabel, DischargeLabel)
VASOREL_CONTROL(QRadioButton, ActChargeRadio)
VASOREL_CONTROL(QRadioButton, ActDischargeRadio)
VASOREL_CONTROL(TSpeedButton, PlantBt)
VASOREL_CONTROL(TSpeedButton, AutoBt)
VASOREL_CONTROL(TLedLamp, AutoLed)
VASOREL_CONTROL(TSpeedButton, PeriodBt)
VASOREL_CONTROL(TSpeedButton, ResetBt)
VASOREL_CONTROL(TAutoSizeLabel, FrecUpdateLabel)
VASOREL_CONTROL(TAutoSizeLabel, ProcTimeLabel)
VASOREL_CONTROL(TDisturbPanel, DisturbPanel)
VASOREL_CONTROL(TTrackBar, DisturbNoiseTrack)
VASOREL_CONTROL(TLabel, DisturbNoiseLabel)
VASOREL_CONTROL(TTrackBar, DisturbChargeTrack)
VASOREL_CONTROL(TLabel, DisturbChargeLabel)
VASOREL_CONTROL(TTrackBar, DisturbDischargeTrack)
VASOREL_CONTROL(TLabel, DisturbDischargeLabel)
VASOREL_CONTROL(TPipePanel, PipePanel)
VASOREL_CONTROL(TPaintBox32, PipePaint32)
VASOREL_CONTROL(TPeriodPanel, PeriodPanel)
VASOREL_CONTROL(TAutoSizeLabel, PeriodLabel)
VASOREL_CONTROL(TAutoSizeLabel, FreqLabel)
VASOREL_CONTROL(TTuningPanel, TuningPanel)
VASOREL_CONTROL(QLineEdit, KpValEdit)
VASOREL_CONTROL(TSpeedButton, ZnShowBt)
VASOREL_CONTROL(QLineEdit, KiValEdit)
VASOREL_CONTROL(QCheckBox, AutoKCheck)
VASOREL_CONTROL(QLineEdit, KdValEdit)
VASOREL_CONTROL(QLineEdit, TIValEdit)
VASOREL_CONTROL(QLineEdit, TDValEdit)
VASOREL_CONTROL(TSpeedButton, SetTuningBt)
VASOREL_CONTROL(TZnPanel, ZnPanel)
VASOREL_CONTROL(TImageButton, ZnCloseBt)
VASOREL_CONTROL(QRadioButton, ZnPRadio)
VASOREL_CONTROL(QRadioButton, ZnPiRadio)
VASOREL_CONTROL(QRadioButton, ZnPidRadio)
VASOREL_CONTROL(QLineEdit, ZnKuEdit)
VASOREL_CONTROL(QLineEdit, ZnPuEdit)
VASOREL_CONTROL(TAutoSizeLabel, ZnKpLabel)
VASOREL_CONTROL(TAutoSizeLabel, ZnTiLabel)
VASOREL_CONTROL(TAutoSizeLabel, ZnTdLabel)
VASOREL_CONTROL(TSpeedButton, ZnCalculateBt)
VASOREL_CONTROL(QCheckBox, ZnUseCheck)
VASOREL_CONTROL(TPlantPanel, TkPanel)
VASOREL_CONTROL(TImageButton, TkCloseBt)
VASOREL_CONTROL(QLineEdit, TkVolumeEdit)
VASOREL_CONTROL(QLineEdit, TkDiameterEdit)
VASOREL_CONTROL(QLineEdit, TkFlowEdit)
VASOREL_CONTROL(QRadioButton, TkConstantDischRadio)
VASOREL_CONTROL(QRadioButton, TkGravityDischRadio)
VASOREL_CONTROL(TAutoSizeLabel, TkHeightLabel)
VASOREL_CONTROL(TAutoSizeLabel, TkPipeAreaLabel)
VASOREL_CONTROL(QLineEdit, V1SpeedEdit)
VASOREL_CONTROL(QLineEdit, V2SpeedEdit)
VASOREL_CONTROL(QLineEdit, V34SpeedEdit)
VASOREL_CONTROL(TSpeedButton, TkApplyBt)
VASOREL_CONTROL(TAboutPanel, AboutPanel)
VASOREL_CONTROL(TImageButton, AboutCloseBt)
VASOREL_CONTROL(QLabel, LogoImage)
VASOREL_CONTROL(TEvaluationPanel, EvaluationPanel)
VASOREL_CONTROL(QTableWidget, EvaluationTable)
VASOREL_CONTROL(TLabel, EvaluationNote)
VASOREL_CONTROL(TSpeedButton, EvaluationCopyBt)
VASOREL_CONTROL(TLabPanel, LabPanel)
VASOREL_CONTROL(QLineEdit, LabDelayEdit)
VASOREL_CONTROL(QLineEdit, LabRelayDEdit)
VASOREL_CONTROL(QLineEdit, LabRelayHEdit)
VASOREL_CONTROL(TSpeedButton, LabRelayBt)
VASOREL_CONTROL(TLabel, LabRelayStatus)
VASOREL_CONTROL(TLabel, LabRelayResult)
VASOREL_CONTROL(TSpeedButton, LabStepBt)
VASOREL_CONTROL(TLabel, LabStepStatus)
VASOREL_CONTROL(TStepPlot, LabStepPlot)
VASOREL_CONTROL(TLabel, LabStepModel)
VASOREL_CONTROL(TLabel, LabStepKind)
VASOREL_CONTROL(QLineEdit, LabTauCEdit)
VASOREL_CONTROL(QComboBox, LabLoopCombo)
VASOREL_CONTROL(TControllerPanel, ControllerPanel)
VASOREL_CONTROL(QComboBox, AntiWindupCombo)
VASOREL_CONTROL(QLineEdit, FilterNEdit)
VASOREL_CONTROL(QCheckBox, DerivativeOnMeasurementCheck)
VASOREL_CONTROL(QLineEdit, SetpointWeightEdit)
VASOREL_CONTROL(QCheckBox, BumplessCheck)
VASOREL_CONTROL(QCheckBox, FeedforwardCheck)
VASOREL_CONTROL(TLabel, ControllerNote)
VASOREL_CONTROL(TLabel, ControllerPValue)
VASOREL_CONTROL(TLabel, ControllerIValue)
VASOREL_CONTROL(TLabel, ControllerDValue)
VASOREL_CONTROL(TLabel, ControllerFfValue)
VASOREL_CONTROL(TLabel, ControllerTotalValue)
VASOREL_CONTROL(TContributionBar, ControllerPBar)
VASOREL_CONTROL(TContributionBar, ControllerIBar)
VASOREL_CONTROL(TContributionBar, ControllerDBar)
VASOREL_CONTROL(TContributionBar, ControllerFfBar)
VASOREL_CONTROL(TContributionBar, ControllerTotalBar)
VASOREL_CONTROL(TLoopAnalysisPanel, LoopAnalysisPanel)
VASOREL_CONTROL(QRadioButton, LoopPlantRadio)
VASOREL_CONTROL(QRadioButton, LoopStepRadio)
VASOREL_CONTROL(QRadioButton, LoopManualRadio)
VASOREL_CONTROL(TLabel, LoopModelLabel)
VASOREL_CONTROL(QRadioButton, LoopIntegratorRadio)
VASOREL_CONTROL(QRadioButton, LoopFirstOrderRadio)
VASOREL_CONTROL(QLineEdit, LoopGainEdit)
VASOREL_CONTROL(QLineEdit, LoopTauEdit)
VASOREL_CONTROL(QLineEdit, LoopThetaEdit)
VASOREL_CONTROL(QLineEdit, LoopTvEdit)
VASOREL_CONTROL(TSpeedButton, LoopManualApplyBt)
VASOREL_CONTROL(TLabel, LoopGainMarginLabel)
VASOREL_CONTROL(TLabel, LoopPhaseMarginLabel)
VASOREL_CONTROL(TLabel, LoopDelayMarginLabel)
VASOREL_CONTROL(TLabel, LoopMsLabel)
VASOREL_CONTROL(TLabel, LoopBandwidthLabel)
VASOREL_CONTROL(TLabel, LoopStatusLabel)
VASOREL_CONTROL(TSpeedButton, LoopCopyBt)
VASOREL_CONTROL(TBodePlot, LoopBodePlot)
VASOREL_CONTROL(TResponsePlot, LoopResponsePlot)
VASOREL_CONTROL(TLabel, LoopResponseNote)
VASOREL_CONTROL(TCascadePanel, CascadePanel)
VASOREL_CONTROL(QRadioButton, CascadeSimpleRadio)
VASOREL_CONTROL(QRadioButton, CascadeCascadeRadio)
VASOREL_CONTROL(QRadioButton, CascadeInternalRadio)
VASOREL_CONTROL(TLabel, CascadeNote)
VASOREL_CONTROL(QLineEdit, FlowKpEdit)
VASOREL_CONTROL(QLineEdit, FlowTIEdit)
VASOREL_CONTROL(QLineEdit, FlowTDEdit)
VASOREL_CONTROL(TSpeedButton, FlowApplyBt)
VASOREL_CONTROL(QLineEdit, FlowSetpointEdit)
VASOREL_CONTROL(TLabel, FlowMeasurementLabel)
VASOREL_CONTROL(TLabel, FlowOutputLabel)
VASOREL_CONTROL(TTrackBar, PressureTrack)
VASOREL_CONTROL(TLabel, PressureLabel)
VASOREL_CONTROL(TExercisePanel, ExercisePanel)
VASOREL_CONTROL(TSpeedButton, ExerciseOpenBt)
VASOREL_CONTROL(TSpeedButton, ExerciseStartBt)
VASOREL_CONTROL(TLabel, ExerciseFileLabel)
VASOREL_CONTROL(TLabel, ExerciseTitleLabel)
VASOREL_CONTROL(TLabel, ExerciseDescriptionLabel)
VASOREL_CONTROL(QTableWidget, ExerciseEventTable)
VASOREL_CONTROL(QTableWidget, ExerciseCriterionTable)
VASOREL_CONTROL(QProgressBar, ExerciseProgress)
VASOREL_CONTROL(TLabel, ExerciseVerdictLabel)
VASOREL_CONTROL(TLabel, ExerciseNoteLabel)
VASOREL_CONTROL(TSpeedButton, ExerciseSaveResultsBt)
VASOREL_CONTROL(QLineEdit, ExerciseNameEdit)
VASOREL_CONTROL(QLineEdit, ExerciseIdEdit)
VASOREL_CONTROL(TSpeedButton, ExerciseAnswerBt)
VASOREL_CONTROL(TLabel, ExerciseQuestionsCaption)

#undef VASOREL_CONTROL

// A panel's title strip.
inline TTitleStrip* TitleStripOf(const QWidget& panel) {
  // Our widget classes carry no meta-object of their own, so the type is told by dynamic_cast.
  for (QLabel* label : panel.findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
    // Other labels give null here and are passed over. Looking at direct children only keeps the
    // strip of a nested panel from being taken for this panel's own.
    if (auto* strip = dynamic_cast<TTitleStrip*>(label)) return strip;
  }
  throw std::logic_error("no title strip");
}

// The bevel whose top-left corner is at a place in its parent.
inline TBevel* BevelAt(const QWidget& parent, QPoint at) {
  // Direct children share one parent, so their positions are all in the coordinates that `at`
  // uses. The list is taken as QWidget and narrowed by dynamic_cast, since Qt's own type filter
  // could let other widgets through as bevels.
  for (QWidget* child : parent.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    auto* bevel = dynamic_cast<TBevel*>(child);
    // The match is exact to the pixel: for (8, 40), a label at (8, 40) and a bevel at (8, 41) are
    // both skipped.
    if (bevel != nullptr && bevel->pos() == at) return bevel;
  }
  throw std::logic_error("no bevel there");
}

// The cross of a panel in a window of its own.
inline TImageButton* CloseBt(const QWidget& tool) { return Control<TImageButton>(tool, "CloseBt"); }

// "Utilizar" of the lab's row i (0 for the first).
inline TSpeedButton* LabUseBt(const QObject& root, int row) {
  // Rows count from 0 but the object names from 1, so row 0 looks for "LabUseBt1" and row 2 for
  // "LabUseBt3". A row without a button ends in Control's exception. The string is a local so that
  // its characters stay valid during the lookup.
  const std::string name = "LabUseBt" + std::to_string(row + 1);
  return Control<TSpeedButton>(root, name.c_str());
}

}  // namespace vasorel::test

namespace vasorel {
// The console's tests live in vasorel and reach the finders without a prefix.
using namespace vasorel::test;
}  // namespace vasorel

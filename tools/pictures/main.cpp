#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QString>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <vector>

#include "analysis/evaluation.h"
#include "console/panels/evaluationpanel.h"
#include "console/panels/labpanel.h"
#include "console/views/pipeview.h"
#include "console/widgets/application.h"
#include "console/widgets/theme.h"
#include "console/window/mainform.h"
#include "model/globals.h"
#include "support/console/controls.h"

// Draws the pictures of the docs folder from the program itself, offscreen and deterministic:
// tools/pictures.sh regenerates them all.

namespace vasorel {
namespace {

std::atomic<std::uint32_t> gTick{0};
std::uint32_t Tick() { return gTick.load(); }

// A window whose run is replayed step by step on this thread, as the tests do.
class TScriptedRun {
 public:
  TScriptedRun() {
    Form.show();
    QApplication::processEvents();
    RandSeed(7);
    Form.activateWindow();
    QApplication::setActiveWindow(&Form);
  }

  // A slider moved by the operator: with the focus, as a mouse gives it.
  void Move(TTrackBar* slider, int position) {
    slider->setFocus();
    slider->setValue(position);
    StartPanel(Form)->setFocus();
  }

  // V2 at 30 % as the load, the setpoint at 50 %, the controller in automatic.
  void HoldFiftyAgainstV2() {
    Move(DischargeTrack(Form), 140);
    Move(SPTrack(Form), 100);
    AutoBt(Form)->setChecked(true);
    Form.AutoBtClick();
  }

  void Steps(int n) {
    for (int i = 0; i < n; ++i) {
      gTick += 10;
      Form.Loop().HRTimerCallback();
      QCoreApplication::sendPostedEvents(&Form, StepEventType);
    }
  }

  // Its steps are run by hand and its loop clock reads this program's tick.
  TMainForm Form{nullptr, TLoopBuilder().TickSource(&Tick).Driver(TTimerDriver::Manual)};
};

QImage Opaque(QImage image) {
  for (int y = 0; y < image.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) row[x] |= 0xFF000000;
  }
  return image.convertToFormat(QImage::Format_RGB32);
}

bool Save(const QImage& image, const QDir& folder, const char* name) {
  const QString path = folder.filePath(QString::fromLatin1(name));
  if (!image.save(path)) {
    std::fprintf(stderr, "pictures: cannot write %s\n", qPrintable(path));
    return false;
  }
  std::printf("%s\n", qPrintable(path));
  return true;
}

bool IdleConsole(const QDir& folder) {
  TMainForm form;
  form.show();
  QApplication::processEvents();
  return Save(form.grab().toImage(), folder, "console-idle.png");
}

// Automatic control holding 50 % against V2 at 30 %, then a step to 70 %.
bool RunningConsole(const QDir& folder) {
  TScriptedRun run;
  TMainForm& form = run.Form;
  ErrorCheck(form)->setChecked(true);
  run.HoldFiftyAgainstV2();
  PeriodBt(form)->click();
  form.StartBtClick();
  run.Steps(1500);
  run.Move(SPTrack(form), 60);
  run.Steps(1100);  // 650 refreshes: the run LED is in a lit stretch
  const bool saved = Save(form.grab().toImage(), folder, "console-running.png") &&
                     Save(GraphPaint32(form)->grab().toImage(), folder, "trend-graph.png");
  form.StartBtClick();
  return saved;
}

// Two steps of 10 % against V2 at 30 %, the first with the default tuning, the second with
// Kp 10: the scorecard while the second is still open, and the report picture of that moment.
bool EvaluationPictures(const QDir& folder) {
  TScriptedRun run;
  TMainForm& form = run.Form;
  ErrorCheck(form)->setChecked(true);
  run.HoldFiftyAgainstV2();
  form.StartBtClick();
  run.Steps(3000);
  run.Move(SPTrack(form), 80);
  run.Steps(3000);
  TuningPanel(form)->ShowTuning({10, 5000, 200});
  TuningPanel(form)->SetTuningBtClick();
  run.Move(SPTrack(form), 60);
  run.Steps(2800);

  // The events' starts on a fixed clock, so the picture does not change with the day it is drawn.
  const QDateTime runStart(QDate(2024, 3, 15), QTime(14, 5, 9));
  const std::vector<TEvent>& events = form.EvaluationEvents();
  std::vector<TEventStart> starts;
  for (const TEvent& event : events) {
    starts.push_back({runStart.addMSecs(std::llround(event.Start * 1000)), event.Start});
  }
  form.EvaluationAction->trigger();
  EvaluationPanel(form)->ShowEvents({}, {});
  EvaluationPanel(form)->ShowEvents(events, starts);
  const QDateTime now = runStart.addMSecs(std::llround((events.back().Start + events.back().Duration) * 1000));
  const bool saved = Save(EvaluationPanel(form)->grab().toImage(), folder, "evaluation-panel.png") &&
                     Save(form.GraphReportPicture(now), folder, "report-graph.png");
  form.StartBtClick();
  return saved;
}

// The tuning lab on the tank with one second of dead time: after a relay test in automatic, and
// after a step test in manual; the lab's own window.
bool LabPictures(const QDir& folder) {
  TScriptedRun run;
  TMainForm& form = run.Form;
  form.LabAction->trigger();
  LabDelayEdit(form)->setText(QStringLiteral("1"));
  LabPanel(form)->LabDelayEditExit();
  TuningPanel(form)->UseTuning({5, 20000, 0});
  run.HoldFiftyAgainstV2();
  form.StartBtClick();
  run.Steps(4000);
  LabRelayHEdit(form)->setText(QStringLiteral("0.1"));
  LabPanel(form)->LabRelayBtClick();
  for (int i = 0; i < 12000 && LabRelayBt(form)->text() != QStringLiteral("&Relé"); ++i) run.Steps(1);
  run.Steps(300);
  ZnPanel(form)->hide();
  if (!Save(LabPanel(form)->grab().toImage(), folder, "lab-relay.png")) return false;

  AutoBt(form)->setChecked(false);
  form.AutoBtClick();
  run.Move(ChargeTrack(form), 140);  // V1 as open as V2: the level stands still
  run.Steps(1000);
  LabPanel(form)->LabStepBtClick();
  for (int i = 0; i < 12000 && LabStepBt(form)->text() != QStringLiteral("&Escalón"); ++i) run.Steps(1);
  run.Steps(100);
  const bool saved = Save(LabPanel(form)->grab().toImage(), folder, "lab-step.png");
  form.StartBtClick();
  return saved;
}

// The guide's sixth exercise at its third step: V1 sticking (S 5, J 1) under Kp 4, TI 5000 ms, the
// parallelogram in «Válvulas y fallos» and its readout.
bool ValvesPicture(const QDir& folder) {
  TScriptedRun run;
  TMainForm& form = run.Form;
  run.Move(DischargeTrack(form), 100);
  run.Move(SPTrack(form), 100);
  AutoBt(form)->setChecked(true);
  form.AutoBtClick();
  form.StartBtClick();
  run.Steps(6000);
  form.ValvesAction->trigger();
  auto* panel = form.findChild<QWidget*>(QStringLiteral("ValvesPanel"));
  panel->findChild<QLineEdit*>(QStringLiteral("ValveSEdit1"))->setText(QStringLiteral("5"));
  panel->findChild<QLineEdit*>(QStringLiteral("ValveJEdit1"))->setText(QStringLiteral("1"));
  panel->findChild<QAbstractButton*>(QStringLiteral("ValvesApplyBt"))->click();
  run.Move(SPTrack(form), 90);
  run.Steps(12000);
  TuningPanel(form)->UseTuning({4, 5000, 0});
  run.Steps(24000);
  // The last minute: two whole cycles of the gentle tuning, none of what came before.
  panel->findChild<QComboBox*>(QStringLiteral("ValvePlotSpanCombo"))->setCurrentIndex(0);
  const bool saved = Save(panel->grab().toImage(), folder, "valves-faults.png");
  form.StartBtClick();
  return saved;
}

// The guide's seventh exercise at its third step: the cascade holding the level through a pressure
// drop to 60 %, «Cascada» and the P&ID with FT and FC.
bool CascadePicture(const QDir& folder) {
  TScriptedRun run;
  TMainForm& form = run.Form;
  run.Move(DischargeTrack(form), 140);
  run.Move(SPTrack(form), 100);
  TuningPanel(form)->UseTuning({4, 10000, 0});
  AutoBt(form)->setChecked(true);
  form.AutoBtClick();
  form.StartBtClick();
  run.Steps(12000);
  form.CascadeAction->trigger();
  auto* panel = form.findChild<QWidget*>(QStringLiteral("CascadePanel"));
  panel->findChild<QAbstractButton*>(QStringLiteral("CascadeCascadeRadio"))->click();
  run.Steps(4000);
  auto* pressure = panel->findChild<TTrackBar*>(QStringLiteral("PressureTrack"));
  // The slider takes the operator's hand in the active window only.
  panel->activateWindow();
  QApplication::setActiveWindow(panel);
  run.Move(pressure, pressure->maximum() - static_cast<int>(60 * pressure->Divisor()));
  run.Steps(500);
  const bool saved =
      Save(panel->grab().toImage(), folder, "cascade.png") &&
      Save(form.findChild<QWidget*>(QStringLiteral("PipePanel"))->grab().toImage(), folder, "pid-cascade.png");
  form.StartBtClick();
  return saved;
}

bool PipeDiagrams(const QDir& folder) {
  TPipeView view;
  QImage image;
  view.DrawPipeBackground(true);
  view.CopyPipeBackground(image);
  if (!Save(Opaque(image), folder, "pid-charge.png")) return false;
  view.DrawPipeBackground(false);
  view.CopyPipeBackground(image);
  if (!Save(Opaque(image), folder, "pid-discharge.png")) return false;
  view.DrawPipeBackground(true);
  TPipeFrame frame;
  frame.SpValCaption = QStringLiteral("50.0%");
  frame.OuValCaption = QStringLiteral("46.2%");
  frame.InValCaption = QStringLiteral("48.7%");
  frame.DisturbNoiseCaption = QStringLiteral("2.0%");
  frame.V1 = 46.2;
  frame.V2 = 50;
  frame.V3 = 10;
  frame.V4 = 0;
  frame.PercLoad = 48.73;
  frame.RealLoadVolume = 0.4873;
  frame.RealLoadHeight = 0.62;
  frame.CurChargeFlow = 0.00462;
  frame.CurDischargeFlow = 0.00349;
  frame.CurDistChargeFlow = 0.001;
  frame.CurDistDischargeFlow = 0;
  view.DrawPipeView(image, frame);
  return Save(Opaque(image), folder, "pid-frame.png");
}

}  // namespace
}  // namespace vasorel

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  vasorel::TApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: vasorel_pictures <folder>\n");
    return 2;
  }
  try {
    vasorel::ApplyTheme(app);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "pictures: %s\n", error.what());
    return 1;
  }
  // Pictures show the point locale, whatever the machine's.
  QLocale::setDefault(QLocale::c());
  const QDir folder(QString::fromLocal8Bit(argv[1]));
  if (!QDir().mkpath(folder.path())) {
    std::fprintf(stderr, "pictures: cannot create %s\n", argv[1]);
    return 1;
  }
  const std::vector<std::function<bool(const QDir&)>> pictures = {
      &vasorel::IdleConsole,   &vasorel::RunningConsole, &vasorel::EvaluationPictures, &vasorel::LabPictures,
      &vasorel::ValvesPicture, &vasorel::CascadePicture, &vasorel::PipeDiagrams};
  for (const auto& picture : pictures) {
    if (!picture(folder)) return 1;
  }
  return 0;
}

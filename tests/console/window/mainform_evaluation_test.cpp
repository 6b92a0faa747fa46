#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "analysis/evaluation.h"
#include "console/panels/evaluationpanel.h"
#include "console/support.h"
#include "console/views/reportpicture.h"
#include "console/widgets/theme.h"
#include "console/window/mainform.h"
#include "support/console/controls.h"
#include "support/console/runfixture.h"

namespace vasorel::test {
namespace {

constexpr double Period = 0.04;       // s per refresh: 4 cycles of 10 ms
constexpr double LogRounding = 0.05;  // the log keeps the level to the nearest 0.1 %

class EvaluationTest : public RunFixture {
 protected:
  void SetUp() override {
    RunFixture::SetUp();
    QLocale::setDefault(QLocale::c());
    form.activateWindow();
    QApplication::setActiveWindow(&form);
  }

  void Setpoint(double percent) { Move(SPTrack(form), static_cast<int>(200 - 2 * percent)); }
  void Automatic() {
    AutoBt(form)->setChecked(true);
    form.AutoBtClick();
  }
  void Tune(const TTuning& tuning) {
    TuningPanel(form)->ShowTuning(tuning);
    TuningPanel(form)->SetTuningBtClick();
  }

  // Automatic control against V2 at 30 %, logging, holding 50 % from the run's start.
  void StartHolding50() {
    Move(DischargeTrack(form), 140);
    Setpoint(50);
    Automatic();
    SaveBt(form)->setChecked(true);
    Start();
    Seconds(30);
  }

  QString EvaluationFile() const { return TSampleLog::SideFileName(form.Log->RunFile(), QStringLiteral("evaluacion")); }

  static QStringList Lines(const QString& file) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = in.readAll();
    EXPECT_FALSE(bytes.contains('\r'));
    EXPECT_TRUE(bytes.endsWith('\n'));
    return QString::fromLocal8Bit(bytes).split(u'\n', Qt::SkipEmptyParts);
  }

  QString Cell(int row, int column) const {
    const QTableWidgetItem* item = EvaluationTable(form)->item(row, column);
    return item ? item->text() : QString();
  }
};

// The figures of a step from r0 to r1, computed here from the logged levels of its refreshes
// with the definitions of the evaluation: 10-90 % rise with linear interpolation, overshoot past
// r1 in % of the step, settling into a band, IAE as a sum of |e| times the period.
struct TLoggedFigures {
  std::vector<double> Levels;
  double R0 = 0, R1 = 0;

  double Delta() const { return R1 - R0; }
  std::optional<double> Crossing(double threshold) const {
    for (std::size_t k = 0; k < Levels.size(); ++k) {
      if (Levels[k] < threshold) continue;
      if (k == 0) return 0.0;
      return (static_cast<double>(k - 1) + (threshold - Levels[k - 1]) / (Levels[k] - Levels[k - 1])) * Period;
    }
    return std::nullopt;
  }
  // The mean slope of the levels over the 10 refreshes about a crossing, % per s.
  double SlopeAt(double threshold) const {
    const std::size_t last = Levels.size() - 1;
    for (std::size_t k = 0; k <= last; ++k) {
      if (Levels[k] < threshold) continue;
      const std::size_t from = k < 5 ? 0 : k - 5;
      const std::size_t to = std::min(k + 5, last);
      return (Levels[to] - Levels[from]) / (static_cast<double>(to - from) * Period);
    }
    return 0;
  }
  double Overshoot() const {
    const double peak = *std::max_element(Levels.begin(), Levels.end());
    return std::max(0.0, (peak - R1) / Delta() * 100);
  }
  double Settling(double band) const {
    std::size_t settled = 0;
    for (std::size_t k = 0; k < Levels.size(); ++k) {
      if (std::abs(R1 - Levels[k]) > band) settled = k + 1;
    }
    return static_cast<double>(settled) * Period;
  }
  double Iae() const {
    double sum = 0;
    for (double level : Levels) sum += std::abs(R1 - level) * Period;
    return sum;
  }
};

TEST_F(EvaluationTest, AStepsFiguresAgreeWithTheRunsOwnLog) {
  StartHolding50();
  Setpoint(70);
  Seconds(30);
  Stop();

  const std::vector<TEvent>& events = form.EvaluationEvents();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].Kind, TEventKind::Automatic);
  const TEvent& step = events[1];
  ASSERT_EQ(step.Kind, TEventKind::Setpoint);
  EXPECT_EQ(step.From, 50);
  EXPECT_EQ(step.To, 70);
  EXPECT_FALSE(step.Open);

  // Every refresh wrote one record, so the step's refreshes are the records from its first on.
  const QStringList records = Lines(form.Log->RunFile());
  const int count = static_cast<int>(std::lround(step.Duration / Period));
  ASSERT_EQ(records.size(), step.StartRefresh + count);
  TLoggedFigures logged;
  logged.R0 = step.From;
  logged.R1 = step.To;
  for (int k = step.StartRefresh; k < records.size(); ++k)
    logged.Levels.push_back(records[k].section(u';', 3, 3).toDouble());

  const TEventFigures& f = step.Figures;
  // Each logged level is within 0.05 of the actual one: every |e| moves by at most that much.
  ASSERT_TRUE(f.Iae > 0);
  EXPECT_NEAR(f.Iae, logged.Iae(), LogRounding * count * Period);
  EXPECT_NEAR(*f.Overshoot, logged.Overshoot(), LogRounding / logged.Delta() * 100);
  // The thresholds move with the first level, the levels with their rounding: 0.1 % in all,
  // which at the slopes asserted here moves a crossing by less than two refreshes.
  const double y0 = logged.Levels.front();
  for (const double share : {0.1, 0.9}) ASSERT_GT(logged.SlopeAt(y0 + share * logged.Delta()), 0.1 / (2 * Period));
  const double logRise = *logged.Crossing(y0 + 0.9 * logged.Delta()) - *logged.Crossing(y0 + 0.1 * logged.Delta());
  EXPECT_NEAR(*f.RiseTime, logRise, 2 * Period);
  // A refresh outside the band of 2 % of the step is outside a band 0.05 narrower in the log,
  // and one inside it is inside a band 0.05 wider: the log brackets the settling time.
  const double band = 0.02 * logged.Delta();
  ASSERT_TRUE(f.SettlingTime.has_value());
  EXPECT_GE(*f.SettlingTime, logged.Settling(band + LogRounding));
  EXPECT_LE(*f.SettlingTime, logged.Settling(band - LogRounding));
  EXPECT_GT(*f.SettlingTime, *f.RiseTime);
}

TEST_F(EvaluationTest, TwoTuningsReadSideBySideInThePanelTheFileAndTheClipboard) {
  const TTuning gentle{10, 5000, 200};
  StartHolding50();
  Setpoint(60);
  Seconds(30);
  // Shown late: the panel catches up with what happened while it was hidden.
  QTest::keyClick(&form, Qt::Key_F2);
  ASSERT_FALSE(EvaluationPanel(form)->isHidden());
  Tune(gentle);
  Setpoint(70);
  Seconds(30);

  // Newest on top: the gentle tuning's step above the default one's, both of 10 %.
  QTableWidget* table = EvaluationTable(form);
  ASSERT_EQ(table->rowCount(), 3);
  EXPECT_EQ(Cell(0, 0), QStringLiteral("3"));
  EXPECT_EQ(Cell(0, 5), QStringLiteral("10.0"));
  EXPECT_EQ(Cell(1, 5), QStringLiteral("40.0"));
  EXPECT_EQ(Cell(2, 2), QStringLiteral("automático"));
  for (int row : {0, 1}) {
    EXPECT_EQ(Cell(row, 2), QStringLiteral("consigna"));
    EXPECT_EQ(Cell(row, 4).toDouble() - Cell(row, 3).toDouble(), 10.0);
  }
  // The default tuning rose faster and overshot less.
  EXPECT_GT(Cell(0, 8).toDouble(), Cell(1, 8).toDouble());
  EXPECT_GT(Cell(0, 9).toDouble(), Cell(1, 9).toDouble());
  // The open event is the one being rewritten live.
  const QString iae = Cell(0, 11);
  Seconds(1);
  EXPECT_NE(Cell(0, 11), iae);

  // Alt+C in the evaluation's window copies the table as shown.
  QGuiApplication::clipboard()->clear();
  QApplication::setActiveWindow(EvaluationPanel(form));
  QTest::keyClick(EvaluationPanel(form), Qt::Key_C, Qt::AltModifier);
  // A mnemonic clicks its button after a short animation.
  EXPECT_TRUE(QTest::qWaitFor([] { return !QGuiApplication::clipboard()->text().isEmpty(); }));
  const QString copied = QGuiApplication::clipboard()->text();
  EXPECT_EQ(copied, EvaluationPanel(form)->TableText());
  EXPECT_TRUE(copied.startsWith(EvaluationHeader().join(u'\t') + QStringLiteral("\n3\t")));

  Stop();
  const std::vector<TEvent>& events = form.EvaluationEvents();
  const std::vector<TEventStart>& starts = form.EvaluationStarts();
  ASSERT_EQ(events.size(), 3u);
  ASSERT_EQ(starts.size(), 3u);
  const QStringList lines = Lines(EvaluationFile());
  ASSERT_EQ(lines.size(), 4);
  EXPECT_EQ(lines[0], EvaluationHeader().join(u';'));
  const QRegularExpression clock(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3}$"));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(lines[i + 1], EvaluationFields(events[i], starts[i]).join(u';'));
    EXPECT_TRUE(clock.match(lines[i + 1].section(u';', 1, 1)).hasMatch()) << lines[i + 1].toStdString();
    EXPECT_FALSE(events[i].Open);
  }
  // "inicio_s" is the same start as "inicio", in seconds a spreadsheet subtracts.
  for (int i = 1; i < 3; ++i) {
    const double seconds = lines[i + 1].section(u';', 2, 2).toDouble() - lines[i].section(u';', 2, 2).toDouble();
    EXPECT_NEAR(seconds, starts[i - 1].Moment.msecsTo(starts[i].Moment) / 1000.0, 1e-9);
    EXPECT_DOUBLE_EQ(starts[i].Seconds - starts[i - 1].Seconds, seconds);
  }
  EXPECT_EQ(EvaluationNote(form)->text(),
            QStringLiteral("Eventos guardados en «%1».").arg(QFileInfo(EvaluationFile()).fileName()));
  EXPECT_TRUE(lines[3].startsWith(QStringLiteral("3;")));
  EXPECT_TRUE(lines[3].contains(QStringLiteral(";consigna;60.0;70.0;10.0;5000;200;")));
}

TEST_F(EvaluationTest, TheFileFollowsTheLocalesDecimalMark) {
  QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
  StartHolding50();
  Setpoint(60);
  Seconds(5);
  Stop();
  const QStringList lines = Lines(EvaluationFile());
  ASSERT_EQ(lines.size(), 3);
  EXPECT_TRUE(lines[2].contains(QStringLiteral(";consigna;50,0;60,0;40,0;5000;200;"))) << lines[2].toStdString();
  EXPECT_FALSE(lines[2].section(u';', 8).contains(u'.')) << lines[2].toStdString();
  // The log and the evaluation agree on the mark: each is one field per separator.
  for (const QString& line : lines) EXPECT_EQ(line.count(u';'), 20) << line.toStdString();
}

TEST_F(EvaluationTest, NoFileForARunWithoutRecordsOrWithoutEvents) {
  const struct {
    const char* Name;
    bool Save;
    bool Auto;
  } runs[] = {{"no records", false, true}, {"no events", true, false}};
  for (const auto& run : runs) {
    SCOPED_TRACE(run.Name);
    SaveBt(form)->setChecked(run.Save);
    AutoBt(form)->setChecked(run.Auto);
    form.AutoBtClick();
    Start();
    Seconds(2);
    Setpoint(run.Auto ? 40 : 30);
    Seconds(2);
    Stop();
    EXPECT_EQ(form.EvaluationEvents().empty(), !run.Auto);
    EXPECT_EQ(QFileInfo::exists(form.Log->RunFile()), run.Save);
    EXPECT_FALSE(QFileInfo::exists(EvaluationFile()));
    EXPECT_TRUE(form.Log->PendingSideFiles().empty());
  }
}

TEST_F(EvaluationTest, AFailedEvaluationFileIsToldOnceAndWrittenAtTheNextWrite) {
  TErrorBoxRecorder box;
  StartHolding50();
  Setpoint(60);
  Seconds(5);
  // A folder where the file should go: it cannot be written, even as root.
  const QString file = EvaluationFile();
  ASSERT_TRUE(QDir().mkpath(file));
  Stop();
  ASSERT_EQ(box.Messages.size(), 1);
  EXPECT_TRUE(box.Messages[0].contains(QStringLiteral("«") + file + u'»')) << box.Messages[0].toStdString();
  EXPECT_TRUE(box.Messages[0].contains(QStringLiteral("se volverán a escribir"))) << box.Messages[0].toStdString();
  ASSERT_EQ(form.Log->PendingSideFiles().size(), 1u);
  EXPECT_TRUE(EvaluationNote(form)->text().startsWith(QStringLiteral("No se pudo escribir")));

  // The next run, which writes no file of its own, brings it with its stop.
  ASSERT_TRUE(QDir().rmdir(file));
  SaveBt(form)->setChecked(false);
  Start();
  Seconds(1);
  Stop();
  EXPECT_EQ(box.Messages.size(), 1);
  EXPECT_TRUE(form.Log->PendingSideFiles().empty());
  const QStringList lines = Lines(file);
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(lines[0], EvaluationHeader().join(u';'));
  EXPECT_TRUE(lines[2].startsWith(QStringLiteral("2;"))) << lines[2].toStdString();
}

TEST_F(EvaluationTest, ClosingTheWindowDuringARunWritesTheEvaluationFile) {
  StartHolding50();
  Setpoint(60);
  Seconds(3);
  const QString file = EvaluationFile();
  form.close();
  const QStringList lines = Lines(file);
  ASSERT_EQ(lines.size(), 3);
  EXPECT_TRUE(lines[2].startsWith(QStringLiteral("2;"))) << lines[2].toStdString();
}

TEST_F(EvaluationTest, F2AndTheGraphsMenuShowAndHideAWindowOfItsOwnThatDragsAndKeepsItsPlace) {
  TEvaluationPanel* panel = EvaluationPanel(form);
  ASSERT_TRUE(panel->isHidden());
  QTest::keyClick(&form, Qt::Key_F2);
  EXPECT_FALSE(panel->isHidden());
  EXPECT_TRUE(panel->isWindow());
  EXPECT_EQ(panel->windowTitle(), QStringLiteral("Evaluación - Vasorel - Tanque"));
  // The key works from the panel's own window too.
  QApplication::setActiveWindow(panel);
  QTest::keyClick(panel, Qt::Key_F2);
  EXPECT_TRUE(panel->isHidden());

  ASSERT_TRUE(form.GraphMenu->actions().contains(form.EvaluationAction));
  form.EvaluationAction->trigger();
  ASSERT_FALSE(panel->isHidden());

  // Its title strip drags the window, which comes back where it was left.
  QLabel* strip = TitleStripOf(*panel);
  const QPoint place = panel->pos();
  const auto mouse = [&](QEvent::Type type, QPoint by, Qt::MouseButtons buttons) {
    const QPoint local(40, 10);
    QMouseEvent event(type, QPointF(local), QPointF(strip->mapToGlobal(local) - panel->pos() + place + by),
                      Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(strip, &event);
  };
  mouse(QEvent::MouseButtonPress, {}, Qt::LeftButton);
  mouse(QEvent::MouseMove, {-50, -20}, Qt::LeftButton);
  mouse(QEvent::MouseMove, {-100, -40}, Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, {-100, -40}, Qt::NoButton);
  EXPECT_EQ(panel->pos(), place + QPoint(-100, -40));

  CloseBt(*panel)->click();
  EXPECT_TRUE(panel->isHidden());
  form.EvaluationAction->trigger();
  EXPECT_EQ(panel->pos(), place + QPoint(-100, -40));
}

TEST_F(EvaluationTest, ExportSavesTheReportPictureWhereTheDialogSaysAndCopyPutsItOnTheClipboard) {
  TErrorBoxRecorder box;
  QStringList suggested;
  QString answer;
  form.SaveFileDialog = [&](const QString& path) {
    suggested << path;
    return answer;
  };
  // Nothing to export before a run: told, and no dialog.
  form.ExportGraphAction->trigger();
  ASSERT_EQ(box.Messages.size(), 1);
  EXPECT_TRUE(box.Messages[0].startsWith(QStringLiteral("No hay curvas que exportar")))
      << box.Messages[0].toStdString();
  EXPECT_TRUE(suggested.isEmpty());

  StartHolding50();
  // The level lies on the setpoint: only the shown traces are drawn.
  InputCheck(form)->setChecked(false);
  answer = scratch.filePath(QStringLiteral("informe"));
  form.ExportGraphAction->trigger();
  ASSERT_EQ(suggested.size(), 1);
  EXPECT_EQ(suggested[0],
            scratch.filePath(QFileInfo(form.Log->RunFile()).completeBaseName() + QStringLiteral("-grafico.png")));
  const QImage saved(answer + QStringLiteral(".png"));
  ASSERT_EQ(saved.size(), ReportSize);
  // The newest sample's setpoint, 50 %, at the right end of the time axis.
  const int x = static_cast<int>(ReportX(0.5, 1));
  const int y = static_cast<int>(ReportY(50));
  bool blue = false;
  for (int dy = -2; dy <= 2; ++dy) blue = blue || (saved.pixel(x, y + dy) & 0xFFFFFF) == ColorSetPoint;
  EXPECT_TRUE(blue);

  // Cancelled: nothing written. A folder that is not there: told, with the file.
  const int files = QDir(scratch.path()).entryList(QDir::Files).size();
  answer.clear();
  form.ExportGraphAction->trigger();
  EXPECT_EQ(QDir(scratch.path()).entryList(QDir::Files).size(), files);
  answer = scratch.filePath(QStringLiteral("no/such/folder/informe.png"));
  form.ExportGraphAction->trigger();
  ASSERT_EQ(box.Messages.size(), 2);
  EXPECT_TRUE(box.Messages[1].startsWith(QStringLiteral("No se pudo guardar el gráfico en «") + answer + u'»'))
      << box.Messages[1].toStdString();

  // A log folder that cannot take files: the suggestion goes to the documents.
  form.Log->LogDir = scratch.filePath(QStringLiteral("missing/"));
  answer.clear();
  form.ExportGraphAction->trigger();
  EXPECT_FALSE(suggested.back().startsWith(form.Log->LogDir));

  QGuiApplication::clipboard()->clear();
  form.CopyGraphAction->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->image().size(), ReportSize);
  Stop();
}

}  // namespace
}  // namespace vasorel::test

namespace vasorel::test {
namespace {

class EventCloseTest : public RunFixture {
 protected:
  void SetUp() override {
    RunFixture::SetUp();
    QLocale::setDefault(QLocale::c());
    form.activateWindow();
    QApplication::setActiveWindow(&form);
  }
};

// A response keeps the figures it had when the tuning, the plant or the dead time changed after it.
TEST_F(EventCloseTest, ATuningOrDeadTimeChangeFreezesTheOpenEventAndOpensNone) {
  Move(DischargeTrack(form), 140);
  Move(SPTrack(form), 100);
  AutoBt(form)->setChecked(true);
  form.AutoBtClick();
  Start();
  Seconds(30);
  Move(SPTrack(form), 80);  // 50 → 60 %
  Seconds(20);
  ASSERT_FALSE(form.EvaluationEvents().empty());
  const TEvent before = form.EvaluationEvents().back();
  ASSERT_TRUE(before.Open);
  ASSERT_TRUE(before.Figures.SettlingTime.has_value());

  TuningPanel(form)->ShowTuning({10, 5000, 200});
  TuningPanel(form)->SetTuningBtClick();
  Seconds(20);
  ASSERT_EQ(form.EvaluationEvents().size(), 2u);
  const TEvent after = form.EvaluationEvents().back();
  EXPECT_FALSE(after.Open);
  EXPECT_EQ(after.Figures.SettlingTime, before.Figures.SettlingTime);
  EXPECT_EQ(after.Figures.Overshoot, before.Figures.Overshoot);
  EXPECT_NEAR(after.Duration, before.Duration, 0.05);

  // The next setpoint step opens the next event, with the new tuning.
  Move(SPTrack(form), 100);
  Seconds(5);
  ASSERT_EQ(form.EvaluationEvents().size(), 3u);
  EXPECT_EQ(form.EvaluationEvents().back().Tuning.Kp, 10);
  Stop();
}

}  // namespace
}  // namespace vasorel::test

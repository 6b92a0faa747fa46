#include <gtest/gtest.h>

#include <QDateTime>
#include <QHeaderView>
#include <QLocale>
#include <QTableWidget>

#include <vector>

#include "analysis/evaluation.h"
#include "console/panels/evaluationpanel.h"
#include "support/console/consoletest.h"
#include "support/console/controls.h"

namespace vasorel::test {
namespace {

const QDateTime Moment(QDate(2024, 3, 15), QTime(14, 5, 10, 123));
// The same start as seconds of the run: it began at 14:04:09.083.
const TEventStart Begun{Moment, 61.04};

TEvent SetpointStep() {
  TEvent event;
  event.Number = 3;
  event.Kind = TEventKind::Setpoint;
  event.From = 50;
  event.To = 70;
  event.Tuning = {40, 5000, 200};
  TEventFigures& f = event.Figures;
  f.RiseTime = 2.3456;
  f.Overshoot = std::nullopt;
  f.SettlingTime = 5.5;
  f.Iae = 12;
  f.Ise = 100.12345;
  f.Itae = 0;
  f.PeakError = 20;
  f.FinalError = -0.0456;
  f.OutputTravel = 161.4286;
  f.SaturatedTime = 1.24;
  event.Options = "aw=retro b=0.5";
  return event;
}

TEST(EvaluationHeaderTest, IsTheFilesHeaderExactly) {
  EXPECT_EQ(EvaluationHeader().join(u';'),
            QStringLiteral(
                "evento;inicio;inicio_s;tipo;desde;hasta;Kp;TI;TD;subida_s;sobreoscilacion_pct;establecimiento_s;IAE;"
                "ISE;ITAE;error_pico;error_final;recorrido_salida;saturada_s;opciones;lazo"));
}

struct TFieldsCase {
  const char* Name;
  QLocale Locale;
  double Kp;
  const char* Expected;
};

class EvaluationFieldsTest : public ::testing::TestWithParam<TFieldsCase> {};

TEST_P(EvaluationFieldsTest, WriteRealsWithTheLocalesMarkAndLeaveUndefinedFiguresEmpty) {
  const TFieldsCase& c = GetParam();
  TLocaleScope locale(c.Locale);
  TEvent event = SetpointStep();
  event.Tuning.Kp = c.Kp;
  const QStringList fields = EvaluationFields(event, Begun);
  ASSERT_EQ(fields.size(), EvaluationHeader().size());
  EXPECT_EQ(fields.join(u';'), QString::fromUtf8(c.Expected));
}

INSTANTIATE_TEST_SUITE_P(
    Locales, EvaluationFieldsTest,
    ::testing::Values(
        TFieldsCase{"Point", QLocale::c(), 40,
                    "3;14:05:10.123;61.04;consigna;50.0;70.0;40.0;5000;200;2.346;;5.5;12.0;100.123;0.0;20.0;"
                    "-0.046;161.429;1.24;aw=retro b=0.5;nivel"},
        TFieldsCase{"Comma", QLocale(QLocale::Spanish, QLocale::Spain), 1.234567,
                    "3;14:05:10.123;61,04;consigna;50,0;70,0;1,23457;5000;200;2,346;;5,5;12,0;100,123;0,0;20,0;"
                    "-0,046;161,429;1,24;aw=retro b=0.5;nivel"},
        // Finnish writes a point between hour and minute; the field keeps the log's colon.
        TFieldsCase{"PointTimeSeparator", QLocale(QLocale::Finnish, QLocale::Finland), 0.5,
                    "3;14:05:10.123;61,04;consigna;50,0;70,0;0,5;5000;200;2,346;;5,5;12,0;100,123;0,0;20,0;"
                    "-0,046;161,429;1,24;aw=retro b=0.5;nivel"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(EvaluationKindsTest, AreNamedAsTheFileWantsAndAnUnknownStartIsEmpty) {
  TLocaleScope locale(QLocale::c());
  TEvent event;
  event.Number = 1;
  const struct {
    TEventKind Kind;
    const char* Name;
  } kinds[] = {{TEventKind::Setpoint, "consigna"}, {TEventKind::Load, "carga"}, {TEventKind::Automatic, "automatico"}};
  for (const auto& kind : kinds) {
    event.Kind = kind.Kind;
    const QStringList fields = EvaluationFields(event, TEventStart{});
    EXPECT_EQ(fields[1], QString());
    EXPECT_EQ(fields[3], QString::fromUtf8(kind.Name));
    // No step figures and no final error yet: three empty fields, the sums at zero; the options
    // at their defaults are an empty field; the loop is the level's.
    EXPECT_EQ(fields.mid(9).join(u';'), QStringLiteral(";;;0.0;0.0;0.0;0.0;;0.0;0.0;;nivel"));
  }
}

class EvaluationPanelTest : public ::testing::Test {
 protected:
  QString Cell(int row, int column) const {
    const QTableWidgetItem* item = EvaluationTable(Panel)->item(row, column);
    return item ? item->text() : QStringLiteral("<none>");
  }

  TLocaleScope FLocale{QLocale::c()};
  TEvaluationPanel Panel{nullptr};
};

TEST_F(EvaluationPanelTest, ShowsTheNewestOnTopAndRewritesTheOpenRowLive) {
  EXPECT_EQ(EvaluationTable(Panel)->rowCount(), 0);
  EXPECT_FALSE(EvaluationCopyBt(Panel)->isEnabled());

  TEvent first;
  first.Number = 1;
  first.Kind = TEventKind::Automatic;
  first.From = 0;
  first.To = 50;
  TEvent second = SetpointStep();
  second.Number = 2;
  second.Open = true;
  std::vector<TEvent> events{first, second};
  const std::vector<TEventStart> starts{Begun, {Moment.addSecs(30), 91.04}};
  Panel.ShowEvents(events, starts);

  ASSERT_EQ(EvaluationTable(Panel)->rowCount(), 2);
  EXPECT_TRUE(EvaluationCopyBt(Panel)->isEnabled());
  EXPECT_EQ(Cell(0, 0), QStringLiteral("2"));
  EXPECT_EQ(Cell(0, 1), QStringLiteral("14:05:40.123"));
  EXPECT_EQ(Cell(0, 9), QStringLiteral("–"));  // no overshoot
  EXPECT_EQ(Cell(1, 0), QStringLiteral("1"));
  EXPECT_EQ(Cell(1, 2), QStringLiteral("automático"));
  EXPECT_NE(EvaluationTable(Panel)->item(0, 0)->background(), EvaluationTable(Panel)->item(1, 0)->background());

  events[1].Figures.Overshoot = 4.5;
  events[1].Open = false;
  Panel.ShowEvents(events, starts);
  EXPECT_EQ(Cell(0, 9), QStringLiteral("4.5"));
  EXPECT_EQ(EvaluationTable(Panel)->item(0, 0)->background(), EvaluationTable(Panel)->item(1, 0)->background());

  // A shorter list is a new run.
  Panel.ShowEvents({}, {});
  EXPECT_EQ(EvaluationTable(Panel)->rowCount(), 0);
  EXPECT_FALSE(EvaluationCopyBt(Panel)->isEnabled());
}

TEST_F(EvaluationPanelTest, CopiesTheTableAsShownWithTheFilesHeaderAndTabs) {
  TEvent first = SetpointStep();
  first.Number = 1;
  TEvent second = SetpointStep();
  second.Number = 2;
  second.Kind = TEventKind::Load;
  Panel.ShowEvents({first, second}, {Begun, Begun});
  const QStringList lines = Panel.TableText().split(u'\n');
  ASSERT_EQ(lines.size(), 4);  // header, two rows, and the last line feed
  EXPECT_EQ(lines[0], EvaluationHeader().join(u'\t'));
  EXPECT_EQ(lines[1], EvaluationFields(second, Begun).join(u'\t'));
  EXPECT_EQ(lines[2], EvaluationFields(first, Begun).join(u'\t'));
  EXPECT_EQ(lines[3], QString());
  EXPECT_EQ(lines[1].count(u'\t'), 20);
}

TEST_F(EvaluationPanelTest, CopiarHasAMnemonicAndSaysWhatItDoes) {
  EXPECT_EQ(EvaluationCopyBt(Panel)->text(), QStringLiteral("&Copiar"));
  EXPECT_TRUE(EvaluationCopyBt(Panel)->toolTip().contains(QStringLiteral("hoja de cálculo")));
  for (int column = 0; column < EvaluationTable(Panel)->columnCount(); ++column) {
    EXPECT_FALSE(EvaluationTable(Panel)->horizontalHeaderItem(column)->toolTip().isEmpty()) << column;
  }
}

TEST_F(EvaluationPanelTest, EveryCaptionFitsItsColumn) {
  const QFontMetrics metrics(EvaluationTable(Panel)->horizontalHeader()->font());
  for (int column = 0; column < EvaluationTable(Panel)->columnCount(); ++column) {
    for (const QString& line : EvaluationTable(Panel)->horizontalHeaderItem(column)->text().split(u'\n')) {
      EXPECT_LT(metrics.horizontalAdvance(line) + 8, EvaluationTable(Panel)->columnWidth(column)) << line.toStdString();
    }
  }
}

}  // namespace
}  // namespace vasorel::test

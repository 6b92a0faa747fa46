#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

#include "datalog/samplelog.h"
#include "logfiles.h"

namespace vasorel {
namespace {

using testing::FileBytes;
using testing::Moment;
using testing::ScopedDefaultLocale;

struct RecordCase {
  const char* name;
  QLocale locale;
  QDateTime at;
  const char* sp;
  const char* pv;
  const char* out;
  const char* expected;
};

class FormatRecordTest : public ::testing::TestWithParam<RecordCase> {};

TEST_P(FormatRecordTest, GivesFiveFieldsWithTheLocaleTimeSeparator) {
  const RecordCase& c = GetParam();
  ScopedDefaultLocale locale(c.locale);
  EXPECT_EQ(TSampleLog::FormatRecord(c.at, c.sp, c.pv, c.out), QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Locales, FormatRecordTest,
    ::testing::Values(
        RecordCase{"PointLocale", QLocale(QLocale::English, QLocale::UnitedStates), Moment(2024, 3, 15, 14, 5, 10, 123),
                   "50.0", "48.7", "62.5", "2024-03-15;14:05:10.123;50.0;48.7;62.5"},
        RecordCase{"CommaLocale", QLocale(QLocale::German, QLocale::Germany), Moment(2024, 3, 15, 14, 5, 10, 123),
                   "50,0", "48,7", "62,5", "2024-03-15;14:05:10.123;50,0;48,7;62,5"},
        // A point between hour and minute would read like the milliseconds' point: a colon instead.
        RecordCase{"PointTimeSeparator", QLocale(QLocale::Finnish, QLocale::Finland),
                   Moment(2024, 3, 15, 14, 5, 10, 123), "50,0", "48,7", "62,5",
                   "2024-03-15;14:05:10.123;50,0;48,7;62,5"},
        // A worded separator would put blanks in the record and quote it whole.
        RecordCase{"WordedTimeSeparator", QLocale(QLocale::French, QLocale::Canada),
                   Moment(2024, 3, 15, 14, 5, 10, 123), "50,0", "48,7", "62,5",
                   "2024-03-15;14:05:10.123;50,0;48,7;62,5"},
        RecordCase{"ZeroPaddedEveryField", QLocale(QLocale::German, QLocale::Germany), Moment(2024, 1, 2, 3, 4, 5, 7),
                   "0,0", "100,0", "-0,5", "2024-01-02;03:04:05.007;0,0;100,0;-0,5"},
        RecordCase{"LastMomentOfADay", QLocale::c(), Moment(2023, 12, 31, 23, 59, 59, 999), "1.0", "2.0", "3.0",
                   "2023-12-31;23:59:59.999;1.0;2.0;3.0"}),
    [](const auto& info) { return std::string(info.param.name); });

struct SeparatorCase {
  const char* name;
  QLocale locale;
  const char* separator;
};

class TimeSeparatorTest : public ::testing::TestWithParam<SeparatorCase> {};

TEST_P(TimeSeparatorTest, IsTheTextBetweenHourAndMinute) {
  EXPECT_EQ(TSampleLog::LocaleTimeSeparator(GetParam().locale), QString::fromUtf8(GetParam().separator));
  EXPECT_EQ(TSampleLog::TimeSeparator(GetParam().locale), QStringLiteral(":"));
}

INSTANTIATE_TEST_SUITE_P(
    Locales, TimeSeparatorTest,
    ::testing::Values(SeparatorCase{"C", QLocale::c(), ":"},
                      SeparatorCase{"English12Hour", QLocale(QLocale::English, QLocale::UnitedStates), ":"},
                      SeparatorCase{"German", QLocale(QLocale::German, QLocale::Germany), ":"},
                      SeparatorCase{"Finnish", QLocale(QLocale::Finnish, QLocale::Finland), "."},
                      SeparatorCase{"Danish", QLocale(QLocale::Danish, QLocale::Denmark), "."},
                      SeparatorCase{"KoreanMarkFirst", QLocale(QLocale::Korean, QLocale::SouthKorea), ":"},
                      SeparatorCase{"QuotedLiteral", QLocale(QLocale::French, QLocale::Canada), " h "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TimeSeparatorDefaultTest, FollowsTheDefaultLocale) {
  ScopedDefaultLocale locale(QLocale(QLocale::Finnish, QLocale::Finland));
  EXPECT_EQ(TSampleLog::LocaleTimeSeparator(), QStringLiteral("."));
}

TEST(UsableTimeSeparatorTest, KeepsOnlyOneCharacterThatCannotBreakTheFields) {
  struct Case {
    const char* separator;
    const char* decimal;
    const char* usable;
  };
  const Case cases[] = {
      {":", ".", ":"},   {"-", ",", "-"},  {"/", ".", "/"},         // kept
      {" h ", ",", ":"}, {"h", ".", ":"},  {"\xc3\xa9", ",", ":"},  // words and letters
      {"5", ".", ":"},   {" ", ".", ":"},  {"\t", ".", ":"},        // digits and blanks
      {".", ",", ":"},   {",", ",", ":"},  {";", ".", ":"},         // marks a reader would misread
      {"", ".", ":"},    {"::", ".", ":"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TSampleLog::UsableTimeSeparator(QString::fromUtf8(c.separator), QString::fromUtf8(c.decimal)),
              QString::fromUtf8(c.usable))
        << c.separator;
  }
}

struct NameCase {
  const char* name;
  QString dir;
  QDateTime start;
  const char* expected;
};

class LogFileNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(LogFileNameTest, IsTheFolderAndTwelveDigitsOfTheStart) {
  EXPECT_EQ(TSampleLog::LogFileName(GetParam().dir, GetParam().start), QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Moments, LogFileNameTest,
                         ::testing::Values(NameCase{"Afternoon", QStringLiteral("/logs/"),
                                                    Moment(2024, 3, 15, 14, 5, 9), "/logs/240315140509.csv"},
                                           NameCase{"LastSecondOfACentury", QStringLiteral("/logs/"),
                                                    Moment(1999, 12, 31, 23, 59, 59), "/logs/991231235959.csv"},
                                           NameCase{"Midnight", QStringLiteral("/logs/"),
                                                    Moment(2000, 1, 1, 0, 0, 0, 999), "/logs/000101000000.csv"},
                                           NameCase{"FolderWithoutSeparator", QStringLiteral("/logs"),
                                                    Moment(2024, 3, 15, 14, 5, 9), "/logs/240315140509.csv"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LogFileNameLocalTimeTest, NamesTheMomentInLocalTime) {
  const QDateTime local = Moment(2024, 3, 15, 14, 5, 9);
  EXPECT_EQ(TSampleLog::LogFileName(QStringLiteral("/l/"), local.toUTC()), QStringLiteral("/l/240315140509.csv"));
}

TEST(QuoteRecordTest, QuotesOnlyRecordsWithBlanksControlsOrQuotes) {
  const struct {
    QString record;
    QString written;
  } cases[] = {
      {QStringLiteral("2024-03-15;14:05:10.123;50,0;48,7;62,5"),
       QStringLiteral("2024-03-15;14:05:10.123;50,0;48,7;62,5")},
      {QStringLiteral("a;b c"), QStringLiteral("\"a;b c\"")},
      {QStringLiteral("a\"b"), QStringLiteral("\"a\"\"b\"")},
      {QStringLiteral("\"\""), QStringLiteral("\"\"\"\"\"\"")},
      {QStringLiteral("a\tb"), QStringLiteral("\"a\tb\"")},
      {QStringLiteral("a\x1f"), QStringLiteral("\"a\x1f\"")},
      {QStringLiteral("1,5;\u00e1\u00b0"), QStringLiteral("1,5;\u00e1\u00b0")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TSampleLog::QuoteRecord(c.record), c.written) << c.record.toStdString();
  }
}

TEST(LogTextTest, EndsEveryRecordWithOneLineFeedInTheLocal8BitEncoding) {
  const QStringList records{QStringLiteral("a;1"), QStringLiteral("b c"), QStringLiteral("\u00b5;2")};
  EXPECT_EQ(TSampleLog::LogText(records), QStringLiteral("a;1\n\"b c\"\n\u00b5;2\n").toLocal8Bit());
  EXPECT_TRUE(TSampleLog::LogText({}).isEmpty());
}

TEST(SampleLogQuotingTest, WritesValuesWithASpaceOrAQuoteAsOneQuotedRecord) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ScopedDefaultLocale locale(QLocale(QLocale::German, QLocale::Germany));
  TSampleLog log(dir.path());
  log.StartRun(Moment(2024, 3, 15, 14, 5, 9));
  log.AppendLogRecord(Moment(2024, 3, 15, 14, 5, 10, 123), QStringLiteral("50,0"), QStringLiteral("48 7"),
                      QStringLiteral("62,5"));
  log.AppendLogRecord(Moment(2024, 3, 15, 14, 5, 10, 163), QStringLiteral("50,0"), QStringLiteral("48,7"),
                      QStringLiteral("6\"2"));
  log.AppendLogRecord(Moment(2024, 3, 15, 14, 5, 10, 203), QStringLiteral("50,0"), QStringLiteral("48,7"),
                      QStringLiteral("62,5"));
  ASSERT_TRUE(log.SaveStrLog().Ok);
  EXPECT_EQ(FileBytes(log.LogFile), QByteArray("\"2024-03-15;14:05:10.123;50,0;48 7;62,5\"\n"
                                               "\"2024-03-15;14:05:10.163;50,0;48,7;6\"\"2\"\n"
                                               "2024-03-15;14:05:10.203;50,0;48,7;62,5\n"));
}

TEST(DefaultLogDirTest, IsTheWorkingFolderWithoutAnApplicationObject) {
  ASSERT_EQ(QCoreApplication::instance(), nullptr);
  EXPECT_EQ(TSampleLog::DefaultLogDir(), QDir::currentPath() + u'/');
  EXPECT_EQ(TSampleLog().LogDir, QDir::currentPath() + u'/');
}

// Runs in a child process, so the other tests keep running without an application object.
[[noreturn]] void ExitWithLogDirOfAnApplication() {
  int argc = 1;
  char arg0[] = "datalog_tests";
  char* argv[] = {arg0, nullptr};
  QCoreApplication app(argc, argv);
  const QString expected = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(u'/', 0, -2) + u'/';
  const QString dir = TSampleLog().LogDir;
  if (dir != expected) {
    std::fprintf(stderr, "LogDir %s, expected %s\n", qPrintable(dir), qPrintable(expected));
    std::exit(1);
  }
  std::exit(0);
}

TEST(DefaultLogDirDeathTest, IsTheExecutableFolderWithAnApplicationObject) {
  EXPECT_EXIT(ExitWithLogDirOfAnApplication(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vasorel

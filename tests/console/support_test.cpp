/*
 * Checks the console's number texts in both directions: doubles written with a limited number of
 * places, and typed text read strictly as a float or an integer. The formatters, NormalizeDecimal
 * and StrToFloat follow the default QLocale, so a test sets that locale before it calls them and
 * the fixture puts the old one back. Most tests walk a table of cases, often once with a point
 * locale and once with a comma locale. A refused text arrives as an EConvertError, which ErrorOf
 * turns into a string to compare with a message spelled out here.
 */
#include "console/support.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <type_traits>

namespace vasorel {
namespace {

// Code that catches std::runtime_error must also catch a failed conversion.
static_assert(std::is_base_of_v<std::runtime_error, EConvertError>);

// The two locales swap their marks: the decimal mark of one is the grouping mark of the other, so
// a mix-up of the two shows up in a test.
const QLocale EnglishLocale(QLocale::English, QLocale::UnitedStates);
const QLocale GermanLocale(QLocale::German, QLocale::Germany);

class SupportTest : public ::testing::Test {
 protected:
  void TearDown() override { QLocale::setDefault(saved_); }

 private:
  // A default-constructed QLocale copies the default locale of that moment. The member is built
  // before the test body runs, so it holds the locale from before the test's changes, and TearDown
  // restores it even after a failed assertion.
  QLocale saved_;
};

// The error text of a parse, or "no error" when it succeeds.
template <typename Parse>
std::string ErrorOf(Parse parse, const QString& text) {
  // Another kind of exception is not caught here and fails the test by itself. "no error" matches
  // none of the expected messages, so a text that parses by mistake fails the comparison too.
  try {
    parse(text);
  } catch (const EConvertError& e) {
    return e.what();
  }
  return "no error";
}

// Passing the function by name lets the template deduce its type, which works as long as
// StrToFloat has a single overload.
std::string FloatError(const QString& text) { return ErrorOf(StrToFloat, text); }
std::string IntError(const QString& text) { return ErrorOf(StrToInt, text); }

// The expected box texts, spelled out here rather than taken from the unit under test.
std::string ExpectedFloatError(const QString& text) {
  // The text goes in whole, as UTF-8 and with its blanks, so a message that quoted a trimmed text
  // would not match.
  std::string message = "'";
  message += text.toStdString();
  return message += "' is not a valid floating point value.";
}

std::string ExpectedIntError(const QString& text) {
  std::string message = "'";
  message += text.toStdString();
  return message += "' is not a valid integer value.";
}

// Cases are written with "."; the test puts in the separator of the locale under test.
QString WithLocaleSeparator(QString text) { return text.replace(u'.', QLocale().decimalPoint()); }

using Formatter = QString (*)(double);

// The function pointer lets one table mix formatters with different numbers of places.
struct FormatCase {
  Formatter format;
  double value;
  const char* expected;
};

TEST_F(SupportTest, FormattersRoundHalfAwayFromZeroAndTrimOptionalPlaces) {
  // The number in a formatter's name is the most places it writes; zeros at the end go, but one
  // place stays, so 8 with five places is 8.0. Halves are judged at 18 significant digits: 1.005
  // falls just short and gives 1.0, while 1000.005 is a half there and goes up to 1000.01. A value
  // that rounds to zero loses its minus sign.
  const FormatCase cases[] = {
      {FmtFloat1, 0.25, "0.3"},
      {FmtFloat1, -0.25, "-0.3"},
      {FmtFloat2, 0.125, "0.13"},
      {FmtFloat1, 0.05, "0.1"},
      {FmtFloat1, -0.05, "-0.1"},
      {FmtFloat1, 0.15, "0.1"},          // 0.1499999999999999944 in binary
      {FmtFloat2, 1.005, "1.0"},         // 1.00499999999999989 at 18 digits
      {FmtFloat2, 1000.005, "1000.01"},  // 1000.00500000000000 at 18 digits: a half
      {FmtFloat1, 0.5, "0.5"},
      {FmtFloat1, 8, "8.0"},
      {FmtFloat5, 8, "8.0"},
      {FmtFloat5, 40, "40.0"},
      {FmtFloat2, 0, "0.0"},
      {FmtFloat2, 2.50, "2.5"},
      {FmtFloat2, 2.57, "2.57"},
      {FmtFloat3, 0.1, "0.1"},
      {FmtFloat3, 1.0625, "1.063"},
      {FmtFloat5, 0.123456, "0.12346"},
      {FmtFloat5, 0.000005, "0.00001"},
      {FmtFloat5, -0.000005, "-0.00001"},
      {FmtFloat5, 0.0000049, "0.0"},
      {FmtFloat1, 9.96, "10.0"},
      {FmtFloat2, 99.995, "100.0"},
      {FmtFloat3, -0.9995, "-1.0"},
      {FmtFloat1, 1234567.89, "1234567.9"},
      {FmtFloat1, 1e20, "100000000000000000000.0"},
      {FmtFloat1, -0.04, "0.0"},
      {FmtFloat5, -0.000004, "0.0"},
      {FmtFloat1, -0.0, "0.0"},
      {FmtFloat5, 1e-300, "0.0"},
      {FmtFloat5, std::numeric_limits<double>::denorm_min(), "0.0"},
      {FmtFloat1, std::nan(""), "NAN"},
      {FmtFloat2, std::numeric_limits<double>::infinity(), "INF"},
      {FmtFloat5, -std::numeric_limits<double>::infinity(), "-INF"},
  };
  QLocale::setDefault(EnglishLocale);
  for (const auto& c : cases) {
    EXPECT_EQ(c.format(c.value).toStdString(), c.expected) << "value " << c.value;
  }
}

TEST_F(SupportTest, FormatterWritesEveryIntegerDigitOfTheLargestDouble) {
  QLocale::setDefault(EnglishLocale);
  // The largest double has 309 integer digits: 18 significant ones and then 291 zeros. A fixed
  // buffer sized for everyday numbers would not hold them.
  const std::string expected = "179769313486231571" + std::string(291, '0') + ".0";
  EXPECT_EQ(FmtFloat1(DBL_MAX).toStdString(), expected);
  EXPECT_EQ(FmtFloat5(-DBL_MAX).toStdString(), '-' + expected);
}

TEST_F(SupportTest, FormattersUseTheCommaOfACommaLocaleWithoutGrouping) {
  // German would group 1234567 with points, and the expected text has none.
  const FormatCase cases[] = {
      {FmtFloat1, 12.34, "12,3"},
      {FmtFloat2, 2.57, "2,57"},
      {FmtFloat5, 0.123456, "0,12346"},
      {FmtFloat1, -1234567.89, "-1234567,9"},
      {FmtFloat3, 0, "0,0"},
  };
  QLocale::setDefault(GermanLocale);
  for (const auto& c : cases) {
    EXPECT_EQ(c.format(c.value).toStdString(), c.expected) << "value " << c.value;
  }
}

TEST_F(SupportTest, NormalizeDecimalReplacesOnlyTheOtherMark) {
  struct Case {
    const char* text;
    const char* onPoint;
    const char* onComma;
  };
  // Every wrong mark is replaced, not just the last, and nothing is removed. A grouped 1,000.5
  // becomes 1.000.5, which StrToFloat then refuses, so it is not silently read as another number.
  const Case cases[] = {
      {"0,5", "0.5", "0,5"},
      {"0.5", "0.5", "0,5"},
      {"1,000.5", "1.000.5", "1,000,5"},
      {" 7 . 5 ", " 7 . 5 ", " 7 , 5 "},
      {"abc", "abc", "abc"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    QLocale::setDefault(EnglishLocale);
    EXPECT_EQ(NormalizeDecimal(c.text).toStdString(), c.onPoint);
    QLocale::setDefault(GermanLocale);
    EXPECT_EQ(NormalizeDecimal(c.text).toStdString(), c.onComma);
  }
}

TEST_F(SupportTest, TypedHalfIsReadWithEitherMarkOnEitherLocale) {
  for (const QLocale& locale : {EnglishLocale, GermanLocale}) {
    QLocale::setDefault(locale);
    // Normalizing comes first, since StrToFloat by itself refuses the other mark. One half is
    // exact in binary, so plain equality is enough.
    EXPECT_EQ(StrToFloat(NormalizeDecimal("0.5")), 0.5) << locale.name().toStdString();
    EXPECT_EQ(StrToFloat(NormalizeDecimal("0,5")), 0.5) << locale.name().toStdString();
  }
}

TEST_F(SupportTest, StrToFloatAcceptsTheStrictForm) {
  struct Case {
    const char* text;
    double expected;
  };
  // Blanks around the number, a sign, and a missing digit on one side of the mark are all
  // accepted. Too small a value reads as zero and is no error, unlike one that is too large. A
  // zero with a huge exponent is still zero.
  const Case cases[] = {
      {"7", 7},
      {"  7  ", 7},
      {"+7", 7},
      {"-7", -7},
      {"007", 7},
      {"0", 0},
      {".5", 0.5},
      {"5.", 5},
      {"-.5", -0.5},
      {"12.34", 12.34},
      {"1.5e3", 1500},
      {"1.5E-3", 0.0015},
      {"1e+2", 100},
      {" -2.5E+02 ", -250},
      {"5.e1", 50},
      {"0.1000000000000000000000000000001", 0.1},
      {"123456789012345678901234567890", 1.2345678901234568e29},
      {"1.7976931348623157e308", DBL_MAX},
      {"1e-310", 1e-310},
      {"4e-324", std::numeric_limits<double>::denorm_min()},
      {"1e-400", 0},
      {"0.0000000000000000000001e-390", 0},
      {"0e999999999999999999999", 0},
  };
  for (const QLocale& locale : {EnglishLocale, GermanLocale}) {
    QLocale::setDefault(locale);
    for (const auto& c : cases) {
      // The same table serves both locales: 5.e1 is tried as it stands and then as 5,e1.
      const QString text = WithLocaleSeparator(c.text);
      EXPECT_EQ(StrToFloat(text), c.expected) << text.toStdString();
    }
  }
}

TEST_F(SupportTest, StrToFloatReadsAnUnderflowAsAZeroOfItsSign) {
  QLocale::setDefault(EnglishLocale);
  // Minus zero compares equal to zero, so the sign has to be read with signbit.
  EXPECT_FALSE(std::signbit(StrToFloat("1e-400")));
  EXPECT_TRUE(std::signbit(StrToFloat("-1e-400")));
}

TEST_F(SupportTest, StrToFloatRejectsEverythingElseNamingTheText) {
  // Only the plain space may surround a number: a tab, a line end or a no-break space is refused.
  // So are digits of other scripts, words such as inf, and hexadecimal. 1.8e308 lies just above
  // the largest double, and in the last case neither mantissa nor exponent is too large alone, but
  // together they are.
  const char* const cases[] = {
      "",
      " ",
      "abc",
      "7 5",
      "1.2.3",
      "+",
      "-",
      ".",
      "-.",
      "e5",
      ".e5",
      "1e",
      "1e+",
      "1e-",
      "+-1",
      "--1",
      "+ 1",
      "1 e5",
      "1e 5",
      "1e5.0",
      "1ee5",
      "\t7",
      "7\n",
      "\u00a07",
      "7\u00a0",
      "\u0661",
      "\uff11",
      "inf",
      "nan",
      "INF",
      "0x10",
      "1d",
      "1_000",
      "1e309",
      "-1e309",
      "1.8e308",
      "1e99999999999999999999999",
      "1000000000000000000000000000000e290",
  };
  for (const QLocale& locale : {EnglishLocale, GermanLocale}) {
    QLocale::setDefault(locale);
    for (const char* c : cases) {
      // The expected message is built from the text after the mark is swapped, because that is the
      // text StrToFloat gets to quote.
      const QString text = WithLocaleSeparator(QString::fromUtf8(c));
      EXPECT_EQ(FloatError(text), ExpectedFloatError(text));
    }
  }
}

TEST_F(SupportTest, StrToFloatRejectsTheOtherMarkAndGroupingOfEachLocale) {
  // The texts go in unchanged here. A reader that skipped grouping marks would take 1.5 for 15 on
  // the German locale.
  const struct {
    QLocale locale;
    const char* text;
  } cases[] = {
      {EnglishLocale, "1,5"}, {EnglishLocale, "1,000.5"}, {EnglishLocale, "1.000.5"},
      {GermanLocale, "1.5"},  {GermanLocale, "1.000,5"},  {GermanLocale, "1,000,5"},
  };
  for (const auto& c : cases) {
    QLocale::setDefault(c.locale);
    EXPECT_EQ(FloatError(c.text), ExpectedFloatError(c.text));
  }
}

TEST_F(SupportTest, ConversionMessagesAreTheErrorBoxTexts) {
  QLocale::setDefault(EnglishLocale);
  EXPECT_EQ(FloatError("abc"), "'abc' is not a valid floating point value.");
  EXPECT_EQ(FloatError(""), "'' is not a valid floating point value.");
  EXPECT_EQ(FloatError(QString::fromUtf8("7,5 ñ")), "'7,5 ñ' is not a valid floating point value.");
  EXPECT_EQ(IntError("abc"), "'abc' is not a valid integer value.");
  // The functions that build a message without a failed parse must give the same words as the
  // exception.
  EXPECT_EQ(InvalidFloatMessage("x"), QString::fromUtf8(FloatError("x").c_str()));
  EXPECT_EQ(InvalidIntegerMessage("x"), QString::fromUtf8(IntError("x").c_str()));

  // A NUL in the typed text would cut what() short; the box shows Message(), whole.
  const QString withNul = QStringLiteral("7 ") + QChar(u'\0') + QStringLiteral("x");
  try {
    StrToFloat(withNul);
    // Without this line a text that parsed would pass unnoticed, as both checks stand in the catch
    // block.
    ADD_FAILURE() << "a NUL inside the text must not parse";
  } catch (const EConvertError& error) {
    EXPECT_EQ(error.Message(), InvalidFloatMessage(withNul));
    // The fixed words add 39 characters, one quote before the text and 38 after it. With the four
    // typed ones, the NUL included, that makes 43.
    EXPECT_EQ(error.Message().size(), withNul.size() + 39);
  }
}

TEST_F(SupportTest, StrToIntReadsSigned32BitWholeNumbers) {
  struct Case {
    const char* text;
    std::int32_t expected;
  };
  // Leading zeros do not mean octal, so 00042 is 42, and both ends of the 32-bit range are still
  // read.
  const Case cases[] = {
      {"0", 0},
      {"7", 7},
      {" 7 ", 7},
      {"+7", 7},
      {"-7", -7},
      {"-0", 0},
      {"00042", 42},
      {"2147483647", 2147483647},
      {"-2147483648", std::numeric_limits<std::int32_t>::min()},
  };
  QLocale::setDefault(GermanLocale);
  for (const auto& c : cases) EXPECT_EQ(StrToInt(c.text), c.expected) << c.text;
}

TEST_F(SupportTest, StrToIntRejectsEverythingElseNamingTheText) {
  // The first values past either end of the range are refused rather than wrapped round. So is
  // 1.0, although its value is whole, and 1e3 with it.
  const char* const cases[] = {
      "",    " ",   "abc", "7 5", "+",    "-",   "+-1",   "2147483648", "-2147483649", "99999999999999999999",
      "1.0", "1,0", "1e3", "\t7", "0x10", "$10", "1 000", "\u0661",
  };
  // No mark is swapped here: both 1.0 and 1,0 must fail on both locales.
  for (const QLocale& locale : {EnglishLocale, GermanLocale}) {
    QLocale::setDefault(locale);
    for (const char* c : cases) {
      const QString text = QString::fromUtf8(c);
      EXPECT_EQ(IntError(text), ExpectedIntError(text));
    }
  }
}

}  // namespace
}  // namespace vasorel

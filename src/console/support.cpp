#include "console/support.h"

#include "model/fixedtext.h"

#include <QLocale>
#include <QStringView>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

namespace vasorel {

EConvertError::EConvertError(const QString& message) : std::runtime_error(message.toStdString()), FMessage(message) {}

EConvertError RefusedInput(std::string_view utf8Message) {
  return EConvertError(QString::fromUtf8(utf8Message.data(), static_cast<qsizetype>(utf8Message.size())));
}

QString InvalidFloatMessage(const QString& text) {
  return u'\'' + text + QStringLiteral("' is not a valid floating point value.");
}

QString ExerciseLockHint() { return QStringLiteral("Lo fija el ejercicio en curso"); }

QString InvalidIntegerMessage(const QString& text) {
  return u'\'' + text + QStringLiteral("' is not a valid integer value.");
}

namespace {

QString FormatFixed(double value, int decimals) {
  // The value's text with a point, the point then made the locale's mark.
  const std::string text = FixedText(value, decimals, '.');
  QString shown = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
  const qsizetype point = shown.indexOf(u'.');
  if (point >= 0) shown.replace(point, 1, QLocale().decimalPoint());
  return shown;
}

bool IsAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Walks a typed number one part at a time; every part that is absent leaves the position.
class Scanner {
 public:
  explicit Scanner(QStringView text) : text_(text) {}

  void SkipBlanks() {
    while (pos_ < text_.size() && text_[pos_] == u' ') ++pos_;
  }

  bool Take(QStringView part) {
    if (part.isEmpty() || !text_.sliced(pos_).startsWith(part)) return false;
    pos_ += part.size();
    return true;
  }

  // An optional sign; true for a minus.
  bool TakeSign() {
    if (Take(u"+")) return false;
    return Take(u"-");
  }

  std::string TakeDigits() {
    std::string digits;
    while (pos_ < text_.size() && IsAsciiDigit(text_[pos_])) {
      digits += static_cast<char>(text_[pos_].unicode());
      ++pos_;
    }
    return digits;
  }

  bool AtEnd() const { return pos_ == text_.size(); }

 private:
  QStringView text_;
  qsizetype pos_ = 0;
};

// True when the number with these parts is at least one in magnitude, so that a range error
// can only be an overflow. The exponent saturates, which keeps the answer right for any length.
bool AtLeastOne(const std::string& intDigits, const std::string& fracDigits, bool expNegative,
                const std::string& expDigits) {
  constexpr long long ExponentCap = 1'000'000'000'000LL;
  long long exponent = 0;
  for (char d : expDigits) exponent = std::min(exponent * 10 + (d - '0'), ExponentCap);
  if (expNegative) exponent = -exponent;

  long long lead;
  const auto firstInt = intDigits.find_first_not_of('0');
  if (firstInt != std::string::npos) {
    lead = static_cast<long long>(intDigits.size() - firstInt) - 1;
  } else {
    const auto firstFrac = fracDigits.find_first_not_of('0');
    if (firstFrac == std::string::npos) return false;
    lead = -static_cast<long long>(firstFrac) - 1;
  }
  return lead + exponent >= 0;
}

}  // namespace

QString FmtFloat1(double value) { return FormatFixed(value, 1); }
QString FmtFloat2(double value) { return FormatFixed(value, 2); }
QString FmtFloat3(double value) { return FormatFixed(value, 3); }
QString FmtFloat5(double value) { return FormatFixed(value, 5); }

QString FmtFloatExact(double value) {
  if (!std::isfinite(value)) return FmtFloat1(value);
  char text[400];
  const auto result = std::to_chars(text, text + sizeof text, value == 0 ? 0.0 : value, std::chars_format::fixed);
  QString shown = QString::fromLatin1(text, static_cast<qsizetype>(result.ptr - text));
  if (!shown.contains(u'.')) shown += QStringLiteral(".0");
  return shown.replace(u'.', QLocale().decimalPoint());
}

QString NormalizeDecimal(const QString& text) {
  const QString separator = QLocale().decimalPoint();
  QString result = text;
  if (separator == u".") return result.replace(u',', u'.');
  return result.replace(u'.', separator);
}

double StrToFloat(const QString& text) {
  const auto fail = [&text] { return EConvertError(InvalidFloatMessage(text)); };
  Scanner scan(text);
  scan.SkipBlanks();
  const bool negative = scan.TakeSign();
  const std::string intDigits = scan.TakeDigits();
  std::string fracDigits;
  if (scan.Take(QLocale().decimalPoint())) fracDigits = scan.TakeDigits();
  if (intDigits.empty() && fracDigits.empty()) throw fail();
  bool expNegative = false;
  std::string expDigits;
  if (scan.Take(u"e") || scan.Take(u"E")) {
    expNegative = scan.TakeSign();
    expDigits = scan.TakeDigits();
    if (expDigits.empty()) throw fail();
  }
  scan.SkipBlanks();
  if (!scan.AtEnd()) throw fail();

  std::string ascii = negative ? "-" : "";
  ascii += intDigits + '.' + fracDigits;
  if (!expDigits.empty()) ascii += (expNegative ? "e-" : "e") + expDigits;
  double value = 0;
  const auto [end, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
  if (ec == std::errc::result_out_of_range) {
    if (AtLeastOne(intDigits, fracDigits, expNegative, expDigits)) throw fail();
    return negative ? -0.0 : 0.0;
  }
  if (ec != std::errc() || end != ascii.data() + ascii.size()) throw fail();
  return value;
}

double ParseTypedReal(const QString& text) { return StrToFloat(NormalizeDecimal(text)); }

std::int32_t StrToInt(const QString& text) {
  const auto fail = [&text] { return EConvertError(InvalidIntegerMessage(text)); };
  Scanner scan(text);
  scan.SkipBlanks();
  const bool negative = scan.TakeSign();
  const std::string digits = scan.TakeDigits();
  scan.SkipBlanks();
  if (digits.empty() || !scan.AtEnd()) throw fail();

  const std::string ascii = (negative ? "-" : "") + digits;
  std::int32_t value = 0;
  const auto [end, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
  if (ec != std::errc() || end != ascii.data() + ascii.size()) throw fail();
  return value;
}

}  // namespace vasorel

#pragma once

#include <QString>

#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace vasorel {

// A typed number that does not parse. Message() is the text of the error box; what() is the
// same in UTF-8, cut short by a NUL that the typed text may hold.
class EConvertError : public std::runtime_error {
 public:
  explicit EConvertError(const QString& message);
  const QString& Message() const { return FMessage; }

 private:
  QString FMessage;
};

// The one error of every refused input, whether it does not parse or is out of its range: the
// message in UTF-8 as the operator reads it.
EConvertError RefusedInput(std::string_view utf8Message);

// The hint of every control a graded exercise locks because the exercise sets what it changes.
QString ExerciseLockHint();

// The texts of the error box, naming the text exactly as it was given to the parse.
QString InvalidFloatMessage(const QString& text);
QString InvalidIntegerMessage(const QString& text);

// Fixed patterns "0.0", "0.0#", "0.0##" and "0.0####": rounded half away from zero on the
// value's 18-digit decimal expansion, no sign on a zero result, no grouping, the decimal
// separator of QLocale(). NaN gives "NAN", the infinities "INF" and "-INF".
QString FmtFloat1(double value);
QString FmtFloat2(double value);
QString FmtFloat3(double value);
QString FmtFloat5(double value);
// The shortest text that reads back as the same double, with at least one decimal ("0.14",
// "2.0"), with the separator of QLocale(): a value shown this way loses nothing when applied again.
QString FmtFloatExact(double value);

// Lets a real be typed with either mark: on a point locale every "," becomes ".", otherwise
// every "." becomes the locale's separator. Nothing else changes.
QString NormalizeDecimal(const QString& text);

// Strict parse of a real with the separator of QLocale(): spaces around it, an optional sign,
// ASCII digits with at most one separator, an optional exponent. Overflow fails; a value too
// small for a double is read as the nearest one (zero or a subnormal). Throws EConvertError.
double StrToFloat(const QString& text);

// A real typed in an edit, with either decimal mark: NormalizeDecimal, then StrToFloat. The
// error names the normalised text.
double ParseTypedReal(const QString& text);

// Strict parse of a signed 32-bit decimal whole number, with spaces around it allowed.
// Throws EConvertError, also when the value does not fit in 32 bits.
std::int32_t StrToInt(const QString& text);

}  // namespace vasorel

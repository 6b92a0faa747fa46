// Fuzz target: the strict parse of typed reals against an independent reference of its grammar.
// The first byte picks the locale (point or comma); the rest, read as UTF-8, is the typed text.
// Any disagreement (accepted vs refused, the value's bits, or the error text) traps.
#include <QLocale>
#include <QString>

#include <locale.h>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/support.h"

namespace {

// Reference acceptor: a table-free state machine over the text, written apart from the parser.
enum class State { Lead, Sign, Int, SepNoInt, Frac, Exp, ExpSign, ExpDigits, Trail, Reject };

bool Accepting(State s) { return s == State::Int || s == State::Frac || s == State::ExpDigits || s == State::Trail; }

// Returns true and the plain ASCII number ("-12.5e3") when the text is a valid real.
bool ReferenceAccepts(const std::u16string& text, char16_t separator, std::string& ascii) {
  State s = State::Lead;
  ascii.clear();
  for (char16_t c : text) {
    const bool digit = c >= u'0' && c <= u'9';
    State next = State::Reject;
    switch (s) {
      case State::Lead:
        if (c == u' ')
          next = State::Lead;
        else if (c == u'+' || c == u'-')
          next = State::Sign;
        else if (digit)
          next = State::Int;
        else if (c == separator)
          next = State::SepNoInt;
        break;
      case State::Sign:
        if (digit)
          next = State::Int;
        else if (c == separator)
          next = State::SepNoInt;
        break;
      case State::Int:
        if (digit)
          next = State::Int;
        else if (c == separator)
          next = State::Frac;
        else if (c == u'e' || c == u'E')
          next = State::Exp;
        else if (c == u' ')
          next = State::Trail;
        break;
      case State::SepNoInt:
        if (digit) next = State::Frac;
        break;
      case State::Frac:
        if (digit)
          next = State::Frac;
        else if (c == u'e' || c == u'E')
          next = State::Exp;
        else if (c == u' ')
          next = State::Trail;
        break;
      case State::Exp:
        if (c == u'+' || c == u'-')
          next = State::ExpSign;
        else if (digit)
          next = State::ExpDigits;
        break;
      case State::ExpSign:
        if (digit) next = State::ExpDigits;
        break;
      case State::ExpDigits:
        if (digit)
          next = State::ExpDigits;
        else if (c == u' ')
          next = State::Trail;
        break;
      case State::Trail:
        if (c == u' ') next = State::Trail;
        break;
      case State::Reject:
        break;
    }
    if (next == State::Reject) return false;
    if (c != u' ') ascii += c == separator ? '.' : static_cast<char>(c);
    s = next;
  }
  return Accepting(s);
}

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const QLocale point = QLocale::c();
  static const QLocale comma(QLocale::German, QLocale::Germany);
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
  const bool useComma = (data[0] & 1) != 0;
  QLocale::setDefault(useComma ? comma : point);

  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
  std::string ascii;
  const bool valid = ReferenceAccepts(text.toStdU16String(), useComma ? u',' : u'.', ascii);

  bool expectOk = valid;
  double expected = 0;
  if (valid) {
    errno = 0;
    expected = strtod_l(ascii.c_str(), nullptr, cLocale);
    if (errno == ERANGE && std::isinf(expected)) expectOk = false;  // overflow fails; underflow is a value
  }

  try {
    const double value = vasorel::StrToFloat(text);
    Check(expectOk);
    Check(std::memcmp(&value, &expected, sizeof value) == 0);
  } catch (const vasorel::EConvertError& error) {
    Check(!expectOk);
    Check(error.Message() == vasorel::InvalidFloatMessage(text));
  }
  return 0;
}

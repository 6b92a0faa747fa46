#include <QSignalBlocker>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "console/mainform.h"
#include "console/support.h"
#include "model/globals.h"

// The Ziegler-Nichols calculator.

namespace vasorel {

namespace {

// A whole double beyond 2^63 written out in full from its shortest round-trip digits, so 5e29
// reads as 5 and 29 zeros rather than as its exact binary expansion.
QString WholeNumberText(double value) {
  char buffer[32];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  const std::string_view text(buffer, written.ptr - buffer);
  const std::size_t mark = text.find('e');
  std::string digits;
  int decimals = -1;
  for (const char c : text.substr(0, mark)) {
    if (c == '.') {
      decimals = 0;
    } else {
      digits += c;
      if (decimals >= 0) ++decimals;
    }
  }
  std::string_view exponentText = text.substr(mark + 1);
  if (exponentText.front() == '+') exponentText.remove_prefix(1);
  int exponent = 0;
  std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
  digits.append(static_cast<std::size_t>(exponent - std::max(decimals, 0)), '0');
  return QString::fromLatin1(digits.data(), static_cast<qsizetype>(digits.size()));
}

// A time of the rule table in whole ms. One that the tuning panel's TI or TD field would refuse
// (negative, or past a signed 32-bit number) is refused here, before any label shows it.
std::uint32_t RuleMilliseconds(double product) {
  const std::int64_t whole = RoundHalfEven(product);
  if (whole >= 0 && whole <= std::numeric_limits<std::int32_t>::max()) return static_cast<std::uint32_t>(whole);
  // Beyond 2^63 the rounding saturates, but a double that large is whole already.
  const QString text = std::abs(product) < 0x1.0p63 ? QString::number(whole) : WholeNumberText(product);
  throw EConvertError(InvalidIntegerMessage(text));
}

enum class TZnChoice { None, P, PI, PID };

}  // namespace

void TMainForm::ZnCalculateBtClick() {
  // Both inputs are read whatever the choice, and every refusal comes before the first write.
  const double ku = ParseTypedReal(ZnKuEdit->text());
  const double pu = ParseTypedReal(ZnPuEdit->text());

  TZnChoice choice = TZnChoice::None;
  double kp = 0;
  std::uint32_t ti = 0;
  std::uint32_t td = 0;
  if (ZnPRadio->isChecked()) {
    choice = TZnChoice::P;
    kp = 0.5 * ku;
  } else if (ZnPiRadio->isChecked()) {
    choice = TZnChoice::PI;
    kp = 0.45 * ku;
    ti = RuleMilliseconds(0.83 * pu);
  } else if (ZnPidRadio->isChecked()) {
    choice = TZnChoice::PID;
    kp = 0.588 * ku;
    ti = RuleMilliseconds(0.5 * pu);
    td = RuleMilliseconds(0.125 * pu);
  }

  const QString none = QStringLiteral("-");
  const QString ms = QStringLiteral(" [ms]");
  switch (choice) {
    case TZnChoice::P:
      ZnKpLabel->setText(FmtFloat5(kp));
      ZnTiLabel->setText(none);
      ZnTdLabel->setText(none);
      break;
    case TZnChoice::PI:
      ZnKpLabel->setText(FmtFloat5(kp));
      ZnTiLabel->setText(QString::number(ti) + ms);
      ZnTdLabel->setText(none);
      break;
    case TZnChoice::PID:
      ZnKpLabel->setText(FmtFloat5(kp));
      ZnTiLabel->setText(QString::number(ti) + ms);
      ZnTdLabel->setText(QString::number(td) + ms);
      break;
    case TZnChoice::None:
      break;
  }

  if (!ZnUseCheck->isChecked()) return;

  const QString zero = QStringLiteral("0");
  KpValEdit->setText(FmtFloat5(kp));
  switch (choice) {
    case TZnChoice::P:
      KiValEdit->setText(zero);
      KdValEdit->setText(zero);
      TIValEdit->setText(zero);
      TDValEdit->setText(zero);
      break;
    case TZnChoice::PI:
      TIValEdit->setText(QString::number(ti));
      KdValEdit->setText(zero);
      TDValEdit->setText(zero);
      break;
    case TZnChoice::PID:
      TIValEdit->setText(QString::number(ti));
      TDValEdit->setText(QString::number(td));
      break;
    case TZnChoice::None:
      break;
  }

  // Checking "Auto" runs its handler; called here rather than through the signal so that a
  // failure ends this handler too.
  if (!AutoKCheck->isChecked()) {
    {
      const QSignalBlocker blocker(AutoKCheck);
      AutoKCheck->setChecked(true);
    }
    AutoKCheckClick();
  }
  AutoKCheckClick();
  SetTuningBt->setEnabled(true);
  SetTuningBt->Tag = 1;
  SetTuningBtClick();
}

}  // namespace vasorel

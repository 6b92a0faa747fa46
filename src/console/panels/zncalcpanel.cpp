/*
 * Computes controller settings from Ku and Pu and shows them, passing them on when "Utilizar" is
 * checked. The inputs are typed, or handed over by SetUltimate(), which shows rounded texts and
 * keeps the exact numbers in FHandedKu and FHandedPu. "Calcular" reads each field through
 * FieldValue(), which prefers the exact number while the text is unchanged, then calls
 * ZieglerNichols() for the selected rule. A time out of range ends in an exception whose message
 * is built by RefusedTimeMessage(), before any label changes.
 */
#include "console/panels/zncalcpanel.h"

#include <QLocale>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/support.h"
#include "console/widgets/application.h"
#include "console/widgets/layoutkit.h"
#include "console/widgets/pictures.h"
#include "console/widgets/theme.h"
#include "model/globals.h"

namespace vasorel {

using namespace layout;

namespace {

// A whole double beyond 2^63 written out in full from its shortest round-trip digits, so 5e29
// reads as 5 and 29 zeros rather than as its exact binary expansion.
QString WholeNumberText(double value) {
  // The longest shortest-form double, with sign, 17 digits, point and a three-digit exponent,
  // takes 24 characters, so the buffer is large enough.
  char buffer[32];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  const std::string_view text(buffer, written.ptr - buffer);
  const std::size_t mark = text.find('e');
  std::string digits;
  int decimals = -1;
  // Collects the digits without the point and counts those after it: 1.5e+20 gives "15" and one
  // decimal. A minus sign is copied along in front. With no point, decimals stays at -1 and is
  // taken as 0 below.
  for (const char c : text.substr(0, mark)) {
    if (c == '.') {
      decimals = 0;
    } else {
      digits += c;
      if (decimals >= 0) ++decimals;
    }
  }
  std::string_view exponentText = text.substr(mark + 1);
  // std::from_chars does not accept a leading plus sign.
  if (exponentText.front() == '+') exponentText.remove_prefix(1);
  int exponent = 0;
  std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
  // For 1.5e+20 this appends 20 - 1 = 19 zeros. The count cannot go negative for the values meant
  // here: from 2^63 up the exponent is at least 18, while a double's shortest form has at most 16
  // decimals.
  digits.append(static_cast<std::size_t>(exponent - std::max(decimals, 0)), '0');
  return QString::fromLatin1(digits.data(), static_cast<qsizetype>(digits.size()));
}

// The refusal of a computed time: which time, its rounded value and the range the tuning panel holds.
QString RefusedTimeMessage(TZnFault fault, double product) {
  // Beyond 2^63 the rounding saturates, but a double that large is whole already.
  const QString whole =
      std::abs(product) < 0x1.0p63 ? QString::number(RoundHalfEven(product)) : WholeNumberText(product);
  const QString time = fault == TZnFault::TIOutOfRange ? QStringLiteral("El tiempo integral TI calculado")
                                                       : QStringLiteral("El tiempo derivativo TD calculado");
  // The two texts are filled in by one arg() call, which does not search the inserted text for
  // further place markers; the limit then takes %3.
  return QStringLiteral("%1 (%2 ms) está fuera del rango de 0 a %3 ms.").arg(time, whole).arg(MaxTuningTime);
}

}  // namespace

TZnPanel::TZnPanel(QWidget* window) : TFloatingPanel(window, {365, 250, 300, 170}, ColorFloatPanel) {
  setObjectName(QStringLiteral("ZnPanel"));
  TLabel* heading = Caption(this, {10, 8, 219, 13}, QStringLiteral("Método de Sensibilidad Límite (Ziegler-Nichols)"));
  ZnCloseBt = Named(ImageButton(this, {275, 2, 23, 22}, CloseCrossPicture(), QStringLiteral("Cerrar")), "ZnCloseBt");
  Bevel(this, {1, 27, 298, 2});
  ZnPRadio = Named(RadioButton(this, {84, 40, 40, 17}, QStringLiteral("P"), false), "ZnPRadio");
  ZnPiRadio = Named(RadioButton(this, {130, 40, 40, 17}, QStringLiteral("PI"), false), "ZnPiRadio");
  ZnPidRadio = Named(RadioButton(this, {176, 40, 40, 17}, QStringLiteral("PID"), true), "ZnPidRadio");
  Caption(this, {29, 76, 21, 19}, QStringLiteral("Ku"), Left, TFace::Big);
  ZnKuEdit = Named(Edit(this, {56, 75, 60, 21}), "ZnKuEdit");
  Caption(this, {29, 102, 21, 19}, QStringLiteral("Pu"), Left, TFace::Big);
  ZnPuEdit = Named(Edit(this, {56, 101, 60, 21}), "ZnPuEdit");
  Caption(this, {122, 104, 21, 13}, QStringLiteral("[ms]"));
  Caption(this, {190, 73, 23, 13}, QStringLiteral("Kp ="), Right);
  ZnKpLabel = Named(AutoSizeLabel(this, {219, 73}, 13), "ZnKpLabel");
  Caption(this, {192, 92, 21, 13}, QStringLiteral("TI ="), Right);
  ZnTiLabel = Named(AutoSizeLabel(this, {219, 92}, 13), "ZnTiLabel");
  Caption(this, {189, 111, 24, 13}, QStringLiteral("TD ="), Right);
  ZnTdLabel = Named(AutoSizeLabel(this, {219, 111}, 13), "ZnTdLabel");
  ZnCalculateBt = Named(SpeedButton(this, {110, 138, 80, 22}, QStringLiteral("Calcular")), "ZnCalculateBt");
  ZnUseCheck = Named(CheckBox(this, {196, 141, 60, 17}, QStringLiteral("Utilizar"), false), "ZnUseCheck");
  setTabOrder(ZnPRadio, ZnPiRadio);
  setTabOrder(ZnPiRadio, ZnPidRadio);
  setTabOrder(ZnPidRadio, ZnKuEdit);
  setTabOrder(ZnKuEdit, ZnPuEdit);
  setTabOrder(ZnPuEdit, ZnUseCheck);

  BindHandler(ZnCloseBt, &QToolButton::clicked, this, &TZnPanel::ZnCloseBtClick);
  BindHandler(ZnCalculateBt, &QPushButton::clicked, this, &TZnPanel::ZnCalculateBtClick);
  GrabByBackground();
  AddGrabLabels({heading});
}

// The focus goes to Ku only if the toggle left the panel open.
void TZnPanel::ToggleWithFocus() {
  Toggle();
  if (!isHidden()) ZnKuEdit->setFocus();
}

void TZnPanel::ZnCloseBtClick() { HidePanel(); }

void TZnPanel::SetUltimate(double ku, double puSeconds) {
  // Ku with two decimals and Pu in whole ms, as a student would type them; the numbers stay behind.
  QString kuText = QString::number(ku, 'f', 2);
  // QString::number() writes a point whatever the locale, so the locale's own decimal sign is put
  // in.
  kuText.replace(u'.', QLocale().decimalPoint());
  const double puMs = puSeconds * 1000;
  const QString puText = QString::number(RoundHalfEven(puMs));
  ZnKuEdit->setText(kuText);
  ZnPuEdit->setText(puText);
  // Each number is stored with the exact text shown for it. A Ku of 3.14159 shows as 3.14 and a Pu
  // of 1.2345678 s as 1235, yet the calculation uses 3.14159 and 1234.5678 ms.
  FHandedKu = std::make_pair(kuText, ku);
  FHandedPu = std::make_pair(puText, puMs);
  // Results of an earlier Ku and Pu would read as this test's until "Calcular".
  ZnKpLabel->setText(QString());
  ZnTiLabel->setText(QString());
  ZnTdLabel->setText(QString());
}

// The comparison is by text and for each field alone: editing Pu leaves the exact Ku in use, and
// typing the handed text again brings its exact number back. With nothing handed over, the text is
// parsed.
double TZnPanel::FieldValue(const QLineEdit& edit, const std::optional<std::pair<QString, double>>& handed) {
  if (handed && handed->first == edit.text()) return handed->second;
  return ParseTypedReal(edit.text());
}

void TZnPanel::ZnCalculateBtClick() {
  // Both inputs are read whatever the choice, and every refusal comes before the first write.
  const double ku = FieldValue(*ZnKuEdit, FHandedKu);
  const double pu = FieldValue(*ZnPuEdit, FHandedPu);
  if (!ZnPRadio->isChecked() && !ZnPiRadio->isChecked() && !ZnPidRadio->isChecked()) return;
  const TZnRule rule = ZnPRadio->isChecked() ? TZnRule::P : ZnPiRadio->isChecked() ? TZnRule::PI : TZnRule::PID;
  const TZnResult result = ZieglerNichols(rule, ku, pu);
  // On a refusal the labels keep the results of the previous calculation, and nothing is passed
  // on.
  if (result.Fault != TZnFault::None) throw EConvertError(RefusedTimeMessage(result.Fault, result.FaultProduct));

  const TTuning& tuning = result.Tuning;
  const QString none = QStringLiteral("-");
  const QString ms = QStringLiteral(" [ms]");
  ZnKpLabel->setText(FmtFloat5(tuning.Kp));
  // A rule that does not use a time shows a dash for it instead of a number.
  ZnTiLabel->setText(result.HasTI ? QString::number(tuning.TI) + ms : none);
  ZnTdLabel->setText(result.HasTD ? QString::number(tuning.TD) + ms : none);

  // Sent last, when the labels already show the result, and with the numbers themselves rather
  // than the formatted texts.
  if (ZnUseCheck->isChecked()) emit tuningChosen(tuning);
}

}  // namespace vasorel

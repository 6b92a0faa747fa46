#include "console/panels/periodpanel.h"

#include "console/support.h"
#include "console/widgets/layoutkit.h"
#include "console/widgets/theme.h"

namespace vasorel {

using namespace layout;

TPeriodPanel::TPeriodPanel(QWidget* window) : TFloatingPanel(window, {190, 267, 113, 40}, ColorFloatPanel) {
  setObjectName(QStringLiteral("PeriodPanel"));
  PeriodLabel = Named(AutoSizeLabel(this, {6, 6}, 13, QStringLiteral("Período:")), "PeriodLabel");
  PeriodLabel->setToolTip(QStringLiteral("Período de la señal de error [ms]"));
  FreqLabel = Named(AutoSizeLabel(this, {6, 21}, 13, QStringLiteral("Frecuencia:")), "FreqLabel");
  GrabByBackground();
  AddGrabLabels({PeriodLabel, FreqLabel});
}

void TPeriodPanel::ShowPeriod(std::uint32_t errPerMax) {
  PeriodLabel->setText(QStringLiteral("Período: ") + QString::number(errPerMax) + QStringLiteral(" ms"));
  const QString frequency = errPerMax > 0 ? FmtFloat2(1000.0 / errPerMax) : FmtFloat1(0);
  FreqLabel->setText(QStringLiteral("Frecuencia: ") + frequency + QStringLiteral(" Hz"));
}

}  // namespace vasorel

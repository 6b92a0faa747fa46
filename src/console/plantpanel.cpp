#include <stdexcept>

#include "console/mainform.h"
#include "console/support.h"

// The plant definition panel.

namespace vasorel {

namespace {

// A plant the tank model is not defined for; shown in the error box like a bad number.
[[noreturn]] void RefusePlant(const QString& message) { throw std::runtime_error(message.toStdString()); }

}  // namespace

void TMainForm::TkApplyBtClick() {
  if (!TankTh) return;
  const double volume = ParseTypedReal(TkVolumeEdit->text());
  const double diameter = ParseTypedReal(TkDiameterEdit->text());
  const double maxFlow = ParseTypedReal(TkFlowEdit->text());
  // Refused before the first write, so the tank keeps running on its last good plant.
  if (volume <= 0) RefusePlant(QStringLiteral("El volumen del tanque debe ser mayor que cero."));
  if (diameter <= 0) RefusePlant(QStringLiteral("El diámetro del tanque debe ser mayor que cero."));
  if (maxFlow < 0) RefusePlant(QStringLiteral("El caudal máximo no puede ser negativo."));

  TankTh->SetVolume(volume);
  TankTh->SetRadius(diameter / 2);
  TankTh->SetMaxFlow(maxFlow);
  TankTh->SetIsGravityDischarge(TkGravityDischRadio->isChecked());
  // Each stroke time is written as soon as it is read: a bad one leaves the earlier ones applied.
  TankTh->SetV1Speed(ParseTypedReal(V1SpeedEdit->text()));
  TankTh->SetV2Speed(ParseTypedReal(V2SpeedEdit->text()));
  TankTh->SetV34Speed(ParseTypedReal(V34SpeedEdit->text()));
  TankTh->CalculateConstants();

  TkHeightLabel->setText(FmtFloat2(TankTh->GetMaxHeight()) + QStringLiteral(" [m]"));
  // m² shown as cm².
  TkPipeAreaLabel->setText(FmtFloat1(TankTh->GetMaxPipeArea() * 10000) + QStringLiteral(" [cm") +
                           QStringLiteral("²") + QStringLiteral("]"));
}

}  // namespace vasorel

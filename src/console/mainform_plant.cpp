#include <QString>

#include <stdexcept>
#include <string>

#include "console/application.h"
#include "console/layoutkit.h"
#include "console/mainform.h"
#include "console/pictures.h"
#include "console/support.h"
#include "console/theme.h"
#include "model/plant.h"

// The plant definition panel.

namespace vasorel {

using namespace layout;

void TMainForm::BuildPlantPanel() {
  TkPanel = Panel(this, {355, 160, 320, 350}, ColorFloatPanel);
  Label19 = TitleStrip(TkPanel, QStringLiteral("D E F I N I C I O N   D E   L A   P L A N T A"), ColorStripControl);
  TkCloseBt = ImageButton(TkPanel, {296, 4, 23, 22}, CloseCrossPicture(), QStringLiteral("Cerrar"));
  Label30 = Caption(TkPanel, {10, 33, 40, 13}, QStringLiteral("Tanque:"));
  Label20 = Caption(TkPanel, {87, 59, 55, 16}, QStringLiteral("Volumen"), Right, TFace::Field);
  TkVolumeEdit = Edit(TkPanel, {148, 58, 60, 21});
  Label45 = Caption(TkPanel, {214, 61, 21, 13}, QStringLiteral("[m³]"));
  Label27 = Caption(TkPanel, {83, 85, 59, 16}, QStringLiteral("Diámetro"), Right, TFace::Field);
  TkDiameterEdit = Edit(TkPanel, {148, 84, 60, 21});
  Label44 = Caption(TkPanel, {214, 87, 16, 13}, QStringLiteral("[m]"));
  Label47 = Caption(TkPanel, {65, 112, 77, 16}, QStringLiteral("Caudal máx."), Right, TFace::Field);
  TkFlowEdit = Edit(TkPanel, {148, 111, 60, 21});
  Label46 = Caption(TkPanel, {214, 114, 30, 13}, QStringLiteral("[m³/s]"));
  Label55 = Caption(TkPanel, {35, 139, 107, 16}, QStringLiteral("Caudal descarga"), Right, TFace::Field);
  TkConstantDischRadio = RadioButton(TkPanel, {148, 140, 72, 17}, QStringLiteral("Constante"), false);
  TkGravityDischRadio = RadioButton(TkPanel, {226, 140, 70, 17}, QStringLiteral("Gravedad"), false);
  Label28 = Caption(TkPanel, {21, 176, 40, 13}, QStringLiteral("Altura ="), Right);
  TkHeightLabel = AutoSizeLabel(TkPanel, {67, 176}, 13);
  Label54 = Caption(TkPanel, {135, 176, 106, 13}, QStringLiteral("Area tubo descarga ="), Right);
  TkPipeAreaLabel = AutoSizeLabel(TkPanel, {247, 176}, 13);
  Bevel8 = Bevel(TkPanel, {1, 207, 318, 2});
  Label56 = Caption(TkPanel, {10, 215, 189, 13}, QStringLiteral("Válvulas (Velocidad de acción 0-100%):"));
  Label57 = Caption(TkPanel, {46, 245, 17, 16}, QStringLiteral("V1"), Right, TFace::Field);
  V1SpeedEdit = Edit(TkPanel, {69, 244, 60, 21});
  Label58 = Caption(TkPanel, {135, 247, 14, 13}, QStringLiteral("[S]"));
  Label60 = Caption(TkPanel, {171, 246, 17, 16}, QStringLiteral("V2"), Right, TFace::Field);
  V2SpeedEdit = Edit(TkPanel, {194, 245, 60, 21});
  Label59 = Caption(TkPanel, {260, 248, 14, 13}, QStringLiteral("[S]"));
  Label61 = Caption(TkPanel, {92, 278, 50, 16}, QStringLiteral("V3 y V4"), Right, TFace::Field);
  V34SpeedEdit = Edit(TkPanel, {148, 277, 60, 21});
  Label62 = Caption(TkPanel, {214, 280, 14, 13}, QStringLiteral("[S]"));
  Bevel10 = Bevel(TkPanel, {1, 313, 318, 2});
  TkApplyBt = SpeedButton(TkPanel, {232, 321, 80, 22}, QStringLiteral("Aplicar"));
  setTabOrder(TkVolumeEdit, TkDiameterEdit);
  setTabOrder(TkDiameterEdit, TkFlowEdit);
  setTabOrder(TkFlowEdit, TkConstantDischRadio);
  setTabOrder(TkConstantDischRadio, TkGravityDischRadio);
  setTabOrder(TkGravityDischRadio, V1SpeedEdit);
  setTabOrder(V1SpeedEdit, V2SpeedEdit);
  setTabOrder(V2SpeedEdit, V34SpeedEdit);

  BindHandler(TkCloseBt, &QToolButton::clicked, this, &TMainForm::TkCloseBtClick);
  BindHandler(TkApplyBt, &QPushButton::clicked, this, &TMainForm::TkApplyBtClick);
  AddGrabSurface(TkPanel, TkPanel, false);
  AddGrabLabels({Label19, Label20, Label27, Label30, Label47, Label55, Label56, Label57, Label60, Label61});
}

void TMainForm::PlantBtClick() { TogglePanel(TkPanel); }

void TMainForm::TkCloseBtClick() { HidePanel(TkPanel); }

void TMainForm::ShowPlant(const TPlant& plant) {
  TkVolumeEdit->setText(FmtFloat1(plant.Volume));
  TkDiameterEdit->setText(FmtFloat1(plant.Diameter));
  TkFlowEdit->setText(FmtFloat1(plant.MaxFlow));
  (plant.GravityDischarge ? TkGravityDischRadio : TkConstantDischRadio)->setChecked(true);
  V1SpeedEdit->setText(FmtFloat1(plant.V1Speed));
  V2SpeedEdit->setText(FmtFloat1(plant.V2Speed));
  V34SpeedEdit->setText(FmtFloat1(plant.V34Speed));
}

void TMainForm::TkApplyBtClick() {
  TTank* const tank = FLoop.TankTh.get();
  if (!tank) return;
  const double volume = ParseTypedReal(TkVolumeEdit->text());
  const double diameter = ParseTypedReal(TkDiameterEdit->text());
  const double maxFlow = ParseTypedReal(TkFlowEdit->text());
  // Refused before the first write, so the tank keeps running on its last good plant.
  const TPlantFault fault = CheckPlant(volume, diameter, maxFlow);
  if (fault != TPlantFault::None) throw std::runtime_error(std::string(PlantFaultMessage(fault)));

  tank->SetVolume(volume);
  tank->SetRadius(diameter / 2);
  tank->SetMaxFlow(maxFlow);
  tank->SetIsGravityDischarge(TkGravityDischRadio->isChecked());
  // Each stroke time is written as soon as it is read: a bad one leaves the earlier ones applied.
  tank->SetV1Speed(ParseTypedReal(V1SpeedEdit->text()));
  tank->SetV2Speed(ParseTypedReal(V2SpeedEdit->text()));
  tank->SetV34Speed(ParseTypedReal(V34SpeedEdit->text()));
  tank->CalculateConstants();

  TkHeightLabel->setText(FmtFloat2(tank->GetMaxHeight()) + QStringLiteral(" [m]"));
  // m² shown as cm².
  TkPipeAreaLabel->setText(FmtFloat1(tank->GetMaxPipeArea() * 10000) + QStringLiteral(" [cm") + QStringLiteral("²") +
                           QStringLiteral("]"));
}

}  // namespace vasorel

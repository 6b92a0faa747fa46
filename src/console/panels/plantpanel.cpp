#include "console/panels/plantpanel.h"

#include <exception>

#include "console/support.h"
#include "console/widgets/application.h"
#include "console/widgets/layoutkit.h"
#include "console/widgets/pictures.h"
#include "console/widgets/theme.h"

namespace vasorel {

using namespace layout;

TPlantPanel::TPlantPanel(QWidget* window) : TFloatingPanel(window, {355, 160, 320, 350}, ColorFloatPanel) {
  setObjectName(QStringLiteral("TkPanel"));
  TTitleStrip* title =
      TitleStrip(this, QStringLiteral("D E F I N I C I O N   D E   L A   P L A N T A"), ColorStripControl);
  TkCloseBt = Named(ImageButton(this, {296, 4, 23, 22}, CloseCrossPicture(), QStringLiteral("Cerrar")), "TkCloseBt");
  TLabel* tank = Caption(this, {10, 33, 40, 13}, QStringLiteral("Tanque:"));
  TLabel* volume = Caption(this, {87, 59, 55, 16}, QStringLiteral("Volumen"), Right, TFace::Field);
  TkVolumeEdit = Named(Edit(this, {148, 58, 60, 21}), "TkVolumeEdit");
  Caption(this, {214, 61, 21, 13}, QStringLiteral("[m³]"));
  TLabel* diameter = Caption(this, {83, 85, 59, 16}, QStringLiteral("Diámetro"), Right, TFace::Field);
  TkDiameterEdit = Named(Edit(this, {148, 84, 60, 21}), "TkDiameterEdit");
  Caption(this, {214, 87, 16, 13}, QStringLiteral("[m]"));
  TLabel* flow = Caption(this, {65, 112, 77, 16}, QStringLiteral("Caudal máx."), Right, TFace::Field);
  TkFlowEdit = Named(Edit(this, {148, 111, 60, 21}), "TkFlowEdit");
  Caption(this, {214, 114, 30, 13}, QStringLiteral("[m³/s]"));
  TLabel* discharge = Caption(this, {35, 139, 107, 16}, QStringLiteral("Caudal descarga"), Right, TFace::Field);
  TkConstantDischRadio =
      Named(RadioButton(this, {148, 140, 72, 17}, QStringLiteral("Constante"), false), "TkConstantDischRadio");
  TkGravityDischRadio =
      Named(RadioButton(this, {226, 140, 70, 17}, QStringLiteral("Gravedad"), false), "TkGravityDischRadio");
  Caption(this, {21, 176, 40, 13}, QStringLiteral("Altura ="), Right);
  TkHeightLabel = Named(AutoSizeLabel(this, {67, 176}, 13), "TkHeightLabel");
  Caption(this, {135, 176, 106, 13}, QStringLiteral("Area tubo descarga ="), Right);
  TkPipeAreaLabel = Named(AutoSizeLabel(this, {247, 176}, 13), "TkPipeAreaLabel");
  Bevel(this, {1, 207, 318, 2});
  TLabel* valves = Caption(this, {10, 215, 189, 13}, QStringLiteral("Válvulas (Velocidad de acción 0-100%):"));
  TLabel* v1 = Caption(this, {46, 245, 17, 16}, QStringLiteral("V1"), Right, TFace::Field);
  V1SpeedEdit = Named(Edit(this, {69, 244, 60, 21}), "V1SpeedEdit");
  Caption(this, {135, 247, 14, 13}, QStringLiteral("[S]"));
  TLabel* v2 = Caption(this, {171, 246, 17, 16}, QStringLiteral("V2"), Right, TFace::Field);
  V2SpeedEdit = Named(Edit(this, {194, 245, 60, 21}), "V2SpeedEdit");
  Caption(this, {260, 248, 14, 13}, QStringLiteral("[S]"));
  TLabel* v34 = Caption(this, {92, 278, 50, 16}, QStringLiteral("V3 y V4"), Right, TFace::Field);
  V34SpeedEdit = Named(Edit(this, {148, 277, 60, 21}), "V34SpeedEdit");
  Caption(this, {214, 280, 14, 13}, QStringLiteral("[S]"));
  Bevel(this, {1, 313, 318, 2});
  TkApplyBt = Named(SpeedButton(this, {232, 321, 80, 22}, QStringLiteral("Aplicar")), "TkApplyBt");
  setTabOrder(TkVolumeEdit, TkDiameterEdit);
  setTabOrder(TkDiameterEdit, TkFlowEdit);
  setTabOrder(TkFlowEdit, TkConstantDischRadio);
  setTabOrder(TkConstantDischRadio, TkGravityDischRadio);
  setTabOrder(TkGravityDischRadio, V1SpeedEdit);
  setTabOrder(V1SpeedEdit, V2SpeedEdit);
  setTabOrder(V2SpeedEdit, V34SpeedEdit);

  BindHandler(TkCloseBt, &QToolButton::clicked, this, &TPlantPanel::TkCloseBtClick);
  BindHandler(TkApplyBt, &QPushButton::clicked, this, &TPlantPanel::TkApplyBtClick);
  GrabByBackground();
  AddGrabLabels({title, volume, diameter, tank, flow, discharge, valves, v1, v2, v34});
}

void TPlantPanel::TkCloseBtClick() { HidePanel(); }

void TPlantPanel::ShowPlant(const TPlant& plant) {
  // Every digit the plant has, so that "Aplicar" applies it again exactly (one decimal at least).
  TkVolumeEdit->setText(FmtFloatExact(plant.Volume));
  TkDiameterEdit->setText(FmtFloatExact(plant.Diameter));
  TkFlowEdit->setText(FmtFloatExact(plant.MaxFlow));
  (plant.GravityDischarge ? TkGravityDischRadio : TkConstantDischRadio)->setChecked(true);
  V1SpeedEdit->setText(FmtFloatExact(plant.V1Speed));
  V2SpeedEdit->setText(FmtFloatExact(plant.V2Speed));
  V34SpeedEdit->setText(FmtFloatExact(plant.V34Speed));
}

void TPlantPanel::ShowConstants(double maxHeight, double maxPipeArea) {
  TkHeightLabel->setText(FmtFloat2(maxHeight) + QStringLiteral(" [m]"));
  // m² shown as cm².
  TkPipeAreaLabel->setText(FmtFloat1(maxPipeArea * 10000) + QStringLiteral(" [cm") + QStringLiteral("²") +
                           QStringLiteral("]"));
}

void TPlantPanel::LockForExercise(bool locked) {
  TkApplyBt->setEnabled(!locked);
  TkApplyBt->setToolTip(locked ? ExerciseLockHint() : QString());
}

void TPlantPanel::TkApplyBtClick() {
  if (!FTankPresent) return;
  TPlantEntry entry;
  entry.Volume = ParseTypedReal(TkVolumeEdit->text());
  entry.Diameter = ParseTypedReal(TkDiameterEdit->text());
  entry.MaxFlow = ParseTypedReal(TkFlowEdit->text());
  // Refused before anything is announced, so the tank keeps running on its last good plant.
  const TPlantFault fault = CheckPlant(entry.Volume, entry.Diameter, entry.MaxFlow);
  if (fault != TPlantFault::None) throw RefusedInput(PlantFaultMessage(fault));
  entry.GravityDischarge = TkGravityDischRadio->isChecked();
  // Each stroke time counts as soon as it is read: a bad one leaves the earlier ones applied.
  try {
    entry.V1Speed = ParseTypedReal(V1SpeedEdit->text());
    entry.V2Speed = ParseTypedReal(V2SpeedEdit->text());
    entry.V34Speed = ParseTypedReal(V34SpeedEdit->text());
  } catch (const EConvertError&) {
    emit plantEntered(entry);
    throw;
  }
  emit plantEntered(entry);
}

}  // namespace vasorel

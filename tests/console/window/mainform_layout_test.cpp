#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QLineEdit>

#include <optional>
#include <vector>

#include "console/panels/evaluationpanel.h"
#include "console/panels/labpanel.h"
#include "console/widgets/theme.h"
#include "console/window/mainform.h"
#include "support/console/controls.h"

namespace vasorel {
namespace {

QString TextOf(const QWidget* widget) {
  if (const auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
  if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text();
  if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) return edit->text();
  return QString();
}

// Width -1: the label's width follows its text.
constexpr int FollowsText = -1;

struct TControlRow {
  const char* Name;
  QWidget* Widget;
  QWidget* Parent;
  QRect Place;
  QString Text;
  bool Enabled = true;
  std::optional<bool> Checked = std::nullopt;
};

std::vector<TControlRow> ControlTable(TMainForm& f) {
  const auto S = [](const char* text) { return QString::fromUtf8(text); };
  const bool on = true;
  const bool off = false;
  return {
      {"AboutBt", AboutBt(f), &f, {203, 26, 23, 23}, S("")},
      {"StartPanel", StartPanel(f), &f, {7, 9, 180, 55}, S("")},
      {"StartLed", StartLed(f), StartPanel(f), {31, 19, 32, 17}, S("")},
      {"StartBt", StartBt(f), StartPanel(f), {69, 17, 80, 22}, S("Activar"), on, off},
      {"ControlPanel", ControlPanel(f), &f, {7, 70, 230, 285}, S("")},
      {"Label22",
       CaptionWithText(*ControlPanel(f), QString::fromUtf8("C O N T R O L")),
       ControlPanel(f),
       {3, 3, 224, 24},
       S("C O N T R O L")},
      {"Label6",
       CaptionWithText(*ControlPanel(f), QString::fromUtf8("Set Point")),
       ControlPanel(f),
       {10, 36, 50, 13},
       S("Set Point")},
      {"Label7",
       CaptionWithText(*ControlPanel(f), QString::fromUtf8("Entrada")),
       ControlPanel(f),
       {71, 36, 50, 13},
       S("Entrada")},
      {"Label9",
       CaptionWithText(*ControlPanel(f), QString::fromUtf8("Salida")),
       ControlPanel(f),
       {132, 36, 50, 13},
       S("Salida")},
      {"SpValBar", SpValBar(f), ControlPanel(f), {15, 55, 40, 200}, S("")},
      {"InValBar", InValBar(f), ControlPanel(f), {76, 55, 40, 200}, S("")},
      {"OuValBar", OuValBar(f), ControlPanel(f), {137, 55, 40, 200}, S("")},
      {"SpValLabel", SpValLabel(f), ControlPanel(f), {10, 261, 50, 16}, S("")},
      {"InValLabel", InValLabel(f), ControlPanel(f), {71, 261, 50, 16}, S("")},
      {"OuValLabel", OuValLabel(f), ControlPanel(f), {132, 261, 50, 16}, S("")},
      {"ShowTuningBt", ShowTuningBt(f), ControlPanel(f), {186, 55, 35, 22}, S("Sint."), on, off},
      {"UpLed", UpLed(f), ControlPanel(f), {186, 125, 32, 17}, S("")},
      {"ZrLed", ZrLed(f), ControlPanel(f), {186, 148, 32, 17}, S("")},
      {"DwLed", DwLed(f), ControlPanel(f), {186, 171, 32, 17}, S("")},
      {"GraphPanel", GraphPanel(f), &f, {243, 9, 780, 346}, S("")},
      {"Label24",
       CaptionWithText(*GraphPanel(f), QString::fromUtf8("G R A F I C O")),
       GraphPanel(f),
       {3, 3, 774, 24},
       S("G R A F I C O")},
      {"SetPointCheck", SetPointCheck(f), GraphPanel(f), {18, 40, 17, 17}, S(""), on, on},
      {"Label31",
       CaptionWithText(*GraphPanel(f), QString::fromUtf8("Set Point")),
       GraphPanel(f),
       {35, 42, 51, 13},
       S("Set Point")},
      {"InputCheck", InputCheck(f), GraphPanel(f), {99, 40, 17, 17}, S(""), on, on},
      {"Label29",
       CaptionWithText(*GraphPanel(f), QString::fromUtf8("Entrada")),
       GraphPanel(f),
       {116, 42, 44, 13},
       S("Entrada")},
      {"OutputCheck", OutputCheck(f), GraphPanel(f), {175, 40, 17, 17}, S(""), on, on},
      {"Label15",
       CaptionWithText(*GraphPanel(f), QString::fromUtf8("Salida")),
       GraphPanel(f),
       {192, 42, 34, 13},
       S("Salida")},
      {"ErrorCheck", ErrorCheck(f), GraphPanel(f), {241, 40, 17, 17}, S(""), on, off},
      {"Label32",
       CaptionWithText(*GraphPanel(f), QString::fromUtf8("Error x4")),
       GraphPanel(f),
       {258, 42, 45, 13},
       S("Error x4")},
      {"PauseBt", PauseBt(f), GraphPanel(f), {352, 38, 100, 22}, S("Pausa"), on, off},
      {"SaveBt", SaveBt(f), GraphPanel(f), {491, 38, 50, 22}, S("Guardar"), on, off},
      {"Bevel2", BevelAt(*GraphPanel(f), QPoint(14, 72)), GraphPanel(f), {14, 72, 752, 252}, S("")},
      {"GraphPaint32", GraphPaint32(f), GraphPanel(f), {15, 73, 750, 250}, S("")},
      {"SpeedLabel", SpeedLabel(f), GraphPanel(f), {693, 326, 71, 13}, S("30 segundos")},
      {"VariablesPanel", VariablesPanel(f), &f, {203, 361, 382, 300}, S("")},
      {"Label1",
       CaptionWithText(*VariablesPanel(f), QString::fromUtf8("V A R I A B L E S")),
       VariablesPanel(f),
       {3, 3, 376, 24},
       S("V A R I A B L E S")},
      {"Label14",
       CaptionWithText(*VariablesPanel(f), QString::fromUtf8("Set Point")),
       VariablesPanel(f),
       {15, 31, 50, 13},
       S("Set Point")},
      {"Label51",
       CaptionWithText(*VariablesPanel(f), QString::fromUtf8("SP")),
       VariablesPanel(f),
       {15, 47, 50, 13},
       S("SP")},
      {"SPTrack", SPTrack(f), VariablesPanel(f), {20, 60, 40, 220}, S("")},
      {"SpVal2Label", SpVal2Label(f), VariablesPanel(f), {15, 277, 50, 16}, S("")},
      {"Bevel1", BevelAt(*VariablesPanel(f), QPoint(74, 31)), VariablesPanel(f), {74, 31, 2, 265}, S("")},
      {"Label13",
       CaptionWithText(*VariablesPanel(f), QString::fromUtf8("Carga")),
       VariablesPanel(f),
       {90, 31, 50, 13},
       S("Carga")},
      {"Label52",
       CaptionWithText(*VariablesPanel(f), QString::fromUtf8("V1")),
       VariablesPanel(f),
       {90, 47, 50, 13},
       S("V1")},
      {"ChargeTrack", ChargeTrack(f), VariablesPanel(f), {89, 60, 40, 220}, S("")},
      {"ChargeBar", ChargeBar(f), VariablesPanel(f), {127, 67, 15, 205}, S("")},
      {"ChargeLabel", ChargeLabel(f), VariablesPanel(f), {90, 277, 50, 16}, S("")},
      {"Bevel4", BevelAt(*VariablesPanel(f), QPoint(154, 31)), VariablesPanel(f), {154, 31, 2, 265}, S("")},
      {"Label16",
       CaptionWithText(*VariablesPanel(f), QString::fromUtf8("Descarga")),
       VariablesPanel(f),
       {170, 31, 50, 13},
       S("Descarga")},
      {"Label53",
       CaptionWithText(*VariablesPanel(f), QString::fromUtf8("V2")),
       VariablesPanel(f),
       {170, 47, 50, 13},
       S("V2")},
      {"DischargeTrack", DischargeTrack(f), VariablesPanel(f), {169, 60, 40, 220}, S("")},
      {"DischargeBar", DischargeBar(f), VariablesPanel(f), {207, 67, 15, 205}, S("")},
      {"DischargeLabel", DischargeLabel(f), VariablesPanel(f), {170, 277, 50, 16}, S("")},
      {"Bevel7", BevelAt(*VariablesPanel(f), QPoint(235, 31)), VariablesPanel(f), {235, 31, 2, 265}, S("")},
      {"Label26",
       CaptionWithText(*VariablesPanel(f), QString::fromUtf8("Caudal manipulado:")),
       VariablesPanel(f),
       {245, 31, 94, 13},
       S("Caudal manipulado:")},
      {"ActChargeRadio", ActChargeRadio(f), VariablesPanel(f), {268, 52, 70, 17}, S("Carga"), on, on},
      {"ActDischargeRadio", ActDischargeRadio(f), VariablesPanel(f), {268, 75, 70, 17}, S("Descarga"), on, off},
      {"PlantBt", PlantBt(f), VariablesPanel(f), {253, 98, 100, 22}, S("Definición planta"), on, off},
      {"AutoBt", AutoBt(f), VariablesPanel(f), {253, 137, 70, 40}, S("ACTIVAR\nCONTROL"), on, off},
      {"AutoLed", AutoLed(f), VariablesPanel(f), {329, 137, 24, 40}, S("")},
      {"PeriodBt", PeriodBt(f), VariablesPanel(f), {253, 195, 100, 22}, S("Medición período"), on, off},
      {"ResetBt", ResetBt(f), VariablesPanel(f), {253, 223, 100, 22}, S("Reinicio PID"), on, off},
      {"Label23",
       CaptionWithText(*VariablesPanel(f), QString::fromUtf8("Frecuencia:")),
       VariablesPanel(f),
       {253, 260, 56, 13},
       S("Frecuencia:")},
      {"FrecUpdateLabel", FrecUpdateLabel(f), VariablesPanel(f), {315, 260, FollowsText, 13}, S("")},
      {"Label21",
       CaptionWithText(*VariablesPanel(f), QString::fromUtf8("Tiempo lazo:")),
       VariablesPanel(f),
       {249, 279, 60, 13},
       S("Tiempo lazo:")},
      {"ProcTimeLabel", ProcTimeLabel(f), VariablesPanel(f), {315, 279, FollowsText, 13}, S("")},
      {"DisturbPanel", DisturbPanel(f), &f, {7, 361, 190, 300}, S("")},
      {"Label38",
       CaptionWithText(*DisturbPanel(f), QString::fromUtf8("P E R T U R B A C I O N E S")),
       DisturbPanel(f),
       {3, 3, 184, 24},
       S("P E R T U R B A C I O N E S")},
      {"Label4",
       CaptionWithText(*DisturbPanel(f), QString::fromUtf8("Ruido")),
       DisturbPanel(f),
       {10, 31, 50, 13},
       S("Ruido")},
      {"Label43", CaptionWithText(*DisturbPanel(f), QString::fromUtf8("N")), DisturbPanel(f), {10, 47, 50, 13}, S("N")},
      {"DisturbNoiseTrack", DisturbNoiseTrack(f), DisturbPanel(f), {15, 60, 40, 220}, S("")},
      {"DisturbNoiseLabel", DisturbNoiseLabel(f), DisturbPanel(f), {10, 277, 50, 16}, S("")},
      {"Bevel9", BevelAt(*DisturbPanel(f), QPoint(64, 31)), DisturbPanel(f), {64, 31, 2, 265}, S("")},
      {"Label41",
       CaptionWithText(*DisturbPanel(f), QString::fromUtf8("Carga")),
       DisturbPanel(f),
       {70, 31, 50, 13},
       S("Carga")},
      {"Label49",
       CaptionWithText(*DisturbPanel(f), QString::fromUtf8("V3")),
       DisturbPanel(f),
       {70, 47, 50, 13},
       S("V3")},
      {"DisturbChargeTrack", DisturbChargeTrack(f), DisturbPanel(f), {75, 60, 40, 220}, S("")},
      {"DisturbChargeLabel", DisturbChargeLabel(f), DisturbPanel(f), {70, 277, 50, 16}, S("")},
      {"Bevel3", BevelAt(*DisturbPanel(f), QPoint(124, 31)), DisturbPanel(f), {124, 31, 2, 265}, S("")},
      {"Label48",
       CaptionWithText(*DisturbPanel(f), QString::fromUtf8("Descarga")),
       DisturbPanel(f),
       {130, 31, 50, 13},
       S("Descarga")},
      {"Label50",
       CaptionWithText(*DisturbPanel(f), QString::fromUtf8("V4")),
       DisturbPanel(f),
       {130, 47, 50, 13},
       S("V4")},
      {"DisturbDischargeTrack", DisturbDischargeTrack(f), DisturbPanel(f), {135, 60, 40, 220}, S("")},
      {"DisturbDischargeLabel", DisturbDischargeLabel(f), DisturbPanel(f), {130, 277, 50, 16}, S("")},
      {"PipePanel", PipePanel(f), &f, {591, 361, 432, 300}, S("")},
      {"Label39",
       CaptionWithText(*PipePanel(f), QString::fromUtf8("D I A G R A M A   P & I D")),
       PipePanel(f),
       {3, 3, 426, 24},
       S("D I A G R A M A   P & I D")},
      {"PipePaint32", PipePaint32(f), PipePanel(f), {6, 33, 420, 260}, S("")},

      {"PeriodPanel", PeriodPanel(f), &f, {190, 267, 113, 40}, S("")},
      {"PeriodLabel", PeriodLabel(f), PeriodPanel(f), {6, 6, FollowsText, 13}, S("Período:")},
      {"FreqLabel", FreqLabel(f), PeriodPanel(f), {6, 21, FollowsText, 13}, S("Frecuencia:")},
      {"TuningPanel", TuningPanel(f), &f, {231, 122, 190, 224}, S("")},
      {"Label25",
       CaptionWithText(*TuningPanel(f), QString::fromUtf8("S I N T O N I Z A C I O N")),
       TuningPanel(f),
       {3, 3, 184, 24},
       S("S I N T O N I Z A C I O N")},
      {"Label3", CaptionWithText(*TuningPanel(f), QString::fromUtf8("Kp")), TuningPanel(f), {28, 41, 21, 19}, S("Kp")},
      {"KpValEdit", KpValEdit(f), TuningPanel(f), {66, 40, 60, 21}, S(""), on},
      {"ZnShowBt", ZnShowBt(f), TuningPanel(f), {157, 36, 23, 22}, S("SL"), on, off},
      {"Label8", CaptionWithText(*TuningPanel(f), QString::fromUtf8("Ki")), TuningPanel(f), {28, 68, 16, 19}, S("Ki")},
      {"KiValEdit", KiValEdit(f), TuningPanel(f), {66, 67, 60, 21}, S(""), off},
      {"AutoKCheck", AutoKCheck(f), TuningPanel(f), {132, 83, 45, 17}, S("Auto"), on, on},
      {"Label11", CaptionWithText(*TuningPanel(f), QString::fromUtf8("Kd")), TuningPanel(f), {28, 95, 21, 19}, S("Kd")},
      {"KdValEdit", KdValEdit(f), TuningPanel(f), {66, 94, 60, 21}, S(""), off},
      {"Label2", CaptionWithText(*TuningPanel(f), QString::fromUtf8("TI")), TuningPanel(f), {28, 122, 18, 19}, S("TI")},
      {"TIValEdit", TIValEdit(f), TuningPanel(f), {66, 121, 60, 21}, S(""), on},
      {"Label10",
       CaptionWithText(*TuningPanel(f), QString::fromUtf8("[ms]"), QPoint(136, 124)),
       TuningPanel(f),
       {136, 124, 21, 13},
       S("[ms]")},
      {"Label5", CaptionWithText(*TuningPanel(f), QString::fromUtf8("TD")), TuningPanel(f), {28, 149, 23, 19}, S("TD")},
      {"TDValEdit", TDValEdit(f), TuningPanel(f), {66, 148, 60, 21}, S(""), on},
      {"Label12",
       CaptionWithText(*TuningPanel(f), QString::fromUtf8("[ms]"), QPoint(136, 151)),
       TuningPanel(f),
       {136, 151, 21, 13},
       S("[ms]")},
      {"SetTuningBt", SetTuningBt(f), TuningPanel(f), {55, 185, 80, 22}, S("Aplicar"), off, off},
      {"ZnPanel", ZnPanel(f), &f, {365, 250, 300, 170}, S("")},
      {"ZnLabel",
       CaptionWithText(*ZnPanel(f), QString::fromUtf8("Método de Sensibilidad Límite (Ziegler-Nichols)")),
       ZnPanel(f),
       {10, 8, 219, 13},
       S("Método de Sensibilidad Límite (Ziegler-Nichols)")},
      {"ZnCloseBt", ZnCloseBt(f), ZnPanel(f), {275, 2, 23, 22}, S("")},
      {"Bevel6", BevelAt(*ZnPanel(f), QPoint(1, 27)), ZnPanel(f), {1, 27, 298, 2}, S("")},
      {"ZnPRadio", ZnPRadio(f), ZnPanel(f), {84, 40, 40, 17}, S("P"), on, off},
      {"ZnPiRadio", ZnPiRadio(f), ZnPanel(f), {130, 40, 40, 17}, S("PI"), on, off},
      {"ZnPidRadio", ZnPidRadio(f), ZnPanel(f), {176, 40, 40, 17}, S("PID"), on, on},
      {"Label33", CaptionWithText(*ZnPanel(f), QString::fromUtf8("Ku")), ZnPanel(f), {29, 76, 21, 19}, S("Ku")},
      {"ZnKuEdit", ZnKuEdit(f), ZnPanel(f), {56, 75, 60, 21}, S("")},
      {"Label34", CaptionWithText(*ZnPanel(f), QString::fromUtf8("Pu")), ZnPanel(f), {29, 102, 21, 19}, S("Pu")},
      {"ZnPuEdit", ZnPuEdit(f), ZnPanel(f), {56, 101, 60, 21}, S("")},
      {"Label35", CaptionWithText(*ZnPanel(f), QString::fromUtf8("[ms]")), ZnPanel(f), {122, 104, 21, 13}, S("[ms]")},
      {"Label37", CaptionWithText(*ZnPanel(f), QString::fromUtf8("Kp =")), ZnPanel(f), {190, 73, 23, 13}, S("Kp =")},
      {"ZnKpLabel", ZnKpLabel(f), ZnPanel(f), {219, 73, FollowsText, 13}, S("")},
      {"Label40", CaptionWithText(*ZnPanel(f), QString::fromUtf8("TI =")), ZnPanel(f), {192, 92, 21, 13}, S("TI =")},
      {"ZnTiLabel", ZnTiLabel(f), ZnPanel(f), {219, 92, FollowsText, 13}, S("")},
      {"Label42", CaptionWithText(*ZnPanel(f), QString::fromUtf8("TD =")), ZnPanel(f), {189, 111, 24, 13}, S("TD =")},
      {"ZnTdLabel", ZnTdLabel(f), ZnPanel(f), {219, 111, FollowsText, 13}, S("")},
      {"ZnCalculateBt", ZnCalculateBt(f), ZnPanel(f), {110, 138, 80, 22}, S("Calcular"), on, off},
      {"ZnUseCheck", ZnUseCheck(f), ZnPanel(f), {196, 141, 60, 17}, S("Utilizar"), on, off},
      {"TkPanel", TkPanel(f), &f, {355, 160, 320, 350}, S("")},
      {"Label19",
       CaptionWithText(*TkPanel(f), QString::fromUtf8("D E F I N I C I O N   D E   L A   P L A N T A")),
       TkPanel(f),
       {3, 3, 314, 24},
       S("D E F I N I C I O N   D E   L A   P L A N T A")},
      {"TkCloseBt", TkCloseBt(f), TkPanel(f), {296, 4, 23, 22}, S("")},
      {"Label30",
       CaptionWithText(*TkPanel(f), QString::fromUtf8("Tanque:")),
       TkPanel(f),
       {10, 33, 40, 13},
       S("Tanque:")},
      {"Label20",
       CaptionWithText(*TkPanel(f), QString::fromUtf8("Volumen")),
       TkPanel(f),
       {87, 59, 55, 16},
       S("Volumen")},
      {"TkVolumeEdit", TkVolumeEdit(f), TkPanel(f), {148, 58, 60, 21}, S("")},
      {"Label45", CaptionWithText(*TkPanel(f), QString::fromUtf8("[m³]")), TkPanel(f), {214, 61, 21, 13}, S("[m³]")},
      {"Label27",
       CaptionWithText(*TkPanel(f), QString::fromUtf8("Diámetro")),
       TkPanel(f),
       {83, 85, 59, 16},
       S("Diámetro")},
      {"TkDiameterEdit", TkDiameterEdit(f), TkPanel(f), {148, 84, 60, 21}, S("")},
      {"Label44", CaptionWithText(*TkPanel(f), QString::fromUtf8("[m]")), TkPanel(f), {214, 87, 16, 13}, S("[m]")},
      {"Label47",
       CaptionWithText(*TkPanel(f), QString::fromUtf8("Caudal máx.")),
       TkPanel(f),
       {65, 112, 77, 16},
       S("Caudal máx.")},
      {"TkFlowEdit", TkFlowEdit(f), TkPanel(f), {148, 111, 60, 21}, S("")},
      {"Label46",
       CaptionWithText(*TkPanel(f), QString::fromUtf8("[m³/s]")),
       TkPanel(f),
       {214, 114, 30, 13},
       S("[m³/s]")},
      {"Label55",
       CaptionWithText(*TkPanel(f), QString::fromUtf8("Caudal descarga")),
       TkPanel(f),
       {35, 139, 107, 16},
       S("Caudal descarga")},
      {"TkConstantDischRadio", TkConstantDischRadio(f), TkPanel(f), {148, 140, 72, 17}, S("Constante"), on, off},
      {"TkGravityDischRadio", TkGravityDischRadio(f), TkPanel(f), {226, 140, 70, 17}, S("Gravedad"), on, off},
      {"Label28",
       CaptionWithText(*TkPanel(f), QString::fromUtf8("Altura =")),
       TkPanel(f),
       {21, 176, 40, 13},
       S("Altura =")},
      {"TkHeightLabel", TkHeightLabel(f), TkPanel(f), {67, 176, FollowsText, 13}, S("")},
      {"Label54",
       CaptionWithText(*TkPanel(f), QString::fromUtf8("Area tubo descarga =")),
       TkPanel(f),
       {135, 176, 106, 13},
       S("Area tubo descarga =")},
      {"TkPipeAreaLabel", TkPipeAreaLabel(f), TkPanel(f), {247, 176, FollowsText, 13}, S("")},
      {"Bevel8", BevelAt(*TkPanel(f), QPoint(1, 207)), TkPanel(f), {1, 207, 318, 2}, S("")},
      {"Label56",
       CaptionWithText(*TkPanel(f), QString::fromUtf8("Válvulas (Velocidad de acción 0-100%):")),
       TkPanel(f),
       {10, 215, 189, 13},
       S("Válvulas (Velocidad de acción 0-100%):")},
      {"Label57", CaptionWithText(*TkPanel(f), QString::fromUtf8("V1")), TkPanel(f), {46, 245, 17, 16}, S("V1")},
      {"V1SpeedEdit", V1SpeedEdit(f), TkPanel(f), {69, 244, 60, 21}, S("")},
      {"Label58",
       CaptionWithText(*TkPanel(f), QString::fromUtf8("[S]"), QPoint(135, 247)),
       TkPanel(f),
       {135, 247, 14, 13},
       S("[S]")},
      {"Label60", CaptionWithText(*TkPanel(f), QString::fromUtf8("V2")), TkPanel(f), {171, 246, 17, 16}, S("V2")},
      {"V2SpeedEdit", V2SpeedEdit(f), TkPanel(f), {194, 245, 60, 21}, S("")},
      {"Label59",
       CaptionWithText(*TkPanel(f), QString::fromUtf8("[S]"), QPoint(260, 248)),
       TkPanel(f),
       {260, 248, 14, 13},
       S("[S]")},
      {"Label61",
       CaptionWithText(*TkPanel(f), QString::fromUtf8("V3 y V4")),
       TkPanel(f),
       {92, 278, 50, 16},
       S("V3 y V4")},
      {"V34SpeedEdit", V34SpeedEdit(f), TkPanel(f), {148, 277, 60, 21}, S("")},
      {"Label62",
       CaptionWithText(*TkPanel(f), QString::fromUtf8("[S]"), QPoint(214, 280)),
       TkPanel(f),
       {214, 280, 14, 13},
       S("[S]")},
      {"Bevel10", BevelAt(*TkPanel(f), QPoint(1, 313)), TkPanel(f), {1, 313, 318, 2}, S("")},
      {"TkApplyBt", TkApplyBt(f), TkPanel(f), {232, 321, 80, 22}, S("Aplicar"), on, off},
      {"AboutPanel", AboutPanel(f), &f, {325, 210, 380, 250}, S("")},
      {"AboutCloseBt", AboutCloseBt(f), AboutPanel(f), {355, 2, 23, 22}, S("")},
      {"Bevel5", BevelAt(*AboutPanel(f), QPoint(27, 21)), AboutPanel(f), {27, 21, 326, 126}, S("")},
      {"LogoImage", LogoImage(f), AboutPanel(f), {39, 31, 300, 107}, S("")},
      {"Label17",
       CaptionWithText(*AboutPanel(f), QString::fromUtf8("Departamento de Ingeniería de Control")),
       AboutPanel(f),
       {27, 160, 326, 19},
       S("Departamento de Ingeniería de Control")},
      {"Label18",
       CaptionWithText(*AboutPanel(f), QString::fromUtf8("Facultad de Ciencias Aplicadas")),
       AboutPanel(f),
       {27, 185, 326, 19},
       S("Facultad de Ciencias Aplicadas")},
      {"Label36",
       CaptionWithText(*AboutPanel(f), QString::fromUtf8("Universidad Tecnológica de Vasorel")),
       AboutPanel(f),
       {27, 210, 326, 19},
       S("Universidad Tecnológica de Vasorel")},
  };
}

bool IsFloatingPanel(const TMainForm& f, const QWidget* widget) {
  return widget == PeriodPanel(f) || widget == TuningPanel(f) || widget == ZnPanel(f) || widget == TkPanel(f) ||
         widget == AboutPanel(f);
}

TEST(MainFormLayoutTest, EveryControlStandsWhereItBelongsWithItsTextAndStateBeforeTheFirstShowing) {
  TMainForm form;
  for (const TControlRow& row : ControlTable(form)) {
    SCOPED_TRACE(row.Name);
    ASSERT_NE(row.Widget, nullptr);
    EXPECT_EQ(row.Widget->parentWidget(), row.Parent);
    EXPECT_EQ(row.Widget->pos(), row.Place.topLeft());
    EXPECT_EQ(row.Widget->height(), row.Place.height());
    if (row.Place.width() == FollowsText) {
      EXPECT_EQ(row.Widget->width(), QFontMetrics(row.Widget->font()).horizontalAdvance(TextOf(row.Widget)));
    } else {
      EXPECT_EQ(row.Widget->width(), row.Place.width());
    }
    EXPECT_EQ(TextOf(row.Widget), row.Text);
    // Hidden at start: the five floating panels only; everything on them is ready to show.
    EXPECT_EQ(row.Widget->isHidden(), IsFloatingPanel(form, row.Widget));
    EXPECT_EQ(row.Widget->isEnabled(), row.Enabled);
    if (row.Checked) {
      const auto* button = qobject_cast<const QAbstractButton*>(row.Widget);
      ASSERT_NE(button, nullptr);
      EXPECT_EQ(button->isChecked(), *row.Checked);
    }
  }
}

TEST(MainFormLayoutTest, EveryPanelEndsInsideTheClientArea) {
  TMainForm form;
  const QRect client(0, 0, ClientWidth, ClientHeight);
  for (const QWidget* panel : {static_cast<QWidget*>(StartPanel(form)), static_cast<QWidget*>(ControlPanel(form)),
                               static_cast<QWidget*>(GraphPanel(form)), static_cast<QWidget*>(VariablesPanel(form)),
                               static_cast<QWidget*>(DisturbPanel(form)), static_cast<QWidget*>(PipePanel(form))}) {
    EXPECT_TRUE(client.contains(panel->geometry())) << panel->geometry().bottom();
    EXPECT_LE(panel->geometry().bottom(), 660);
  }
}

}  // namespace
}  // namespace vasorel

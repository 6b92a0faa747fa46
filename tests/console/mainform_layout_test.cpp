/*
 * Checks that a freshly built TMainForm has the geometry, captions, fonts, colours, initial states
 * and keyboard order that its panels are meant to have. Expected values sit in tables of rows that
 * hold pointers into a live form, and the tests walk those rows and compare them with what Qt
 * reports. Each test builds its own form, so a click or a changed radio button in one cannot reach
 * another. The last test is the one that shows the window, because it measures captions with the
 * fonts used for painting. Qt widgets need a QApplication, so one must exist before any test body
 * runs.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QLineEdit>

#include <optional>
#include <vector>

#include "console/evaluationpanel.h"
#include "console/labpanel.h"
#include "console/mainform.h"
#include "console/theme.h"

namespace vasorel {
namespace {

// Tries the three widget kinds that carry a caption, in turn, and falls back to an empty string.
// That fallback lets panels, bevels, gauges and sliders share one table with captioned controls:
// their rows expect an empty text and pass the same comparison. A null widget also ends in the
// fallback, since qobject_cast returns null for null.
QString TextOf(const QWidget* widget) {
  if (const auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
  if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text();
  if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) return edit->text();
  return QString();
}

// Width -1: the label's width follows its text.
constexpr int FollowsText = -1;

// One expected control. The pointers are borrowed from the form and own nothing, so a row is valid
// only while that form lives. Place is relative to Parent, not to the window. The defaults
// describe the common case of an enabled control with no check state to compare, so a row need
// only spell out the last two fields when it differs.
struct TControlRow {
  const char* Name;
  QWidget* Widget;
  QWidget* Parent;
  QRect Place;
  QString Text;
  bool Enabled = true;
  // Empty means the check state is not compared at all, which is different from false: a row with
  // false insists that the button is up.
  std::optional<bool> Checked = std::nullopt;
};

// Builds the expected rows for the given form. The form is taken by non-const reference because
// the rows store plain QWidget pointers, including the address of the form itself as the parent of
// the panels.
std::vector<TControlRow> ControlTable(TMainForm& f) {
  // Decodes the literals as UTF-8, so this source must stay UTF-8 encoded; otherwise accented
  // captions such as "Período:" or "[m³]" would no longer match.
  const auto S = [](const char* text) { return QString::fromUtf8(text); };
  // Used for both trailing columns, first Enabled and then Checked. For example, "on, off" is an
  // enabled button that is up, "off, off" a disabled one that is up, and a lone "off", as for
  // KiValEdit, is a disabled control whose check state is not compared.
  const bool on = true;
  const bool off = false;
  // A panel's row comes before the rows of its children, whose places count from the panel's
  // corner: StartLed at (31, 19) in StartPanel at (7, 9) is at (38, 28) in the window. Some places
  // depend on each other and must move together. The graph check boxes have no text and their
  // captions are separate labels that start where the box ends, as in 18 + 17 = 35 for Label31.
  // Bevel2 surrounds GraphPaint32 by one pixel on each side, hence 752 by 252 around 750 by 250.
  return {
      {"AboutBt", f.AboutBt, &f, {203, 26, 23, 23}, S("")},
      {"StartPanel", f.StartPanel, &f, {7, 9, 180, 55}, S("")},
      {"StartLed", f.StartLed, f.StartPanel, {31, 19, 32, 17}, S("")},
      {"StartBt", f.StartBt, f.StartPanel, {69, 17, 80, 22}, S("Activar"), on, off},
      {"ControlPanel", f.ControlPanel, &f, {7, 70, 230, 285}, S("")},
      {"Label22", f.Label22, f.ControlPanel, {3, 3, 224, 24}, S("C O N T R O L")},
      {"Label6", f.Label6, f.ControlPanel, {10, 36, 50, 13}, S("Set Point")},
      {"Label7", f.Label7, f.ControlPanel, {71, 36, 50, 13}, S("Entrada")},
      {"Label9", f.Label9, f.ControlPanel, {132, 36, 50, 13}, S("Salida")},
      {"SpValBar", f.SpValBar, f.ControlPanel, {15, 55, 40, 200}, S("")},
      {"InValBar", f.InValBar, f.ControlPanel, {76, 55, 40, 200}, S("")},
      {"OuValBar", f.OuValBar, f.ControlPanel, {137, 55, 40, 200}, S("")},
      {"SpValLabel", f.SpValLabel, f.ControlPanel, {10, 261, 50, 16}, S("")},
      {"InValLabel", f.InValLabel, f.ControlPanel, {71, 261, 50, 16}, S("")},
      {"OuValLabel", f.OuValLabel, f.ControlPanel, {132, 261, 50, 16}, S("")},
      {"ShowTuningBt", f.ShowTuningBt, f.ControlPanel, {186, 55, 35, 22}, S("Sint."), on, off},
      {"UpLed", f.UpLed, f.ControlPanel, {186, 125, 32, 17}, S("")},
      {"ZrLed", f.ZrLed, f.ControlPanel, {186, 148, 32, 17}, S("")},
      {"DwLed", f.DwLed, f.ControlPanel, {186, 171, 32, 17}, S("")},
      {"GraphPanel", f.GraphPanel, &f, {243, 9, 780, 346}, S("")},
      {"Label24", f.Label24, f.GraphPanel, {3, 3, 774, 24}, S("G R A F I C O")},
      {"SetPointCheck", f.SetPointCheck, f.GraphPanel, {18, 40, 17, 17}, S(""), on, on},
      {"Label31", f.Label31, f.GraphPanel, {35, 42, 51, 13}, S("Set Point")},
      {"InputCheck", f.InputCheck, f.GraphPanel, {99, 40, 17, 17}, S(""), on, on},
      {"Label29", f.Label29, f.GraphPanel, {116, 42, 44, 13}, S("Entrada")},
      {"OutputCheck", f.OutputCheck, f.GraphPanel, {175, 40, 17, 17}, S(""), on, on},
      {"Label15", f.Label15, f.GraphPanel, {192, 42, 34, 13}, S("Salida")},
      {"ErrorCheck", f.ErrorCheck, f.GraphPanel, {241, 40, 17, 17}, S(""), on, off},
      {"Label32", f.Label32, f.GraphPanel, {258, 42, 45, 13}, S("Error x4")},
      {"PauseBt", f.PauseBt, f.GraphPanel, {352, 38, 100, 22}, S("Pausa"), on, off},
      {"SaveBt", f.SaveBt, f.GraphPanel, {491, 38, 50, 22}, S("Guardar"), on, off},
      {"Bevel2", f.Bevel2, f.GraphPanel, {14, 72, 752, 252}, S("")},
      {"GraphPaint32", f.GraphPaint32, f.GraphPanel, {15, 73, 750, 250}, S("")},
      {"SpeedLabel", f.SpeedLabel, f.GraphPanel, {693, 326, 71, 13}, S("30 segundos")},
      {"VariablesPanel", f.VariablesPanel, &f, {203, 361, 382, 300}, S("")},
      {"Label1", f.Label1, f.VariablesPanel, {3, 3, 376, 24}, S("V A R I A B L E S")},
      {"Label14", f.Label14, f.VariablesPanel, {15, 31, 50, 13}, S("Set Point")},
      {"Label51", f.Label51, f.VariablesPanel, {15, 47, 50, 13}, S("SP")},
      {"SPTrack", f.SPTrack, f.VariablesPanel, {20, 60, 40, 220}, S("")},
      {"SpVal2Label", f.SpVal2Label, f.VariablesPanel, {15, 277, 50, 16}, S("")},
      {"Bevel1", f.Bevel1, f.VariablesPanel, {74, 31, 2, 265}, S("")},
      {"Label13", f.Label13, f.VariablesPanel, {90, 31, 50, 13}, S("Carga")},
      {"Label52", f.Label52, f.VariablesPanel, {90, 47, 50, 13}, S("V1")},
      {"ChargeTrack", f.ChargeTrack, f.VariablesPanel, {89, 60, 40, 220}, S("")},
      {"ChargeBar", f.ChargeBar, f.VariablesPanel, {127, 67, 15, 205}, S("")},
      {"ChargeLabel", f.ChargeLabel, f.VariablesPanel, {90, 277, 50, 16}, S("")},
      {"Bevel4", f.Bevel4, f.VariablesPanel, {154, 31, 2, 265}, S("")},
      {"Label16", f.Label16, f.VariablesPanel, {170, 31, 50, 13}, S("Descarga")},
      {"Label53", f.Label53, f.VariablesPanel, {170, 47, 50, 13}, S("V2")},
      {"DischargeTrack", f.DischargeTrack, f.VariablesPanel, {169, 60, 40, 220}, S("")},
      {"DischargeBar", f.DischargeBar, f.VariablesPanel, {207, 67, 15, 205}, S("")},
      {"DischargeLabel", f.DischargeLabel, f.VariablesPanel, {170, 277, 50, 16}, S("")},
      {"Bevel7", f.Bevel7, f.VariablesPanel, {235, 31, 2, 265}, S("")},
      {"Label26", f.Label26, f.VariablesPanel, {245, 31, 94, 13}, S("Caudal manipulado:")},
      {"ActChargeRadio", f.ActChargeRadio, f.VariablesPanel, {268, 52, 70, 17}, S("Carga"), on, on},
      {"ActDischargeRadio", f.ActDischargeRadio, f.VariablesPanel, {268, 75, 70, 17}, S("Descarga"), on, off},
      {"PlantBt", f.PlantBt, f.VariablesPanel, {253, 98, 100, 22}, S("Definición planta"), on, off},
      {"AutoBt", f.AutoBt, f.VariablesPanel, {253, 137, 70, 40}, S("ACTIVAR\nCONTROL"), on, off},
      {"AutoLed", f.AutoLed, f.VariablesPanel, {329, 137, 24, 40}, S("")},
      {"PeriodBt", f.PeriodBt, f.VariablesPanel, {253, 195, 100, 22}, S("Medición período"), on, off},
      {"ResetBt", f.ResetBt, f.VariablesPanel, {253, 223, 100, 22}, S("Reinicio PID"), on, off},
      {"Label23", f.Label23, f.VariablesPanel, {253, 260, 56, 13}, S("Frecuencia:")},
      {"FrecUpdateLabel", f.FrecUpdateLabel, f.VariablesPanel, {315, 260, FollowsText, 13}, S("")},
      {"Label21", f.Label21, f.VariablesPanel, {249, 279, 60, 13}, S("Tiempo lazo:")},
      {"ProcTimeLabel", f.ProcTimeLabel, f.VariablesPanel, {315, 279, FollowsText, 13}, S("")},
      {"DisturbPanel", f.DisturbPanel, &f, {7, 361, 190, 300}, S("")},
      {"Label38", f.Label38, f.DisturbPanel, {3, 3, 184, 24}, S("P E R T U R B A C I O N E S")},
      {"Label4", f.Label4, f.DisturbPanel, {10, 31, 50, 13}, S("Ruido")},
      {"Label43", f.Label43, f.DisturbPanel, {10, 47, 50, 13}, S("N")},
      {"DisturbNoiseTrack", f.DisturbNoiseTrack, f.DisturbPanel, {15, 60, 40, 220}, S("")},
      {"DisturbNoiseLabel", f.DisturbNoiseLabel, f.DisturbPanel, {10, 277, 50, 16}, S("")},
      {"Bevel9", f.Bevel9, f.DisturbPanel, {64, 31, 2, 265}, S("")},
      {"Label41", f.Label41, f.DisturbPanel, {70, 31, 50, 13}, S("Carga")},
      {"Label49", f.Label49, f.DisturbPanel, {70, 47, 50, 13}, S("V3")},
      {"DisturbChargeTrack", f.DisturbChargeTrack, f.DisturbPanel, {75, 60, 40, 220}, S("")},
      {"DisturbChargeLabel", f.DisturbChargeLabel, f.DisturbPanel, {70, 277, 50, 16}, S("")},
      {"Bevel3", f.Bevel3, f.DisturbPanel, {124, 31, 2, 265}, S("")},
      {"Label48", f.Label48, f.DisturbPanel, {130, 31, 50, 13}, S("Descarga")},
      {"Label50", f.Label50, f.DisturbPanel, {130, 47, 50, 13}, S("V4")},
      {"DisturbDischargeTrack", f.DisturbDischargeTrack, f.DisturbPanel, {135, 60, 40, 220}, S("")},
      {"DisturbDischargeLabel", f.DisturbDischargeLabel, f.DisturbPanel, {130, 277, 50, 16}, S("")},
      {"PipePanel", f.PipePanel, &f, {591, 361, 432, 300}, S("")},
      {"Label39", f.Label39, f.PipePanel, {3, 3, 426, 24}, S("D I A G R A M A   P & I D")},
      {"PipePaint32", f.PipePaint32, f.PipePanel, {6, 33, 420, 260}, S("")},

      {"PeriodPanel", f.PeriodPanel, &f, {190, 267, 113, 40}, S("")},
      {"PeriodLabel", f.PeriodLabel, f.PeriodPanel, {6, 6, FollowsText, 13}, S("Período:")},
      {"FreqLabel", f.FreqLabel, f.PeriodPanel, {6, 21, FollowsText, 13}, S("Frecuencia:")},
      {"TuningPanel", f.TuningPanel, &f, {231, 122, 190, 224}, S("")},
      {"Label25", f.Label25, f.TuningPanel, {3, 3, 184, 24}, S("S I N T O N I Z A C I O N")},
      {"Label3", f.Label3, f.TuningPanel, {28, 41, 21, 19}, S("Kp")},
      {"KpValEdit", f.KpValEdit, f.TuningPanel, {66, 40, 60, 21}, S(""), on},
      {"ZnShowBt", f.ZnShowBt, f.TuningPanel, {157, 36, 23, 22}, S("SL"), on, off},
      {"Label8", f.Label8, f.TuningPanel, {28, 68, 16, 19}, S("Ki")},
      {"KiValEdit", f.KiValEdit, f.TuningPanel, {66, 67, 60, 21}, S(""), off},
      {"AutoKCheck", f.AutoKCheck, f.TuningPanel, {132, 83, 45, 17}, S("Auto"), on, on},
      {"Label11", f.Label11, f.TuningPanel, {28, 95, 21, 19}, S("Kd")},
      {"KdValEdit", f.KdValEdit, f.TuningPanel, {66, 94, 60, 21}, S(""), off},
      {"Label2", f.Label2, f.TuningPanel, {28, 122, 18, 19}, S("TI")},
      {"TIValEdit", f.TIValEdit, f.TuningPanel, {66, 121, 60, 21}, S(""), on},
      {"Label10", f.Label10, f.TuningPanel, {136, 124, 21, 13}, S("[ms]")},
      {"Label5", f.Label5, f.TuningPanel, {28, 149, 23, 19}, S("TD")},
      {"TDValEdit", f.TDValEdit, f.TuningPanel, {66, 148, 60, 21}, S(""), on},
      {"Label12", f.Label12, f.TuningPanel, {136, 151, 21, 13}, S("[ms]")},
      {"SetTuningBt", f.SetTuningBt, f.TuningPanel, {55, 185, 80, 22}, S("Aplicar"), off, off},
      {"ZnPanel", f.ZnPanel, &f, {365, 250, 300, 170}, S("")},
      {"ZnLabel", f.ZnLabel, f.ZnPanel, {10, 8, 219, 13}, S("Método de Sensibilidad Límite (Ziegler-Nichols)")},
      {"ZnCloseBt", f.ZnCloseBt, f.ZnPanel, {275, 2, 23, 22}, S("")},
      {"Bevel6", f.Bevel6, f.ZnPanel, {1, 27, 298, 2}, S("")},
      {"ZnPRadio", f.ZnPRadio, f.ZnPanel, {84, 40, 40, 17}, S("P"), on, off},
      {"ZnPiRadio", f.ZnPiRadio, f.ZnPanel, {130, 40, 40, 17}, S("PI"), on, off},
      {"ZnPidRadio", f.ZnPidRadio, f.ZnPanel, {176, 40, 40, 17}, S("PID"), on, on},
      {"Label33", f.Label33, f.ZnPanel, {29, 76, 21, 19}, S("Ku")},
      {"ZnKuEdit", f.ZnKuEdit, f.ZnPanel, {56, 75, 60, 21}, S("")},
      {"Label34", f.Label34, f.ZnPanel, {29, 102, 21, 19}, S("Pu")},
      {"ZnPuEdit", f.ZnPuEdit, f.ZnPanel, {56, 101, 60, 21}, S("")},
      {"Label35", f.Label35, f.ZnPanel, {122, 104, 21, 13}, S("[ms]")},
      {"Label37", f.Label37, f.ZnPanel, {190, 73, 23, 13}, S("Kp =")},
      {"ZnKpLabel", f.ZnKpLabel, f.ZnPanel, {219, 73, FollowsText, 13}, S("")},
      {"Label40", f.Label40, f.ZnPanel, {192, 92, 21, 13}, S("TI =")},
      {"ZnTiLabel", f.ZnTiLabel, f.ZnPanel, {219, 92, FollowsText, 13}, S("")},
      {"Label42", f.Label42, f.ZnPanel, {189, 111, 24, 13}, S("TD =")},
      {"ZnTdLabel", f.ZnTdLabel, f.ZnPanel, {219, 111, FollowsText, 13}, S("")},
      {"ZnCalculateBt", f.ZnCalculateBt, f.ZnPanel, {110, 138, 80, 22}, S("Calcular"), on, off},
      {"ZnUseCheck", f.ZnUseCheck, f.ZnPanel, {196, 141, 60, 17}, S("Utilizar"), on, off},
      {"TkPanel", f.TkPanel, &f, {355, 160, 320, 350}, S("")},
      {"Label19", f.Label19, f.TkPanel, {3, 3, 314, 24}, S("D E F I N I C I O N   D E   L A   P L A N T A")},
      {"TkCloseBt", f.TkCloseBt, f.TkPanel, {296, 4, 23, 22}, S("")},
      {"Label30", f.Label30, f.TkPanel, {10, 33, 40, 13}, S("Tanque:")},
      {"Label20", f.Label20, f.TkPanel, {87, 59, 55, 16}, S("Volumen")},
      {"TkVolumeEdit", f.TkVolumeEdit, f.TkPanel, {148, 58, 60, 21}, S("")},
      {"Label45", f.Label45, f.TkPanel, {214, 61, 21, 13}, S("[m³]")},
      {"Label27", f.Label27, f.TkPanel, {83, 85, 59, 16}, S("Diámetro")},
      {"TkDiameterEdit", f.TkDiameterEdit, f.TkPanel, {148, 84, 60, 21}, S("")},
      {"Label44", f.Label44, f.TkPanel, {214, 87, 16, 13}, S("[m]")},
      {"Label47", f.Label47, f.TkPanel, {65, 112, 77, 16}, S("Caudal máx.")},
      {"TkFlowEdit", f.TkFlowEdit, f.TkPanel, {148, 111, 60, 21}, S("")},
      {"Label46", f.Label46, f.TkPanel, {214, 114, 30, 13}, S("[m³/s]")},
      {"Label55", f.Label55, f.TkPanel, {35, 139, 107, 16}, S("Caudal descarga")},
      {"TkConstantDischRadio", f.TkConstantDischRadio, f.TkPanel, {148, 140, 72, 17}, S("Constante"), on, off},
      {"TkGravityDischRadio", f.TkGravityDischRadio, f.TkPanel, {226, 140, 70, 17}, S("Gravedad"), on, off},
      {"Label28", f.Label28, f.TkPanel, {21, 176, 40, 13}, S("Altura =")},
      {"TkHeightLabel", f.TkHeightLabel, f.TkPanel, {67, 176, FollowsText, 13}, S("")},
      {"Label54", f.Label54, f.TkPanel, {135, 176, 106, 13}, S("Area tubo descarga =")},
      {"TkPipeAreaLabel", f.TkPipeAreaLabel, f.TkPanel, {247, 176, FollowsText, 13}, S("")},
      {"Bevel8", f.Bevel8, f.TkPanel, {1, 207, 318, 2}, S("")},
      {"Label56", f.Label56, f.TkPanel, {10, 215, 189, 13}, S("Válvulas (Velocidad de acción 0-100%):")},
      {"Label57", f.Label57, f.TkPanel, {46, 245, 17, 16}, S("V1")},
      {"V1SpeedEdit", f.V1SpeedEdit, f.TkPanel, {69, 244, 60, 21}, S("")},
      {"Label58", f.Label58, f.TkPanel, {135, 247, 14, 13}, S("[S]")},
      {"Label60", f.Label60, f.TkPanel, {171, 246, 17, 16}, S("V2")},
      {"V2SpeedEdit", f.V2SpeedEdit, f.TkPanel, {194, 245, 60, 21}, S("")},
      {"Label59", f.Label59, f.TkPanel, {260, 248, 14, 13}, S("[S]")},
      {"Label61", f.Label61, f.TkPanel, {92, 278, 50, 16}, S("V3 y V4")},
      {"V34SpeedEdit", f.V34SpeedEdit, f.TkPanel, {148, 277, 60, 21}, S("")},
      {"Label62", f.Label62, f.TkPanel, {214, 280, 14, 13}, S("[S]")},
      {"Bevel10", f.Bevel10, f.TkPanel, {1, 313, 318, 2}, S("")},
      {"TkApplyBt", f.TkApplyBt, f.TkPanel, {232, 321, 80, 22}, S("Aplicar"), on, off},
      {"AboutPanel", f.AboutPanel, &f, {325, 210, 380, 250}, S("")},
      {"AboutCloseBt", f.AboutCloseBt, f.AboutPanel, {355, 2, 23, 22}, S("")},
      {"Bevel5", f.Bevel5, f.AboutPanel, {27, 21, 326, 126}, S("")},
      {"LogoImage", f.LogoImage, f.AboutPanel, {39, 31, 300, 107}, S("")},
      {"Label17", f.Label17, f.AboutPanel, {27, 160, 326, 19}, S("Departamento de Ingeniería de Control")},
      {"Label18", f.Label18, f.AboutPanel, {27, 185, 326, 19}, S("Facultad de Ciencias Aplicadas")},
      {"Label36", f.Label36, f.AboutPanel, {27, 210, 326, 19}, S("Universidad Tecnológica de Vasorel")},
  };
}

// Compares pointers only, so a control lying on a floating panel gives false. The set covers the
// floating panels that have a row in ControlTable; a new one added there must be added here too,
// or the hidden check will expect it to be visible.
bool IsFloatingPanel(const TMainForm& f, const QWidget* widget) {
  return widget == f.PeriodPanel || widget == f.TuningPanel || widget == f.ZnPanel || widget == f.TkPanel ||
         widget == f.AboutPanel;
}

TEST(MainFormLayoutTest, EveryControlStandsWhereItBelongsWithItsTextAndStateBeforeTheFirstShowing) {
  // The form is deliberately not shown. That is why the hidden state is read with isHidden:
  // isVisible would be false for every control here, while isHidden is true only for a widget that
  // is itself hidden, not for one whose parent is.
  TMainForm form;
  for (const TControlRow& row : ControlTable(form)) {
    // Adds the row's name to each failure message inside the loop, which otherwise would not say
    // which control is wrong.
    SCOPED_TRACE(row.Name);
    // An assertion, not an expectation, because the lines below dereference the pointer. It ends
    // the whole test, so the rows after a null control are not examined.
    ASSERT_NE(row.Widget, nullptr);
    EXPECT_EQ(row.Widget->parentWidget(), row.Parent);
    // pos() is measured from the parent's corner, so this comparison means what the table says
    // only if the parent checked just above is the right one.
    EXPECT_EQ(row.Widget->pos(), row.Place.topLeft());
    EXPECT_EQ(row.Widget->height(), row.Place.height());
    // QRect keeps a width of -1 as given: for x = 315 the right edge is stored as 313, and width()
    // returns 313 - 315 + 1 = -1. The marker therefore survives the trip through Place.
    if (row.Place.width() == FollowsText) {
      // Measured with the label's own font, since the result depends on it. A label that starts
      // without text, such as FrecUpdateLabel, must therefore have width 0.
      EXPECT_EQ(row.Widget->width(), QFontMetrics(row.Widget->font()).horizontalAdvance(TextOf(row.Widget)));
    } else {
      EXPECT_EQ(row.Widget->width(), row.Place.width());
    }
    EXPECT_EQ(TextOf(row.Widget), row.Text);
    // Hidden at start: the five floating panels only; everything on them is ready to show.
    EXPECT_EQ(row.Widget->isHidden(), IsFloatingPanel(form, row.Widget));
    // isEnabled is also false when an ancestor is disabled, so a disabled panel would fail the
    // rows of its enabled children as well.
    EXPECT_EQ(row.Widget->isEnabled(), row.Enabled);
    // Tests whether a value is present, not whether it is true, so rows that expect false are
    // compared too.
    if (row.Checked) {
      // Push buttons, check boxes and radio buttons all derive from QAbstractButton, so one cast
      // serves them. A row that gives a check state to any other kind of widget stops the test at
      // the assertion below.
      const auto* button = qobject_cast<const QAbstractButton*>(row.Widget);
      ASSERT_NE(button, nullptr);
      EXPECT_EQ(button->isChecked(), *row.Checked);
    }
  }
}

TEST(MainFormLayoutTest, EveryPanelEndsInsideTheClientArea) {
  TMainForm form;
  const QRect client(0, 0, ClientWidth, ClientHeight);
  // The casts give the braced list a single element type, which the loop needs because the members
  // may be declared with different panel classes. Only the fixed panels are listed.
  for (const QWidget* panel : {static_cast<QWidget*>(form.StartPanel), static_cast<QWidget*>(form.ControlPanel),
                               static_cast<QWidget*>(form.GraphPanel), static_cast<QWidget*>(form.VariablesPanel),
                               static_cast<QWidget*>(form.DisturbPanel), static_cast<QWidget*>(form.PipePanel)}) {
    // Both rectangles are in the form's coordinates because these panels are direct children of
    // the form. contains() accepts a panel that touches the edge of the client area.
    EXPECT_TRUE(client.contains(panel->geometry())) << panel->geometry().bottom();
    // QRect::bottom() is the last row inside the rectangle, top + height - 1. The lower panels
    // start at 361 and are 300 high, so they end at 361 + 300 - 1 = 660, the largest value allowed
    // here.
    EXPECT_LE(panel->geometry().bottom(), 660);
  }
}

// Expected look of one label. Label is a plain QLabel pointer so that any label class can be
// listed; the test finds out by a cast whether it can have a colour of its own.
struct TLookRow {
  const char* Name;
  QLabel* Label;
  Qt::Alignment Align;
  int PixelSize;
  bool Bold;
  // Empty means that the label must not have its own colour and so takes it from the theme.
  std::optional<QRgb> OwnColor;
};

// Lists the labels whose look is compared; a label gets these checks only by having a row here.
// Captions that belong to the same quantity share a colour, so Label6, Label31 and Label14, all
// reading "Set Point", expect 0x0000FF.
std::vector<TLookRow> LookTable(TMainForm& f) {
  // The vertical flag is part of each value because the test compares the whole alignment. A label
  // left at Qt's default, which is vertically centred, would fail a row that expects the top.
  const Qt::Alignment left = Qt::AlignLeft | Qt::AlignTop;
  const Qt::Alignment centre = Qt::AlignHCenter | Qt::AlignTop;
  const Qt::Alignment right = Qt::AlignRight | Qt::AlignTop;
  // Centred in both directions, unlike centre above, which keeps the text at the top of its box.
  // The title strips use this one.
  const Qt::Alignment middle = Qt::AlignCenter;
  const std::optional<QRgb> theme;
  return {
      {"Label22", f.Label22, middle, 13, true, theme},
      {"Label24", f.Label24, middle, 13, true, theme},
      {"Label1", f.Label1, middle, 13, true, theme},
      {"Label38", f.Label38, middle, 13, true, theme},
      {"Label39", f.Label39, middle, 13, true, theme},
      {"Label25", f.Label25, middle, 13, true, theme},
      {"Label19", f.Label19, middle, 13, true, theme},
      {"Label6", f.Label6, centre, 11, false, 0x0000FF},
      {"Label7", f.Label7, centre, 11, false, 0x008000},
      {"Label9", f.Label9, centre, 11, false, 0xFF0000},
      {"SpValLabel", f.SpValLabel, centre, 13, false, theme},
      {"InValLabel", f.InValLabel, centre, 13, false, theme},
      {"OuValLabel", f.OuValLabel, centre, 13, false, theme},
      {"Label31", f.Label31, left, 11, true, 0x0000FF},
      {"Label29", f.Label29, left, 11, true, 0x008000},
      {"Label15", f.Label15, left, 11, true, 0xFF0000},
      {"Label32", f.Label32, left, 11, true, 0x808080},
      {"SpeedLabel", f.SpeedLabel, right, 11, true, 0x808080},
      {"Label14", f.Label14, centre, 11, false, 0x0000FF},
      {"Label51", f.Label51, centre, 11, true, 0x0000FF},
      {"SpVal2Label", f.SpVal2Label, centre, 13, false, theme},
      {"Label13", f.Label13, centre, 11, false, 0xCA6500},
      {"Label52", f.Label52, centre, 11, true, 0xCA6500},
      {"ChargeLabel", f.ChargeLabel, centre, 13, false, theme},
      {"Label16", f.Label16, centre, 11, false, 0xCA6500},
      {"Label53", f.Label53, centre, 11, true, 0xCA6500},
      {"DischargeLabel", f.DischargeLabel, centre, 13, false, theme},
      {"Label26", f.Label26, left, 11, false, theme},
      {"Label23", f.Label23, right, 11, false, 0x808080},
      {"FrecUpdateLabel", f.FrecUpdateLabel, left, 11, false, 0x808080},
      {"Label21", f.Label21, right, 11, false, 0x808080},
      {"ProcTimeLabel", f.ProcTimeLabel, left, 11, false, 0x808080},
      {"Label4", f.Label4, centre, 11, false, 0x804000},
      {"Label43", f.Label43, centre, 11, true, 0x804000},
      {"DisturbNoiseLabel", f.DisturbNoiseLabel, centre, 13, false, theme},
      {"Label41", f.Label41, centre, 11, false, 0x804000},
      {"Label49", f.Label49, centre, 11, true, 0x804000},
      {"DisturbChargeLabel", f.DisturbChargeLabel, centre, 13, false, theme},
      {"Label48", f.Label48, centre, 11, false, 0x804000},
      {"Label50", f.Label50, centre, 11, true, 0x804000},
      {"DisturbDischargeLabel", f.DisturbDischargeLabel, centre, 13, false, theme},
      {"PeriodLabel", f.PeriodLabel, left, 11, false, theme},
      {"FreqLabel", f.FreqLabel, left, 11, false, theme},
      {"Label3", f.Label3, left, 16, true, theme},
      {"Label8", f.Label8, left, 16, true, theme},
      {"Label11", f.Label11, left, 16, true, theme},
      {"Label2", f.Label2, left, 16, true, theme},
      {"Label5", f.Label5, left, 16, true, theme},
      {"Label10", f.Label10, left, 11, false, theme},
      {"ZnLabel", f.ZnLabel, left, 11, false, theme},
      {"Label33", f.Label33, left, 16, true, theme},
      {"Label34", f.Label34, left, 16, true, theme},
      {"Label37", f.Label37, right, 11, false, theme},
      {"Label40", f.Label40, right, 11, false, theme},
      {"Label42", f.Label42, right, 11, false, theme},
      {"Label30", f.Label30, left, 11, false, theme},
      {"Label20", f.Label20, right, 13, true, theme},
      {"Label27", f.Label27, right, 13, true, theme},
      {"Label47", f.Label47, right, 13, true, theme},
      {"Label55", f.Label55, right, 13, true, theme},
      {"Label28", f.Label28, right, 11, false, theme},
      {"Label54", f.Label54, right, 11, false, theme},
      {"Label56", f.Label56, left, 11, false, theme},
      {"Label57", f.Label57, right, 13, true, theme},
      {"Label60", f.Label60, right, 13, true, theme},
      {"Label61", f.Label61, right, 13, true, theme},
      {"Label17", f.Label17, centre, 16, false, 0x004080},
      {"Label18", f.Label18, centre, 16, false, 0x004080},
      {"Label36", f.Label36, centre, 16, false, 0x004080},
  };
}

TEST(MainFormLayoutTest, CaptionsHaveTheirAlignmentFontAndOwnColour) {
  TMainForm form;
  // The form's font comes first because children inherit from it: a wrong family or size here
  // would explain many of the row failures that follow.
  EXPECT_EQ(form.font().family(), ConsoleFontFamily());
  EXPECT_EQ(form.font().pixelSize(), 11);
  EXPECT_FALSE(form.font().bold());
  for (const TLookRow& row : LookTable(form)) {
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(row.Label->alignment(), row.Align);
    EXPECT_EQ(row.Label->font().family(), ConsoleFontFamily());
    EXPECT_EQ(row.Label->font().pixelSize(), row.PixelSize);
    EXPECT_EQ(row.Label->font().bold(), row.Bold);
    // Qt's default text format guesses whether a string is rich text. Fixing it to plain text
    // guarantees that a caption is drawn character by character, even if it happens to look like
    // markup.
    EXPECT_EQ(row.Label->textFormat(), Qt::PlainText);
    // Gives null for a label that is not a TLabel. Such a label passes if its row expects the
    // theme's colour, and stops the test if its row expects a colour of its own.
    const auto* own = dynamic_cast<const TLabel*>(row.Label);
    if (row.OwnColor) {
      ASSERT_NE(own, nullptr);
      EXPECT_TRUE(own->HasOwnColor());
      // The table writes colours without an alpha byte. Building a QColor from a QRgb ignores
      // alpha and makes the colour opaque, so 0x0000FF compares as solid blue.
      EXPECT_EQ(own->OwnColor(), QColor(*row.OwnColor));
    } else if (own) {
      EXPECT_FALSE(own->HasOwnColor());
    }
  }
}

// Compares the strip's Color(), which is separate from the text colour: the same labels are
// expected in LookTable to have no text colour of their own.
TEST(MainFormLayoutTest, TitleStripsHaveTheirOwnColours) {
  TMainForm form;
  const struct {
    TTitleStrip* Strip;
    QRgb Color;
  } strips[] = {{form.Label22, 0xA6D5ED}, {form.Label24, 0xDBEDA5}, {form.Label1, 0xA6EDAC}, {form.Label38, 0xB3A6EE},
                {form.Label39, 0xA6ECE6}, {form.Label25, 0xEDC4A6}, {form.Label19, 0xA6D5ED}};
  for (const auto& s : strips) {
    // The title itself serves as the trace, so a failure names the panel by its visible heading.
    SCOPED_TRACE(s.Strip->text().toStdString());
    EXPECT_EQ(s.Strip->Color(), QColor(s.Color));
  }
}

TEST(MainFormLayoutTest, PushButtonsNeverTakeTheFocusAndTheTogglesStayDown) {
  TMainForm form;
  // Toggle tells a button that stays pressed from one that springs back. It is compared with
  // isCheckable, so the flag must be right in both directions.
  const struct {
    TSpeedButton* Button;
    bool Toggle;
  } buttons[] = {{form.StartBt, false},     {form.ShowTuningBt, false},  {form.PauseBt, true},
                 {form.SaveBt, true},       {form.PlantBt, false},       {form.AutoBt, true},
                 {form.PeriodBt, false},    {form.ResetBt, false},       {form.ZnShowBt, false},
                 {form.SetTuningBt, false}, {form.ZnCalculateBt, false}, {form.TkApplyBt, false}};
  for (const auto& b : buttons) {
    SCOPED_TRACE(b.Button->text().toStdString());
    // Without focus, a click on a button leaves the keyboard focus where it was, for example in
    // the edit being filled in. It also keeps these buttons out of the tab order that NextTabStop
    // follows.
    EXPECT_EQ(b.Button->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(b.Button->isCheckable(), b.Toggle);
    EXPECT_FALSE(b.Button->Down());
    EXPECT_EQ(b.Button->Tag, 0);
  }
  EXPECT_TRUE(form.AutoBt->font().bold());
  // Each toggle is on its own: pressing one leaves the others up.
  form.PauseBt->click();
  // click() acts only on an enabled button, and PauseBt is enabled at the start according to
  // ControlTable.
  EXPECT_TRUE(form.PauseBt->Down());
  EXPECT_FALSE(form.SaveBt->Down());
  EXPECT_FALSE(form.AutoBt->Down());
  // The second click matters as much as the first: in an exclusive group Qt does not let a click
  // release the checked button, so coming up again shows that the toggle is not in one.
  form.PauseBt->click();
  EXPECT_FALSE(form.PauseBt->Down());
}

TEST(MainFormLayoutTest, FlatImageButtonsShowTheirPictureHintAndHandCursor) {
  TMainForm form;
  const struct {
    TImageButton* Button;
    const char* Hint;
  } buttons[] = {{form.AboutBt, "Acerca de..."},
                 {form.ZnCloseBt, "Cerrar"},
                 {form.TkCloseBt, "Cerrar"},
                 {form.AboutCloseBt, "Cerrar"}};
  // These buttons have an empty caption in ControlTable, so the icon and the hint are all that
  // tells the user what they do.
  for (const auto& b : buttons) {
    SCOPED_TRACE(b.Hint);
    EXPECT_EQ(b.Button->toolTip(), QString::fromUtf8(b.Hint));
    // Auto-raise draws the button flat until the mouse is over it.
    EXPECT_TRUE(b.Button->autoRaise());
    EXPECT_EQ(b.Button->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(b.Button->iconSize(), QSize(16, 16));
    EXPECT_FALSE(b.Button->icon().isNull());
  }
}

TEST(MainFormLayoutTest, SlidersRunFromZeroAtTheTopToTwoHundredAndStartAtTheBottom) {
  TMainForm form;
  for (TTrackBar* bar : {form.SPTrack, form.ChargeTrack, form.DischargeTrack, form.DisturbNoiseTrack,
                         form.DisturbChargeTrack, form.DisturbDischargeTrack}) {
    EXPECT_EQ(bar->orientation(), Qt::Vertical);
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 200);
    // The top of the range is also the starting value, and with the inverted appearance below that
    // places the handle at the bottom.
    EXPECT_EQ(bar->value(), 200);
    // A vertical QSlider normally has its minimum at the bottom. Inverting it puts 0 at the top
    // and 200 at the bottom, so moving the handle up lowers the value. Code that reads these
    // sliders has to allow for that.
    EXPECT_TRUE(bar->invertedAppearance());
    EXPECT_EQ(bar->tickPosition(), QSlider::TicksBothSides);
    // One mark every 10 over a range of 200 gives 20 intervals.
    EXPECT_EQ(bar->tickInterval(), 10);
  }
}

TEST(MainFormLayoutTest, EditsAreRightAlignedAndBoxesShowTheHandCursor) {
  TMainForm form;
  for (QLineEdit* edit : {form.KpValEdit, form.KiValEdit, form.KdValEdit, form.TIValEdit, form.TDValEdit, form.ZnKuEdit,
                          form.ZnPuEdit, form.TkVolumeEdit, form.TkDiameterEdit, form.TkFlowEdit, form.V1SpeedEdit,
                          form.V2SpeedEdit, form.V34SpeedEdit}) {
    // The mask drops the vertical bits. QLineEdit is vertically centred by default, so comparing
    // the whole alignment with AlignRight alone would fail.
    EXPECT_EQ(edit->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
  }
  // The element type is written out because the list mixes check boxes and radio buttons, from
  // which the compiler cannot deduce one common pointer type.
  for (QAbstractButton* box : std::initializer_list<QAbstractButton*>{
           form.SetPointCheck, form.InputCheck, form.OutputCheck, form.ErrorCheck, form.ActChargeRadio,
           form.ActDischargeRadio, form.AutoKCheck, form.ZnPRadio, form.ZnPiRadio, form.ZnPidRadio, form.ZnUseCheck,
           form.TkConstantDischRadio, form.TkGravityDischRadio}) {
    EXPECT_EQ(box->cursor().shape(), Qt::PointingHandCursor);
  }
  EXPECT_EQ(form.SpeedLabel->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_EQ(form.PeriodLabel->toolTip(), QString::fromUtf8("Período de la señal de error [ms]"));
}

TEST(MainFormLayoutTest, RadioButtonsAreExclusiveWithinTheirOwnPanel) {
  TMainForm form;
  // ActChargeRadio starts checked, so this has to release it. Qt makes radio buttons exclusive
  // among those with the same parent, which is why each group needs its own panel.
  form.ActDischargeRadio->setChecked(true);
  EXPECT_FALSE(form.ActChargeRadio->isChecked());
  form.TkGravityDischRadio->setChecked(true);
  // The choice made on VariablesPanel must survive a choice made on TkPanel. If the two groups
  // shared a parent, the line above would have cleared it.
  EXPECT_TRUE(form.ActDischargeRadio->isChecked());
  EXPECT_FALSE(form.TkConstantDischRadio->isChecked());
  // ZnPidRadio is the one checked at the start. After it is released, the last line confirms that
  // the choice on TkPanel was left alone.
  form.ZnPRadio->setChecked(true);
  EXPECT_FALSE(form.ZnPidRadio->isChecked());
  EXPECT_TRUE(form.TkGravityDischRadio->isChecked());
}

TEST(MainFormLayoutTest, LampsAndGaugesHaveTheirOwnSettings) {
  TMainForm form;
  const struct {
    TLedLamp* Led;
    // The lamp is drawn smaller than its widget by two pixels each way: StartLed is 32 by 17 in
    // ControlTable with a lamp of 30 by 15, and AutoLed is 24 by 40 with a lamp of 22 by 38.
    // Resizing one means changing the other.
    QSize Lamp;
    QRgb Color;
  } leds[] = {{form.StartLed, {30, 15}, 0x00FFFF},
              {form.UpLed, {30, 15}, 0xFFFF00},
              {form.ZrLed, {30, 15}, 0x00FF00},
              {form.DwLed, {30, 15}, 0xFFFF00},
              {form.AutoLed, {22, 38}, 0xFF3328}};
  for (const auto& l : leds) {
    EXPECT_EQ(l.Led->LampSize(), l.Lamp);
    EXPECT_EQ(l.Led->LampColor(), QColor(l.Color));
    // The colour is set while the lamp is still off, so LampColor() and LedOn() are checked
    // separately.
    EXPECT_FALSE(l.Led->LedOn());
    EXPECT_EQ(l.Led->Tag, 0);
  }
  const struct {
    TCylinderGauge* Gauge;
    QRgb Fill;
    QRgb Line;
    // Empty for a gauge that has no background of its own and must blend with the panel behind it.
    std::optional<QRgb> Background;
    QRgb Border;
    bool Shaded;
  } gauges[] = {{form.SpValBar, 0x3394FF, 0x0000FF, std::nullopt, 0x000000, true},
                {form.InValBar, 0x79FF40, 0x006F00, std::nullopt, 0x000000, true},
                {form.OuValBar, 0xFF3E43, 0x800000, std::nullopt, 0x000000, true},
                {form.ChargeBar, 0xFCC674, 0x000000, 0xFFFFFF, 0x808080, false},
                {form.DischargeBar, 0xFCC674, 0x000000, 0xFFFFFF, 0x808080, false}};
  for (const auto& g : gauges) {
    // The colours are compared one by one, so a failure names the part of the gauge that is wrong.
    const TCylinderGauge::TColors& colors = g.Gauge->Colors();
    EXPECT_EQ(colors.Fill, QColor(g.Fill));
    EXPECT_EQ(colors.FillLine, QColor(g.Line));
    // No background of its own: the button face of the theme.
    EXPECT_EQ(g.Gauge->BackgroundColor(),
              g.Background ? QColor(*g.Background) : g.Gauge->palette().color(QPalette::Button));
    EXPECT_EQ(colors.BackgroundBorder, QColor(g.Border));
    EXPECT_EQ(colors.Shaded, g.Shaded);
    EXPECT_EQ(g.Gauge->Position(), 0);
  }
}

// Finds the widget that follows in tab order by walking Qt's focus chain, which is a ring. Coming
// back to the starting widget ends the walk, so a lone tab stop returns itself and the loop cannot
// run forever. The mask accepts StrongFocus, which contains the tab bit, but not ClickFocus alone.
// Whether a widget is enabled or visible is not considered, so the order can be checked on hidden
// panels and includes disabled edits such as KiValEdit, which a real Tab key would skip.
QWidget* NextTabStop(QWidget* widget) {
  QWidget* next = widget->nextInFocusChain();
  while (next != widget && !(next->focusPolicy() & Qt::TabFocus)) next = next->nextInFocusChain();
  return next;
}

TEST(MainFormLayoutTest, KeyboardOrderOfTheFloatingPanelsFollowsTheirFields) {
  TMainForm form;
  // One list per floating panel, in the order the user should step through. The push buttons are
  // left out because they take no focus, so ZnCalculateBt does not come between ZnPuEdit and
  // ZnUseCheck.
  const std::vector<std::vector<QWidget*>> chains = {
      {form.KpValEdit, form.KiValEdit, form.KdValEdit, form.AutoKCheck, form.TIValEdit, form.TDValEdit},
      {form.ZnPRadio, form.ZnPiRadio, form.ZnPidRadio, form.ZnKuEdit, form.ZnPuEdit, form.ZnUseCheck},
      {form.TkVolumeEdit, form.TkDiameterEdit, form.TkFlowEdit, form.TkConstantDischRadio, form.TkGravityDischRadio,
       form.V1SpeedEdit, form.V2SpeedEdit, form.V34SpeedEdit}};
  for (const auto& chain : chains) {
    // Compares neighbours only: a chain of six fields gives five pairs, and what follows the last
    // field is not checked. Writing the bound as i + 1 avoids subtracting from an unsigned size.
    // The printed index tells which pair broke.
    for (std::size_t i = 0; i + 1 < chain.size(); ++i) EXPECT_EQ(NextTabStop(chain[i]), chain[i + 1]) << i;
  }
}

// Every caption's text fits its box with the font it is drawn with once the window shows, so no
// letter is cut at either side (the bold face resolves only when the window first paints).
TEST(CaptionFitTest, EveryCaptionOfTheShownWindowFitsItsBox) {
  TMainForm form;
  // Showing the window and then handling the pending events lets Qt polish the widgets and lay
  // them out before anything is measured.
  form.show();
  QApplication::processEvents();
  // Wider than IsFloatingPanel: EvaluationPanel and LabPanel have no rows in ControlTable but
  // carry captions that have to fit as well.
  const std::vector<QWidget*> floating = {form.PeriodPanel, form.TuningPanel,     form.ZnPanel, form.TkPanel,
                                          form.AboutPanel,  form.EvaluationPanel, form.LabPanel};
  // Counts the labels actually measured, so that the test cannot pass by skipping everything.
  int checked = 0;
  // The fixed panels first, then each floating panel alone on top, painted as on screen.
  for (QWidget* shown : std::vector<QWidget*>{nullptr, floating[0], floating[1], floating[2], floating[3], floating[4],
                                              floating[5], floating[6]}) {
    // In the first round shown is null and equals no panel, so all floating panels are hidden. In
    // each later round exactly one is visible.
    for (QWidget* panel : floating) panel->setVisible(panel == shown);
    // The returned picture is dropped; the call is made for its side effect. It paints the form
    // and its visible children, which settles the fonts that the measurements below rely on.
    form.grab();
    // The first round searches the whole form, and the search is recursive, so it also finds the
    // labels on the hidden floating panels. The visibility test below leaves those for their own
    // round.
    for (TLabel* label : (shown ? shown : &form)->findChildren<TLabel*>()) {
      // Skips labels that cannot be cut off in this way: hidden or empty ones, wrapped ones that
      // break into more lines, and TAutoSizeLabel, whose box is not fixed.
      if (!label->isVisibleTo(&form) || label->text().isEmpty() || label->wordWrap() ||
          dynamic_cast<TAutoSizeLabel*>(label)) {
        continue;
      }
      const QFontMetricsF metrics(label->font());
      // A line break in a caption starts a new drawn line, so each line is measured by itself;
      // measuring the whole text at once would add their widths together.
      for (const QString& line : label->text().split(u'\n')) {
        // The measured width is fractional while the box is in whole pixels. Half a pixel of slack
        // absorbs the rounding: a box of 50 accepts a line of 50.4 but not one of 50.6.
        EXPECT_LE(metrics.horizontalAdvance(line), label->width() + 0.5)
            << '"' << line.toStdString() << "\" in " << label->width() << " px";
      }
      ++checked;
    }
  }
  // Guards the loops above: if the search or the filter stopped matching labels, no expectation
  // would run and only this count would fail.
  EXPECT_GT(checked, 100);
}

}  // namespace
}  // namespace vasorel

/*
 * Checks the look and the keyboard behaviour of the main form's widgets against tables of expected
 * values: fonts, alignments, colours, hints, cursors, slider ranges, radio groups and tab order.
 * All tests but the last read the properties from a form that is never shown. The tables hold raw
 * pointers to widgets of that form, so the form has to be built before them and outlive them. The
 * last test shows and paints the form, because the width of a text depends on the font really
 * used. Colours are written as 0xRRGGBB.
 */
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

// One expected caption. Name serves only the failure trace, and Label points to a widget that
// belongs to the form.
struct TLookRow {
  const char* Name;
  QLabel* Label;
  Qt::Alignment Align;
  int PixelSize;
  bool Bold;
  // Empty means that the label must not carry a colour of its own. QColor ignores the alpha byte
  // of a QRgb, so 0x0000FF compares as opaque blue although its top byte is 0.
  std::optional<QRgb> OwnColor;
};

// Builds the rows for one given form, so the result must not be kept once that form is gone.
// Captions are looked up within a single panel because texts such as "Set Point", "Carga" and "V1"
// occur on more than one. The "[ms]" row passes a position as well as its text.
std::vector<TLookRow> LookTable(TMainForm& f) {
  // The test compares alignments exactly, so the vertical flag matters as much as the horizontal
  // one.
  const Qt::Alignment left = Qt::AlignLeft | Qt::AlignTop;
  const Qt::Alignment centre = Qt::AlignHCenter | Qt::AlignTop;
  const Qt::Alignment right = Qt::AlignRight | Qt::AlignTop;
  // AlignCenter joins AlignHCenter and AlignVCenter, whereas centre above keeps the text at the
  // top of its box.
  const Qt::Alignment middle = Qt::AlignCenter;
  // Holds no value; a row that uses it expects the label to follow the theme.
  const std::optional<QRgb> theme;
  return {
      {"Label22", CaptionWithText(*ControlPanel(f), QString::fromUtf8("C O N T R O L")), middle, 13, true, theme},
      {"Label24", CaptionWithText(*GraphPanel(f), QString::fromUtf8("G R A F I C O")), middle, 13, true, theme},
      {"Label1", CaptionWithText(*VariablesPanel(f), QString::fromUtf8("V A R I A B L E S")), middle, 13, true, theme},
      {"Label38", CaptionWithText(*DisturbPanel(f), QString::fromUtf8("P E R T U R B A C I O N E S")), middle, 13, true,
       theme},
      {"Label39", CaptionWithText(*PipePanel(f), QString::fromUtf8("D I A G R A M A   P & I D")), middle, 13, true,
       theme},
      {"Label25", CaptionWithText(*TuningPanel(f), QString::fromUtf8("S I N T O N I Z A C I O N")), middle, 13, true,
       theme},
      {"Label19", CaptionWithText(*TkPanel(f), QString::fromUtf8("D E F I N I C I O N   D E   L A   P L A N T A")),
       middle, 13, true, theme},
      {"Label6", CaptionWithText(*ControlPanel(f), QString::fromUtf8("Set Point")), centre, 11, false, 0x0000FF},
      {"Label7", CaptionWithText(*ControlPanel(f), QString::fromUtf8("Entrada")), centre, 11, false, 0x008000},
      {"Label9", CaptionWithText(*ControlPanel(f), QString::fromUtf8("Salida")), centre, 11, false, 0xFF0000},
      {"SpValLabel", SpValLabel(f), centre, 13, false, theme},
      {"InValLabel", InValLabel(f), centre, 13, false, theme},
      {"OuValLabel", OuValLabel(f), centre, 13, false, theme},
      {"Label31", CaptionWithText(*GraphPanel(f), QString::fromUtf8("Set Point")), left, 11, true, 0x0000FF},
      {"Label29", CaptionWithText(*GraphPanel(f), QString::fromUtf8("Entrada")), left, 11, true, 0x008000},
      {"Label15", CaptionWithText(*GraphPanel(f), QString::fromUtf8("Salida")), left, 11, true, 0xFF0000},
      {"Label32", CaptionWithText(*GraphPanel(f), QString::fromUtf8("Error x4")), left, 11, true, 0x808080},
      {"SpeedLabel", SpeedLabel(f), right, 11, true, 0x808080},
      {"Label14", CaptionWithText(*VariablesPanel(f), QString::fromUtf8("Set Point")), centre, 11, false, 0x0000FF},
      {"Label51", CaptionWithText(*VariablesPanel(f), QString::fromUtf8("SP")), centre, 11, true, 0x0000FF},
      {"SpVal2Label", SpVal2Label(f), centre, 13, false, theme},
      {"Label13", CaptionWithText(*VariablesPanel(f), QString::fromUtf8("Carga")), centre, 11, false, 0xCA6500},
      {"Label52", CaptionWithText(*VariablesPanel(f), QString::fromUtf8("V1")), centre, 11, true, 0xCA6500},
      {"ChargeLabel", ChargeLabel(f), centre, 13, false, theme},
      {"Label16", CaptionWithText(*VariablesPanel(f), QString::fromUtf8("Descarga")), centre, 11, false, 0xCA6500},
      {"Label53", CaptionWithText(*VariablesPanel(f), QString::fromUtf8("V2")), centre, 11, true, 0xCA6500},
      {"DischargeLabel", DischargeLabel(f), centre, 13, false, theme},
      {"Label26", CaptionWithText(*VariablesPanel(f), QString::fromUtf8("Caudal manipulado:")), left, 11, false, theme},
      {"Label23", CaptionWithText(*VariablesPanel(f), QString::fromUtf8("Frecuencia:")), right, 11, false, 0x808080},
      {"FrecUpdateLabel", FrecUpdateLabel(f), left, 11, false, 0x808080},
      {"Label21", CaptionWithText(*VariablesPanel(f), QString::fromUtf8("Tiempo lazo:")), right, 11, false, 0x808080},
      {"ProcTimeLabel", ProcTimeLabel(f), left, 11, false, 0x808080},
      {"Label4", CaptionWithText(*DisturbPanel(f), QString::fromUtf8("Ruido")), centre, 11, false, 0x804000},
      {"Label43", CaptionWithText(*DisturbPanel(f), QString::fromUtf8("N")), centre, 11, true, 0x804000},
      {"DisturbNoiseLabel", DisturbNoiseLabel(f), centre, 13, false, theme},
      {"Label41", CaptionWithText(*DisturbPanel(f), QString::fromUtf8("Carga")), centre, 11, false, 0x804000},
      {"Label49", CaptionWithText(*DisturbPanel(f), QString::fromUtf8("V3")), centre, 11, true, 0x804000},
      {"DisturbChargeLabel", DisturbChargeLabel(f), centre, 13, false, theme},
      {"Label48", CaptionWithText(*DisturbPanel(f), QString::fromUtf8("Descarga")), centre, 11, false, 0x804000},
      {"Label50", CaptionWithText(*DisturbPanel(f), QString::fromUtf8("V4")), centre, 11, true, 0x804000},
      {"DisturbDischargeLabel", DisturbDischargeLabel(f), centre, 13, false, theme},
      {"PeriodLabel", PeriodLabel(f), left, 11, false, theme},
      {"FreqLabel", FreqLabel(f), left, 11, false, theme},
      {"Label3", CaptionWithText(*TuningPanel(f), QString::fromUtf8("Kp")), left, 16, true, theme},
      {"Label8", CaptionWithText(*TuningPanel(f), QString::fromUtf8("Ki")), left, 16, true, theme},
      {"Label11", CaptionWithText(*TuningPanel(f), QString::fromUtf8("Kd")), left, 16, true, theme},
      {"Label2", CaptionWithText(*TuningPanel(f), QString::fromUtf8("TI")), left, 16, true, theme},
      {"Label5", CaptionWithText(*TuningPanel(f), QString::fromUtf8("TD")), left, 16, true, theme},
      {"Label10", CaptionWithText(*TuningPanel(f), QString::fromUtf8("[ms]"), QPoint(136, 124)), left, 11, false,
       theme},
      {"ZnLabel", CaptionWithText(*ZnPanel(f), QString::fromUtf8("Método de Sensibilidad Límite (Ziegler-Nichols)")),
       left, 11, false, theme},
      {"Label33", CaptionWithText(*ZnPanel(f), QString::fromUtf8("Ku")), left, 16, true, theme},
      {"Label34", CaptionWithText(*ZnPanel(f), QString::fromUtf8("Pu")), left, 16, true, theme},
      {"Label37", CaptionWithText(*ZnPanel(f), QString::fromUtf8("Kp =")), right, 11, false, theme},
      {"Label40", CaptionWithText(*ZnPanel(f), QString::fromUtf8("TI =")), right, 11, false, theme},
      {"Label42", CaptionWithText(*ZnPanel(f), QString::fromUtf8("TD =")), right, 11, false, theme},
      {"Label30", CaptionWithText(*TkPanel(f), QString::fromUtf8("Tanque:")), left, 11, false, theme},
      {"Label20", CaptionWithText(*TkPanel(f), QString::fromUtf8("Volumen")), right, 13, true, theme},
      {"Label27", CaptionWithText(*TkPanel(f), QString::fromUtf8("Diámetro")), right, 13, true, theme},
      {"Label47", CaptionWithText(*TkPanel(f), QString::fromUtf8("Caudal máx.")), right, 13, true, theme},
      {"Label55", CaptionWithText(*TkPanel(f), QString::fromUtf8("Caudal descarga")), right, 13, true, theme},
      {"Label28", CaptionWithText(*TkPanel(f), QString::fromUtf8("Altura =")), right, 11, false, theme},
      {"Label54", CaptionWithText(*TkPanel(f), QString::fromUtf8("Area tubo descarga =")), right, 11, false, theme},
      {"Label56", CaptionWithText(*TkPanel(f), QString::fromUtf8("Válvulas (Velocidad de acción 0-100%):")), left, 11,
       false, theme},
      {"Label57", CaptionWithText(*TkPanel(f), QString::fromUtf8("V1")), right, 13, true, theme},
      {"Label60", CaptionWithText(*TkPanel(f), QString::fromUtf8("V2")), right, 13, true, theme},
      {"Label61", CaptionWithText(*TkPanel(f), QString::fromUtf8("V3 y V4")), right, 13, true, theme},
      {"Label17", CaptionWithText(*AboutPanel(f), QString::fromUtf8("Departamento de Ingeniería de Control")), centre,
       16, false, 0x004080},
      {"Label18", CaptionWithText(*AboutPanel(f), QString::fromUtf8("Facultad de Ciencias Aplicadas")), centre, 16,
       false, 0x004080},
      {"Label36", CaptionWithText(*AboutPanel(f), QString::fromUtf8("Universidad Tecnológica de Vasorel")), centre, 16,
       false, 0x004080},
  };
}

TEST(MainFormLayoutTest, CaptionsHaveTheirAlignmentFontAndOwnColour) {
  TMainForm form;
  EXPECT_EQ(form.font().family(), ConsoleFontFamily());
  // A font set in points reports a pixel size of -1, so this also fails if the size is ever given
  // in points.
  EXPECT_EQ(form.font().pixelSize(), 11);
  EXPECT_FALSE(form.font().bold());
  for (const TLookRow& row : LookTable(form)) {
    // All rows go through the same checks, so without the trace a failure would not tell which
    // caption it belongs to.
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(row.Label->alignment(), row.Align);
    EXPECT_EQ(row.Label->font().family(), ConsoleFontFamily());
    EXPECT_EQ(row.Label->font().pixelSize(), row.PixelSize);
    EXPECT_EQ(row.Label->font().bold(), row.Bold);
    // QLabel's default, AutoText, would render a text that looks like markup as rich text;
    // PlainText shows the characters as they are.
    EXPECT_EQ(row.Label->textFormat(), Qt::PlainText);
    // Null when the caption is a plain QLabel. Such a label satisfies a row without a colour, but
    // a row with one needs a TLabel.
    const auto* own = dynamic_cast<const TLabel*>(row.Label);
    if (row.OwnColor) {
      // Has to be an ASSERT, as the next two lines use the pointer.
      ASSERT_NE(own, nullptr);
      EXPECT_TRUE(own->HasOwnColor());
      EXPECT_EQ(own->OwnColor(), QColor(*row.OwnColor));
    } else if (own) {
      // Equality with the theme's present colour would not be enough: a label that had fixed that
      // same colour would stop following the theme.
      EXPECT_FALSE(own->HasOwnColor());
    }
  }
}

TEST(MainFormLayoutTest, TitleStripsHaveTheirOwnColours) {
  TMainForm form;
  // The expected colour stands next to the strip it belongs to. The control and the plant panels
  // share 0xA6D5ED, so equal values in this table are not a slip.
  const struct {
    TTitleStrip* Strip;
    QRgb Color;
  } strips[] = {{TitleStripOf(*ControlPanel(form)), 0xA6D5ED},   {TitleStripOf(*GraphPanel(form)), 0xDBEDA5},
                {TitleStripOf(*VariablesPanel(form)), 0xA6EDAC}, {TitleStripOf(*DisturbPanel(form)), 0xB3A6EE},
                {TitleStripOf(*PipePanel(form)), 0xA6ECE6},      {TitleStripOf(*TuningPanel(form)), 0xEDC4A6},
                {TitleStripOf(*TkPanel(form)), 0xA6D5ED}};
  for (const auto& s : strips) {
    // The strip's own text identifies it in a failure, so the table needs no name column.
    SCOPED_TRACE(s.Strip->text().toStdString());
    EXPECT_EQ(s.Strip->Color(), QColor(s.Color));
  }
}

TEST(MainFormLayoutTest, PushButtonsNeverTakeTheFocusAndTheTogglesStayDown) {
  TMainForm form;
  // Three of the twelve buttons are toggles: pause, save and automatic. For the others isCheckable
  // must be false, so that a click leaves them up.
  const struct {
    TSpeedButton* Button;
    bool Toggle;
  } buttons[] = {{StartBt(form), false},     {ShowTuningBt(form), false},  {PauseBt(form), true},
                 {SaveBt(form), true},       {PlantBt(form), false},       {AutoBt(form), true},
                 {PeriodBt(form), false},    {ResetBt(form), false},       {ZnShowBt(form), false},
                 {SetTuningBt(form), false}, {ZnCalculateBt(form), false}, {TkApplyBt(form), false}};
  for (const auto& b : buttons) {
    SCOPED_TRACE(b.Button->text().toStdString());
    // With NoFocus a click leaves the keyboard focus where it was, for example in a field being
    // edited, and the Tab key passes the button by.
    EXPECT_EQ(b.Button->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(b.Button->isCheckable(), b.Toggle);
    // A toggle that started down would put the form in a mode that nobody had chosen.
    EXPECT_FALSE(b.Button->Down());
  }
  EXPECT_TRUE(AutoBt(form)->font().bold());
  // Each toggle is on its own: pressing one leaves the others up.
  PauseBt(form)->click();
  EXPECT_TRUE(PauseBt(form)->Down());
  // Had the toggles been made exclusive, a press on one could release another, and pausing the
  // chart would then end a recording.
  EXPECT_FALSE(SaveBt(form)->Down());
  EXPECT_FALSE(AutoBt(form)->Down());
  // A second click releases the button. In an exclusive group Qt would keep the checked button
  // down, so this also shows that there is no such group.
  PauseBt(form)->click();
  EXPECT_FALSE(PauseBt(form)->Down());
}

TEST(MainFormLayoutTest, FlatImageButtonsShowTheirPictureHintAndHandCursor) {
  TMainForm form;
  const struct {
    TImageButton* Button;
    const char* Hint;
  } buttons[] = {{AboutBt(form), "Acerca de..."},
                 {ZnCloseBt(form), "Cerrar"},
                 {TkCloseBt(form), "Cerrar"},
                 {AboutCloseBt(form), "Cerrar"}};
  for (const auto& b : buttons) {
    SCOPED_TRACE(b.Hint);
    // The hints are UTF-8 literals, so they are decoded explicitly before they are compared with
    // the QString.
    EXPECT_EQ(b.Button->toolTip(), QString::fromUtf8(b.Hint));
    // Auto-raise is what makes a tool button flat: its frame is drawn only while the mouse is over
    // it.
    EXPECT_TRUE(b.Button->autoRaise());
    EXPECT_EQ(b.Button->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(b.Button->iconSize(), QSize(16, 16));
    // The icon size is correct even for a button without a picture, so the picture itself has to
    // be checked too.
    EXPECT_FALSE(b.Button->icon().isNull());
  }
}

TEST(MainFormLayoutTest, SlidersRunFromZeroAtTheTopToTwoHundredAndStartAtTheBottom) {
  TMainForm form;
  // The six sliders share one scale, so code that turns a position into a percentage can treat
  // them alike.
  for (TTrackBar* bar : {SPTrack(form), ChargeTrack(form), DischargeTrack(form), DisturbNoiseTrack(form),
                         DisturbChargeTrack(form), DisturbDischargeTrack(form)}) {
    EXPECT_EQ(bar->orientation(), Qt::Vertical);
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 200);
    EXPECT_EQ(bar->value(), 200);
    // A vertical QSlider has its minimum at the bottom by default. Inverted, 0 lies at the top and
    // 200 at the bottom, so the initial value of 200 puts the handle at the lower end.
    EXPECT_TRUE(bar->invertedAppearance());
    EXPECT_EQ(bar->tickPosition(), QSlider::TicksBothSides);
    // A range of 200 with a mark every 10 gives 20 intervals.
    EXPECT_EQ(bar->tickInterval(), 10);
  }
}

TEST(MainFormLayoutTest, EditsAreRightAlignedAndBoxesShowTheHandCursor) {
  TMainForm form;
  // The list is deduced as QLineEdit pointers, which works because all the accessors named here
  // return one type.
  for (QLineEdit* edit : {KpValEdit(form), KiValEdit(form), KdValEdit(form), TIValEdit(form), TDValEdit(form),
                          ZnKuEdit(form), ZnPuEdit(form), TkVolumeEdit(form), TkDiameterEdit(form), TkFlowEdit(form),
                          V1SpeedEdit(form), V2SpeedEdit(form), V34SpeedEdit(form)}) {
    // The mask drops the vertical flags, which this test leaves open.
    EXPECT_EQ(edit->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
  }
  // Check boxes and radio buttons are different classes, so the element type has to be spelled
  // out; a bare braced list would not compile for want of one common type.
  for (QAbstractButton* box : std::initializer_list<QAbstractButton*>{
           SetPointCheck(form), InputCheck(form), OutputCheck(form), ErrorCheck(form), ActChargeRadio(form),
           ActDischargeRadio(form), AutoKCheck(form), ZnPRadio(form), ZnPiRadio(form), ZnPidRadio(form),
           ZnUseCheck(form), TkConstantDischRadio(form), TkGravityDischRadio(form)}) {
    EXPECT_EQ(box->cursor().shape(), Qt::PointingHandCursor);
  }
  EXPECT_EQ(SpeedLabel(form)->cursor().shape(), Qt::PointingHandCursor);
  // The text contains an accented letter, so it goes through fromUtf8 as the hints do.
  EXPECT_EQ(PeriodLabel(form)->toolTip(), QString::fromUtf8("Período de la señal de error [ms]"));
}

TEST(MainFormLayoutTest, RadioButtonsAreExclusiveWithinTheirOwnPanel) {
  TMainForm form;
  // Qt makes auto-exclusive radio buttons release each other when they have the same parent. The
  // steps below choose in one panel after another and look back at the earlier choice each time.
  ActDischargeRadio(form)->setChecked(true);
  EXPECT_FALSE(ActChargeRadio(form)->isChecked());
  TkGravityDischRadio(form)->setChecked(true);
  // Fails if the two panels' buttons come to share a parent or a button group, since the choice
  // made just before in the other panel would then release this one.
  EXPECT_TRUE(ActDischargeRadio(form)->isChecked());
  EXPECT_FALSE(TkConstantDischRadio(form)->isChecked());
  ZnPRadio(form)->setChecked(true);
  EXPECT_FALSE(ZnPidRadio(form)->isChecked());
  // The same look back for the third group: choosing a method must leave the discharge type as it
  // was set.
  EXPECT_TRUE(TkGravityDischRadio(form)->isChecked());
}

TEST(MainFormLayoutTest, LampsAndGaugesHaveTheirOwnSettings) {
  TMainForm form;
  // Lamp is the size of the lit part, given as width and height, and it is compared apart from the
  // size of the widget itself.
  const struct {
    TLedLamp* Led;
    QSize Lamp;
    QRgb Color;
  } leds[] = {{StartLed(form), {30, 15}, 0x00FFFF},
              {UpLed(form), {30, 15}, 0xFFFF00},
              {ZrLed(form), {30, 15}, 0x00FF00},
              {DwLed(form), {30, 15}, 0xFFFF00},
              {AutoLed(form), {22, 38}, 0xFF3328}};
  for (const auto& l : leds) {
    EXPECT_EQ(l.Led->LampSize(), l.Lamp);
    EXPECT_EQ(l.Led->LampColor(), QColor(l.Color));
    // Building the form must not light any lamp; the colour checked above is a setting and says
    // nothing about the lamp being on.
    EXPECT_FALSE(l.Led->LedOn());
  }
  const struct {
    TCylinderGauge* Gauge;
    QRgb Fill;
    QRgb Line;
    // Empty for the three gauges that take their background from the palette, given for the two
    // that are fixed to white.
    std::optional<QRgb> Background;
    QRgb Border;
    bool Shaded;
  } gauges[] = {{SpValBar(form), 0x3394FF, 0x0000FF, std::nullopt, 0x000000, true},
                {InValBar(form), 0x79FF40, 0x006F00, std::nullopt, 0x000000, true},
                {OuValBar(form), 0xFF3E43, 0x800000, std::nullopt, 0x000000, true},
                {ChargeBar(form), 0xFCC674, 0x000000, 0xFFFFFF, 0x808080, false},
                {DischargeBar(form), 0xFCC674, 0x000000, 0xFFFFFF, 0x808080, false}};
  for (const auto& g : gauges) {
    // A reference into the gauge, valid while the form lives.
    const TCylinderGauge::TColors& colors = g.Gauge->Colors();
    EXPECT_EQ(colors.Fill, QColor(g.Fill));
    EXPECT_EQ(colors.FillLine, QColor(g.Line));
    // No background of its own: the button face of the theme.
    EXPECT_EQ(g.Gauge->BackgroundColor(),
              g.Background ? QColor(*g.Background) : g.Gauge->palette().color(QPalette::Button));
    EXPECT_EQ(colors.BackgroundBorder, QColor(g.Border));
    EXPECT_EQ(colors.Shaded, g.Shaded);
    // Starts at 0, in step with the sliders, which begin at their lower end.
    EXPECT_EQ(g.Gauge->Position(), 0);
  }
}

// Finds the widget that Tab would reach next by focus policy alone. Qt's focus chain is a ring
// that also holds widgets without tab focus, such as labels, which are stepped over. Visibility is
// not looked at, so the helper works on panels that are hidden.
QWidget* NextTabStop(QWidget* widget) {
  QWidget* next = widget->nextInFocusChain();
  while (next != widget && !(next->focusPolicy() & Qt::TabFocus)) next = next->nextInFocusChain();
  // When nothing else in the window takes tab focus, the walk comes full circle and returns the
  // starting widget.
  return next;
}

TEST(MainFormLayoutTest, KeyboardOrderOfTheFloatingPanelsFollowsTheirFields) {
  TMainForm form;
  // One list for each panel, in the expected order. Only neighbours within a list are compared, so
  // the order between the panels stays free. Inserting a field into a panel means inserting it
  // here at the same place.
  const std::vector<std::vector<QWidget*>> chains = {
      {KpValEdit(form), KiValEdit(form), KdValEdit(form), AutoKCheck(form), TIValEdit(form), TDValEdit(form)},
      {ZnPRadio(form), ZnPiRadio(form), ZnPidRadio(form), ZnKuEdit(form), ZnPuEdit(form), ZnUseCheck(form)},
      {TkVolumeEdit(form), TkDiameterEdit(form), TkFlowEdit(form), TkConstantDischRadio(form),
       TkGravityDischRadio(form), V1SpeedEdit(form), V2SpeedEdit(form), V34SpeedEdit(form)}};
  for (const auto& chain : chains) {
    // Written as i + 1 < size so that an empty list would not wrap the unsigned size. A list of
    // six widgets gives five pairs; the index in the message is that of the first of the pair.
    for (std::size_t i = 0; i + 1 < chain.size(); ++i) EXPECT_EQ(NextTabStop(chain[i]), chain[i + 1]) << i;
  }
}

// Every caption's text fits its box with the font it is drawn with once the window shows, so no
// letter is cut at either side (the bold face resolves only when the window first paints).
TEST(CaptionFitTest, EveryCaptionOfTheShownWindowFitsItsBox) {
  TMainForm form;
  form.show();
  // Lets the pending show and layout events run, so that the labels have their final widths before
  // they are measured.
  QApplication::processEvents();
  // The panels that can cover the fixed ones. A new floating panel has to be added here and to the
  // loop below, or its captions go unchecked.
  const std::vector<QWidget*> floating = {PeriodPanel(form), TuningPanel(form),     ZnPanel(form), TkPanel(form),
                                          AboutPanel(form),  EvaluationPanel(form), LabPanel(form)};
  int checked = 0;
  // The fixed panels first, then each floating panel alone on top, painted as on screen.
  for (QWidget* shown : std::vector<QWidget*>{nullptr, floating[0], floating[1], floating[2], floating[3], floating[4],
                                              floating[5], floating[6]}) {
    // For the first, null entry no panel matches, so all of them are hidden and the fixed panels
    // remain.
    for (QWidget* panel : floating) panel->setVisible(panel == shown);
    // Renders the form into a pixmap that is thrown away; the painting is what matters, as the
    // fonts measured next must be the resolved ones.
    form.grab();
    // For a floating panel the search starts at that panel, so the fixed captions are not measured
    // again in each round.
    for (TLabel* label : (shown ? shown : &form)->findChildren<TLabel*>()) {
      // isVisibleTo follows the explicit hiding up to the form, which drops the captions of hidden
      // panels when the search starts at the form. Wrapped texts are left out because they may be
      // wider than their box in one line.
      if (!label->isVisibleTo(&form) || label->text().isEmpty() || label->wordWrap() ||
          dynamic_cast<TAutoSizeLabel*>(label)) {
        continue;
      }
      // The floating-point metrics keep fractions of a pixel that the integer version would round
      // away.
      const QFontMetricsF metrics(label->font());
      // horizontalAdvance measures a string as a single line, so a caption of several lines is
      // split first and each line held to the width.
      for (const QString& line : label->text().split(u'\n')) {
        // Half a pixel is allowed for fractional advances: a line of 60.4 px passes in a box of 60
        // px, one of 61 px does not.
        EXPECT_LE(metrics.horizontalAdvance(line), label->width() + 0.5)
            << '"' << line.toStdString() << "\" in " << label->width() << " px";
      }
      ++checked;
    }
  }
  // Guards against an empty pass: if the search or the filter stopped finding labels, the loop
  // above would succeed without having measured anything.
  EXPECT_GT(checked, 100);
}

}  // namespace
}  // namespace vasorel

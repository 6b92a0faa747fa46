#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "console/widgets/theme.h"
#include "console/window/mainform.h"
#include "support/console/consoletest.h"
#include "support/console/controls.h"

namespace vasorel {
namespace {

using test::Hex;
using test::PixelHex;

// What the window looks like on screen: its widgets rendered into an image, as the back
// buffer holds them.
QImage Rendered(TMainForm& form) {
  QApplication::processEvents();
  return form.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QPoint InForm(const QWidget* widget, QPoint local) { return widget->mapTo(widget->window(), local); }

// Text drawn in a colour over a background: every pixel of the widget's area lies between the
// two, channel by channel (whatever the anti-aliasing blends), and the strokes come close to the
// colour. A text in any other colour leaves that range somewhere.
::testing::AssertionResult DrawnIn(const QImage& image, const QWidget* widget, QRgb background, QRgb color) {
  const QRect area(InForm(widget, {0, 0}), widget->size());
  const auto channels = [](QRgb c) { return std::array<int, 3>{qRed(c), qGreen(c), qBlue(c)}; };
  const auto from = channels(background);
  const auto to = channels(color);
  int strokes = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      const auto pixel = channels(image.pixel(x, y));
      double reach = 0;
      for (int i = 0; i < 3; ++i) {
        if (pixel[i] < std::min(from[i], to[i]) - 3 || pixel[i] > std::max(from[i], to[i]) + 3) {
          return ::testing::AssertionFailure()
                 << "pixel " << Hex(image.pixel(x, y)).toStdString() << " at " << x << "," << y << " is no blend of "
                 << Hex(background).toStdString() << " and " << Hex(color).toStdString();
        }
        if (std::abs(to[i] - from[i]) > 40) reach = std::max(reach, double(pixel[i] - from[i]) / (to[i] - from[i]));
      }
      strokes += reach >= 0.6;
    }
  }
  if (strokes < 3) return ::testing::AssertionFailure() << "only " << strokes << " pixels reach the colour";
  return ::testing::AssertionSuccess();
}

struct TSample {
  const char* What;
  const QWidget* Widget;  // the point is in its coordinates
  QPoint Point;
  QRgb Color;
};

// Points of plain background: of the window, of each fixed panel and of each title strip.
std::vector<TSample> FixedSamples(TMainForm& f) {
  return {
      {"window, top left", &f, {3, 3}, 0xAEAEAE},
      {"window, between panels", &f, {199, 500}, 0xAEAEAE},
      {"window, right edge", &f, {1026, 200}, 0xAEAEAE},
      {"StartPanel", StartPanel(f), {5, 45}, 0xDCDCDC},
      {"ControlPanel", ControlPanel(f), {5, 30}, 0xDCDCDC},
      {"GraphPanel", GraphPanel(f), {5, 65}, 0xDCDCDC},
      {"VariablesPanel", VariablesPanel(f), {5, 100}, 0xDCDCDC},
      {"DisturbPanel", DisturbPanel(f), {5, 100}, 0xDCDCDC},
      {"PipePanel", PipePanel(f), {3, 100}, 0xDCDCDC},
      {"C O N T R O L", CaptionWithText(*ControlPanel(f), QString::fromUtf8("C O N T R O L")), {4, 4}, 0xA6D5ED},
      {"G R A F I C O", CaptionWithText(*GraphPanel(f), QString::fromUtf8("G R A F I C O")), {4, 4}, 0xDBEDA5},
      {"V A R I A B L E S",
       CaptionWithText(*VariablesPanel(f), QString::fromUtf8("V A R I A B L E S")),
       {4, 4},
       0xA6EDAC},
      {"P E R T U R B A C I O N E S",
       CaptionWithText(*DisturbPanel(f), QString::fromUtf8("P E R T U R B A C I O N E S")),
       {2, 20},
       0xB3A6EE},
      {"D I A G R A M A   P & I D",
       CaptionWithText(*PipePanel(f), QString::fromUtf8("D I A G R A M A   P & I D")),
       {4, 4},
       0xA6ECE6},
      {"raised bevel, lit edge", ControlPanel(f), {0, 100}, 0xFFFFFF},
      {"raised bevel, shaded edge", ControlPanel(f), {229, 100}, 0xA0A0A0},
      {"lowered bevel, shaded edge", StartPanel(f), {0, 30}, 0xA0A0A0},
  };
}

struct TFloatingSample {
  QWidget* Panel;
  TSample Background;
  std::optional<TSample> Strip;
};

std::vector<TFloatingSample> FloatingSamples(TMainForm& f) {
  return {
      {PeriodPanel(f), {"PeriodPanel", PeriodPanel(f), {108, 35}, 0xCDCDCD}, std::nullopt},
      {TuningPanel(f),
       {"TuningPanel", TuningPanel(f), {5, 215}, 0xDCDCDC},
       TSample{"S I N T O N I Z A C I O N",
               CaptionWithText(*TuningPanel(f), QString::fromUtf8("S I N T O N I Z A C I O N")),
               {2, 20},
               0xEDC4A6}},
      {ZnPanel(f), {"ZnPanel", ZnPanel(f), {5, 160}, 0xCDCDCD}, std::nullopt},
      {TkPanel(f),
       {"TkPanel", TkPanel(f), {5, 340}, 0xCDCDCD},
       TSample{"D E F I N I C I O N   D E   L A   P L A N T A",
               CaptionWithText(*TkPanel(f), QString::fromUtf8("D E F I N I C I O N   D E   L A   P L A N T A")),
               {4, 4},
               0xA6D5ED}},
      {AboutPanel(f), {"AboutPanel", AboutPanel(f), {5, 240}, 0xCDCDCD}, std::nullopt},
  };
}

struct TGlyphRow {
  const char* Name;
  const QWidget* Caption;
  QRgb Color;
};

std::vector<TGlyphRow> ColouredCaptions(TMainForm& f) {
  return {{"Label6", CaptionWithText(*ControlPanel(f), QString::fromUtf8("Set Point")), 0x0000FF},
          {"Label7", CaptionWithText(*ControlPanel(f), QString::fromUtf8("Entrada")), 0x008000},
          {"Label9", CaptionWithText(*ControlPanel(f), QString::fromUtf8("Salida")), 0xFF0000},
          {"Label31", CaptionWithText(*GraphPanel(f), QString::fromUtf8("Set Point")), 0x0000FF},
          {"Label29", CaptionWithText(*GraphPanel(f), QString::fromUtf8("Entrada")), 0x008000},
          {"Label15", CaptionWithText(*GraphPanel(f), QString::fromUtf8("Salida")), 0xFF0000},
          {"Label32", CaptionWithText(*GraphPanel(f), QString::fromUtf8("Error x4")), 0x808080},
          {"SpeedLabel", SpeedLabel(f), 0x808080},
          {"Label14", CaptionWithText(*VariablesPanel(f), QString::fromUtf8("Set Point")), 0x0000FF},
          {"Label51", CaptionWithText(*VariablesPanel(f), QString::fromUtf8("SP")), 0x0000FF},
          {"Label13", CaptionWithText(*VariablesPanel(f), QString::fromUtf8("Carga")), 0xCA6500},
          {"Label52", CaptionWithText(*VariablesPanel(f), QString::fromUtf8("V1")), 0xCA6500},
          {"Label16", CaptionWithText(*VariablesPanel(f), QString::fromUtf8("Descarga")), 0xCA6500},
          {"Label53", CaptionWithText(*VariablesPanel(f), QString::fromUtf8("V2")), 0xCA6500},
          {"Label23", CaptionWithText(*VariablesPanel(f), QString::fromUtf8("Frecuencia:")), 0x808080},
          {"Label21", CaptionWithText(*VariablesPanel(f), QString::fromUtf8("Tiempo lazo:")), 0x808080},
          {"Label4", CaptionWithText(*DisturbPanel(f), QString::fromUtf8("Ruido")), 0x804000},
          {"Label43", CaptionWithText(*DisturbPanel(f), QString::fromUtf8("N")), 0x804000},
          {"Label41", CaptionWithText(*DisturbPanel(f), QString::fromUtf8("Carga")), 0x804000},
          {"Label49", CaptionWithText(*DisturbPanel(f), QString::fromUtf8("V3")), 0x804000},
          {"Label48", CaptionWithText(*DisturbPanel(f), QString::fromUtf8("Descarga")), 0x804000},
          {"Label50", CaptionWithText(*DisturbPanel(f), QString::fromUtf8("V4")), 0x804000}};
}

class MainFormRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form.show();
    QApplication::processEvents();
  }
  void TearDown() override {
    // Back to the product's look for the tests that follow.
    ApplyTheme(*qApp);
  }

  void ExpectColours() {
    const QImage image = Rendered(form);
    ASSERT_EQ(image.size(), QSize(ClientWidth, ClientHeight));
    for (const TSample& s : FixedSamples(form)) {
      const QPoint at = InForm(s.Widget, s.Point);
      EXPECT_EQ(PixelHex(image, at.x(), at.y()), Hex(s.Color)) << s.What;
    }
    for (const TGlyphRow& row : ColouredCaptions(form)) {
      EXPECT_TRUE(DrawnIn(image, row.Caption, ColorPanel, row.Color)) << row.Name;
    }
    // Title strip texts are black on the strip's colour.
    EXPECT_TRUE(DrawnIn(image, CaptionWithText(*ControlPanel(form), QString::fromUtf8("C O N T R O L")),
                        ColorStripControl, 0x000000));
    EXPECT_TRUE(DrawnIn(image, CaptionWithText(*PipePanel(form), QString::fromUtf8("D I A G R A M A   P & I D")),
                        ColorStripPipe, 0x000000));
    for (const TFloatingSample& s : FloatingSamples(form)) {
      s.Panel->show();
      s.Panel->raise();
      const QImage shown = Rendered(form);
      const QPoint at = InForm(s.Background.Widget, s.Background.Point);
      EXPECT_EQ(PixelHex(shown, at.x(), at.y()), Hex(s.Background.Color)) << s.Background.What;
      if (s.Strip) {
        const QPoint strip = InForm(s.Strip->Widget, s.Strip->Point);
        EXPECT_EQ(PixelHex(shown, strip.x(), strip.y()), Hex(s.Strip->Color)) << s.Strip->What;
      }
      if (s.Panel == AboutPanel(form)) {
        for (const QWidget* line :
             {CaptionWithText(*AboutPanel(form), QString::fromUtf8("Departamento de Ingeniería de Control")),
              CaptionWithText(*AboutPanel(form), QString::fromUtf8("Facultad de Ciencias Aplicadas")),
              CaptionWithText(*AboutPanel(form), QString::fromUtf8("Universidad Tecnológica de Vasorel"))}) {
          EXPECT_TRUE(DrawnIn(shown, line, ColorFloatPanel, ColorAboutText));
        }
      }
      s.Panel->hide();
    }
  }

  TMainForm form;
};

TEST_F(MainFormRenderTest, FixedColoursShowOnScreenUnderTheTheme) {
  ExpectColours();
  // Captions without a colour of their own take the theme's text colour.
  const QImage image = Rendered(form);
  EXPECT_TRUE(DrawnIn(image, CaptionWithText(*VariablesPanel(form), QString::fromUtf8("Caudal manipulado:")),
                      ColorPanel, LavenderPalette().color(QPalette::WindowText).rgb()));
}

TEST_F(MainFormRenderTest, FixedColoursHoldAgainstAHostileStyleSheetAndPalette) {
  QPalette hostile;
  for (QPalette::ColorRole role : {QPalette::Window, QPalette::WindowText, QPalette::Button, QPalette::Base}) {
    hostile.setColor(role, QColor(0xFF00FF));
  }
  QApplication::setPalette(hostile);
  qApp->setStyleSheet(
      QStringLiteral("QWidget { background-color: #ff00ff; color: #00ffff; } "
                     "QLabel { background-color: #ff00ff; color: #00ffff; }"));
  ExpectColours();
}

TEST_F(MainFormRenderTest, LitLampsShowTheirColourAndDarkOnesDoNot) {
  const struct {
    TLedLamp* Led;
    QRgb Color;
  } lamps[] = {{StartLed(form), 0x00FFFF}, {UpLed(form), 0xFFFF00}, {ZrLed(form), 0x00FF00}, {AutoLed(form), 0xFF3328}};
  const QImage dark = Rendered(form);
  for (const auto& l : lamps) {
    const QPoint centre = InForm(l.Led, l.Led->rect().center() + QPoint(0, 3));
    EXPECT_NE(PixelHex(dark, centre.x(), centre.y()), Hex(l.Color));
    EXPECT_EQ(PixelHex(dark, InForm(l.Led, {0, 0}).x(), InForm(l.Led, {0, 0}).y()), Hex(ColorLedBorder));
    l.Led->SetLedOn(true);
  }
  const QImage lit = Rendered(form);
  for (const auto& l : lamps) {
    const QPoint centre = InForm(l.Led, l.Led->rect().center() + QPoint(0, 3));
    EXPECT_EQ(PixelHex(lit, centre.x(), centre.y()), Hex(l.Color));
  }
}

TEST_F(MainFormRenderTest, GaugesFillFromTheBottomInTheirColour) {
  ChargeBar(form)->SetPosition(100);
  const QImage image = Rendered(form);
  const QPoint low = InForm(ChargeBar(form), {7, 200});
  const QPoint high = InForm(ChargeBar(form), {7, 20});
  EXPECT_EQ(PixelHex(image, low.x(), low.y()), Hex(0xFCC674));
  EXPECT_EQ(PixelHex(image, high.x(), high.y()), Hex(0xFFFFFF));
}

}  // namespace
}  // namespace vasorel

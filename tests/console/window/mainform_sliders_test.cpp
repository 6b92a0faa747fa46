#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTest>
#include <QWheelEvent>

#include <string>
#include <vector>

#include "console/support.h"
#include "console/window/mainform.h"
#include "support/console/consoletest.h"
#include "support/console/controls.h"
#include "support/console/inputstest.h"

namespace vasorel {
namespace {

using test::ShowForm;
using test::TLocaleScope;

// What the setpoint lag is asked for.
double LagRequest(TMainForm& form) { return form.Loop().Process().SetpointRequest; }

struct TColumn {
  const char* Name;
  QSlider* (*Slider)(TMainForm&);
  QLabel* (*Label)(TMainForm&);
  // What the process took from the column, as far as the process lets it be read.
  double (*Written)(TMainForm&);
};

const TColumn SP{"SP", [](TMainForm& f) -> QSlider* { return SPTrack(f); },
                 [](TMainForm& f) -> QLabel* { return SpVal2Label(f); }, &LagRequest};
const TColumn V1{"V1", [](TMainForm& f) -> QSlider* { return ChargeTrack(f); },
                 [](TMainForm& f) -> QLabel* { return ChargeLabel(f); },
                 [](TMainForm& f) { return f.Loop().Process().Tank.Demands[0]; }};
const TColumn V2{"V2", [](TMainForm& f) -> QSlider* { return DischargeTrack(f); },
                 [](TMainForm& f) -> QLabel* { return DischargeLabel(f); },
                 [](TMainForm& f) { return f.Loop().Process().Tank.Demands[1]; }};
const TColumn N{"N", [](TMainForm& f) -> QSlider* { return DisturbNoiseTrack(f); },
                [](TMainForm& f) -> QLabel* { return DisturbNoiseLabel(f); },
                [](TMainForm& f) { return f.Loop().Process().Tank.Noise; }};
const TColumn V3{"V3", [](TMainForm& f) -> QSlider* { return DisturbChargeTrack(f); },
                 [](TMainForm& f) -> QLabel* { return DisturbChargeLabel(f); },
                 [](TMainForm& f) { return f.Loop().Process().Tank.Demands[2]; }};
const TColumn V4{"V4", [](TMainForm& f) -> QSlider* { return DisturbDischargeTrack(f); },
                 [](TMainForm& f) -> QLabel* { return DisturbDischargeLabel(f); },
                 [](TMainForm& f) { return f.Loop().Process().Tank.Demands[3]; }};

// Gives the slider the keyboard focus as an operator's click would.
void FocusSlider(TMainForm& form, QSlider* slider) {
  form.activateWindow();
  QApplication::setActiveWindow(&form);
  slider->setFocus();
  QApplication::processEvents();
  ASSERT_TRUE(slider->hasFocus());
}

struct TSliderCase {
  TColumn Column;
  int Position;
  double Value;
  const char* Text;
};

class SliderMoveTest : public ::testing::TestWithParam<TSliderCase> {
 protected:
  TLocaleScope FLocale{test::PointLocale()};
};

TEST_P(SliderMoveTest, AFocusedSliderShowsAndWritesItsValue) {
  const TSliderCase& c = GetParam();
  TMainForm form;
  ShowForm(form);
  QSlider* slider = c.Column.Slider(form);
  FocusSlider(form, slider);
  slider->setValue(c.Position);
  EXPECT_EQ(c.Column.Label(form)->text(), QString::fromUtf8(c.Text));
  EXPECT_DOUBLE_EQ(c.Column.Written(form), c.Value);
}

INSTANTIATE_TEST_SUITE_P(SixColumns, SliderMoveTest,
                         ::testing::Values(TSliderCase{SP, 199, 0.5, "0.5%"}, TSliderCase{SP, 0, 100, "100.0%"},
                                           TSliderCase{V1, 199, 0.5, "0.5%"}, TSliderCase{V1, 0, 100, "100.0%"},
                                           TSliderCase{V2, 199, 0.5, "0.5%"}, TSliderCase{V2, 0, 100, "100.0%"},
                                           TSliderCase{N, 199, 0.05, "0.05%"}, TSliderCase{N, 0, 10, "10.0%"},
                                           TSliderCase{V3, 199, 0.125, "0.1%"}, TSliderCase{V3, 0, 25, "25.0%"},
                                           TSliderCase{V4, 199, 0.125, "0.1%"}, TSliderCase{V4, 0, 25, "25.0%"}),
                         [](const ::testing::TestParamInfo<TSliderCase>& info) {
                           return std::string(info.param.Column.Name) + "At" + std::to_string(info.param.Position);
                         });

class SliderFromCodeTest : public ::testing::TestWithParam<TColumn> {
 protected:
  TLocaleScope FLocale{test::PointLocale()};
};

TEST_P(SliderFromCodeTest, AnUnfocusedSliderWritesNothingAndKeepsItsLabel) {
  const TColumn& column = GetParam();
  TMainForm form;
  ShowForm(form);
  StartPanel(form)->setFocus();
  QSlider* slider = column.Slider(form);
  const QString label = column.Label(form)->text();
  slider->setValue(150);
  EXPECT_EQ(slider->value(), 150);
  EXPECT_EQ(column.Label(form)->text(), label);
  EXPECT_DOUBLE_EQ(column.Written(form), 0);
}

INSTANTIATE_TEST_SUITE_P(SixColumns, SliderFromCodeTest, ::testing::Values(SP, V1, V2, N, V3, V4),
                         [](const ::testing::TestParamInfo<TColumn>& info) { return std::string(info.param.Name); });

TEST(SliderTest, TheValueLabelUsesTheLocalesSeparator) {
  TLocaleScope locale(test::CommaLocale());
  TMainForm form;
  ShowForm(form);
  FocusSlider(form, DisturbNoiseTrack(form));
  DisturbNoiseTrack(form)->setValue(199);
  EXPECT_EQ(DisturbNoiseLabel(form)->text(), QStringLiteral("0,05%"));
}

TEST(SliderTest, TheValueCountsFromTheSlidersOwnMaximum) {
  TLocaleScope locale(test::PointLocale());
  TMainForm form;
  ShowForm(form);
  SPTrack(form)->setMaximum(100);
  FocusSlider(form, SPTrack(form));
  SPTrack(form)->setValue(99);
  EXPECT_EQ(SpVal2Label(form)->text(), QStringLiteral("0.5%"));
  EXPECT_DOUBLE_EQ(LagRequest(form), 0.5);
}

// A wheel turn over a slider without the focus: it takes the focus and acts like any move of the
// operator's, so thumb, label and process agree.
class SliderWheelTest : public ::testing::TestWithParam<TColumn> {};

TEST_P(SliderWheelTest, AWheelTurnTakesTheFocusAndMovesThumbLabelAndProcessTogether) {
  TLocaleScope locale(test::PointLocale());
  TMainForm form;
  ShowForm(form);
  form.activateWindow();
  QApplication::setActiveWindow(&form);
  const TColumn& column = GetParam();
  QSlider* slider = column.Slider(form);
  StartPanel(form)->setFocus();
  ASSERT_FALSE(slider->hasFocus());
  const QPointF at(slider->width() / 2.0, slider->height() / 2.0);
  // One notch up: towards 100 %, as the arrows point.
  QWheelEvent wheel(at, slider->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(slider, &wheel);
  EXPECT_TRUE(slider->hasFocus());
  ASSERT_LT(slider->value(), 200);
  const double value =
      (slider->maximum() - slider->value()) / (column.Slider == N.Slider                                  ? 20.0
                                               : column.Slider == V3.Slider || column.Slider == V4.Slider ? 8.0
                                                                                                          : 2.0);
  const QString text = column.Slider == N.Slider ? FmtFloat2(value) : FmtFloat1(value);
  EXPECT_EQ(column.Label(form)->text(), text + u'%');
  EXPECT_DOUBLE_EQ(column.Written(form), value);
}

INSTANTIATE_TEST_SUITE_P(SixColumns, SliderWheelTest, ::testing::Values(SP, V1, V2, N, V3, V4),
                         [](const auto& info) { return std::string(info.param.Name); });

// A value typed under a slider: a click on its label opens the field, Intro moves thumb, label and
// process there in one change; Esc, a text that is not a number, a value out of the scale and a
// slider locked meanwhile change nothing.
struct TTypedCase {
  TColumn Column;
  double Top;  // the scale's end
  const char* Text;
};

class SliderEntryTest : public ::testing::TestWithParam<TTypedCase> {
 protected:
  TLocaleScope FLocale{test::CommaLocale()};
};

TEST_P(SliderEntryTest, AValueTypedUnderASliderMovesItOnceOrNotAtAll) {
  const TTypedCase& c = GetParam();
  TMainForm form;
  ShowForm(form);
  form.activateWindow();
  QApplication::setActiveWindow(&form);
  QSlider* slider = c.Column.Slider(form);
  QLabel* label = c.Column.Label(form);
  auto* entry = test::Control<QLineEdit>(form, (slider->objectName() + QStringLiteral("Entry")).toLatin1().constData());
  int changes = 0;
  QObject::connect(slider, &QSlider::valueChanged, [&changes] { ++changes; });
  const auto type = [&](const QString& text, Qt::Key key) {
    QTest::mouseClick(label, Qt::LeftButton);
    EXPECT_TRUE(entry->isVisible());
    entry->selectAll();
    QTest::keyClicks(entry, text);
    QTest::keyClick(entry, key);
    EXPECT_FALSE(entry->isVisible());
  };

  // Halfway up the scale, typed with either decimal mark, in one change.
  const double half = c.Top / 2;
  type(QString::number(half).replace(u'.', u','), Qt::Key_Return);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(label->text(), QString::fromUtf8(c.Text));
  EXPECT_DOUBLE_EQ(c.Column.Written(form), half);
  // The field opens with the value the slider holds.
  QTest::mouseClick(label, Qt::LeftButton);
  EXPECT_DOUBLE_EQ(ParseTypedReal(entry->text()), half);
  QTest::keyClick(entry, Qt::Key_Escape);

  {
    test::TErrorBoxRecorder errors;
    type(QStringLiteral("7"), Qt::Key_Escape);
    type(QStringLiteral("siete"), Qt::Key_Return);
    type(QString::number(c.Top + 1), Qt::Key_Return);
    type(QStringLiteral("-1"), Qt::Key_Return);
    ASSERT_EQ(errors.Messages.size(), 3);
    EXPECT_TRUE(errors.Messages[1].contains(u'0') && errors.Messages[1].contains(QLocale().toString(c.Top)))
        << errors.Messages[1].toStdString();
  }
  EXPECT_EQ(changes, 1);
  EXPECT_DOUBLE_EQ(c.Column.Written(form), half);

  // A locked slider (an exercise's) opens no field.
  slider->setEnabled(false);
  QTest::mouseClick(label, Qt::LeftButton);
  EXPECT_FALSE(entry->isVisible());
}

INSTANTIATE_TEST_SUITE_P(SixColumns, SliderEntryTest,
                         ::testing::Values(TTypedCase{SP, 100, "50,0%"}, TTypedCase{V1, 100, "50,0%"},
                                           TTypedCase{V2, 100, "50,0%"}, TTypedCase{N, 10, "5,0%"},
                                           TTypedCase{V3, 25, "12,5%"}, TTypedCase{V4, 25, "12,5%"}),
                         [](const auto& info) { return std::string(info.param.Column.Name); });

// The groove is coloured from the bottom (0 %) up to the thumb, like the valve's gauge beside it.
TEST(SliderGrooveTest, IsColouredFromTheBottomUpToTheThumb) {
  TMainForm form;
  ShowForm(form);
  TTrackBar* slider = ChargeTrack(form);
  const QColor highlight = slider->palette().color(QPalette::Highlight);
  for (const int position : {200, 100, 0}) {
    slider->setValue(position);
    const QImage image = slider->grab().toImage();
    const QRect fill = slider->GrooveFill();
    const int x = fill.center().x();
    int coloured = 0;
    int top = -1;
    for (int y = 0; y < image.height(); ++y) {
      if (QColor(image.pixel(x, y)) == highlight) {
        ++coloured;
        if (top < 0) top = y;
      }
    }
    SCOPED_TRACE(position);
    if (position == 200) {
      EXPECT_EQ(coloured, 0);  // a closed valve: no colour at all
    } else {
      EXPECT_GT(coloured, 10);
      // Nothing coloured above the thumb's centre; coloured down to the groove's bottom end.
      EXPECT_GE(top, fill.top() - 1);
      EXPECT_EQ(QColor(image.pixel(x, fill.bottom())), highlight);
    }
  }
}

}  // namespace
}  // namespace vasorel

#include <gtest/gtest.h>

#include <QStringList>

#include <string>
#include <vector>

#include "console/window/mainform.h"
#include "support/console/consoletest.h"
#include "support/console/controls.h"
#include "support/console/inputstest.h"
#include "support/testloops.h"

namespace vasorel {
namespace {

using test::ShowForm;
using test::TErrorBoxRecorder;
using test::TLocaleScope;

// The seven fields of the panel, in the order Apply reads them.
struct TPlantTexts {
  const char* Volume;
  const char* Diameter;
  const char* Flow;
  const char* V1;
  const char* V2;
  const char* V34;
};

void Type(TMainForm& f, const TPlantTexts& t) {
  TkVolumeEdit(f)->setText(QString::fromUtf8(t.Volume));
  TkDiameterEdit(f)->setText(QString::fromUtf8(t.Diameter));
  TkFlowEdit(f)->setText(QString::fromUtf8(t.Flow));
  V1SpeedEdit(f)->setText(QString::fromUtf8(t.V1));
  V2SpeedEdit(f)->setText(QString::fromUtf8(t.V2));
  V34SpeedEdit(f)->setText(QString::fromUtf8(t.V34));
}

QString Unit(const QString& number) { return number + QStringLiteral(" [cm²]"); }

struct TPlantResult {
  TPlantTexts Typed;
  bool Comma;
  const char* Height;
  const char* Area;
};

class PlantResultTest : public ::testing::TestWithParam<TPlantResult> {};

TEST_P(PlantResultTest, ApplyWritesThePlantAndShowsHeightAndPipeArea) {
  const TPlantResult& c = GetParam();
  TLocaleScope locale(c.Comma ? test::CommaLocale() : test::PointLocale());
  TMainForm form;
  ShowForm(form);
  Type(form, c.Typed);
  TkGravityDischRadio(form)->setChecked(true);
  TkApplyBt(form)->click();
  EXPECT_EQ(TkHeightLabel(form)->text(), QString::fromUtf8(c.Height) + QStringLiteral(" [m]"));
  EXPECT_EQ(TkPipeAreaLabel(form)->text(), Unit(QString::fromUtf8(c.Area)));
  EXPECT_TRUE(form.Loop().Plant().GravityDischarge);
}

INSTANTIATE_TEST_SUITE_P(PointAndComma, PlantResultTest,
                         ::testing::Values(TPlantResult{{"1", "1", "0.1", "2", "0.5", "0.1"}, false, "1.27", "200.2"},
                                           TPlantResult{{"1", "2", "0.1", "2", "0.5", "0.1"}, false, "0.32", "400.4"},
                                           TPlantResult{{"2", "1", "0.05", "2", "0.5", "0.1"}, false, "2.55", "70.8"},
                                           // Either decimal mark is read on either locale.
                                           TPlantResult{{"1", "1", "0,1", "2", "0,5", "0,1"}, false, "1.27", "200.2"},
                                           TPlantResult{{"2", "1", "0.05", "2", "0.5", "0.1"}, true, "2,55", "70,8"},
                                           TPlantResult{{"1", "2", "0,1", "2", "0,5", "0,1"}, true, "0,32", "400,4"}));

TEST(PlantPanelTest, TheDefaultPlantIsInTheTankAfterTheFirstShowing) {
  TLocaleScope locale(test::CommaLocale());
  TMainForm form;
  ShowForm(form);
  EXPECT_DOUBLE_EQ(form.Loop().Plant().Volume, 1);
  EXPECT_DOUBLE_EQ(form.Loop().Plant().Diameter / 2, 0.5);
  EXPECT_DOUBLE_EQ(form.Loop().Plant().MaxFlow, 0.1);
  EXPECT_FALSE(form.Loop().Plant().GravityDischarge);
  EXPECT_DOUBLE_EQ(form.Loop().Plant().V1Speed, 2);
  EXPECT_DOUBLE_EQ(form.Loop().Plant().V2Speed, 0.5);
  EXPECT_DOUBLE_EQ(form.Loop().Plant().V34Speed, 0.1);
  EXPECT_EQ(TkHeightLabel(form)->text(), QStringLiteral("1,27 [m]"));
  EXPECT_EQ(TkPipeAreaLabel(form)->text(), Unit(QStringLiteral("200,2")));
}

TEST(PlantPanelTest, SwitchingTheOutletLawWaitsForApply) {
  TMainForm form;
  ShowForm(form);
  TkGravityDischRadio(form)->setChecked(true);
  EXPECT_FALSE(form.Loop().Plant().GravityDischarge);
  TkApplyBt(form)->click();
  EXPECT_TRUE(form.Loop().Plant().GravityDischarge);
  TkConstantDischRadio(form)->setChecked(true);
  TkApplyBt(form)->click();
  EXPECT_FALSE(form.Loop().Plant().GravityDischarge);
}

TEST(PlantPanelTest, WithoutATankApplyDoesNothing) {
  TMainForm form;
  TkVolumeEdit(form)->setText(QStringLiteral("abc"));
  TkPanel(form)->TkApplyBtClick();
  EXPECT_FALSE(form.Loop().Process().Present);
  EXPECT_TRUE(TkHeightLabel(form)->text().isEmpty());
}

// How far a failing Apply got: the number of steps whose writes stand.
enum class TStage { Nothing, Plant, V1, V2 };

struct TApplyFailure {
  const char* Name;
  TPlantTexts Typed;
  const char* Message;
  TStage Written;
};

class PlantFailureTest : public ::testing::TestWithParam<TApplyFailure> {
 protected:
  TLocaleScope FLocale{test::PointLocale()};
};

// The new plant differs from the default in every field, so each write shows.
TEST_P(PlantFailureTest, ApplyStopsAtTheBadFieldAndKeepsWhatCameBefore) {
  const TApplyFailure& c = GetParam();
  TMainForm form;
  ShowForm(form);
  const QString height = TkHeightLabel(form)->text();
  const QString area = TkPipeAreaLabel(form)->text();
  const double maxHeight = form.Loop().PlantConstants().MaxHeight;
  Type(form, c.Typed);
  TkGravityDischRadio(form)->setChecked(true);

  TErrorBoxRecorder box;
  TkApplyBt(form)->click();

  EXPECT_EQ(box.Messages, QStringList{QString::fromUtf8(c.Message)});
  const TPlant tank = form.Loop().Plant();
  const bool plant = c.Written >= TStage::Plant;
  EXPECT_DOUBLE_EQ(tank.Volume, plant ? 2 : 1);
  EXPECT_DOUBLE_EQ(tank.Diameter / 2, plant ? 1 : 0.5);
  EXPECT_DOUBLE_EQ(tank.MaxFlow, plant ? 0.05 : 0.1);
  EXPECT_EQ(tank.GravityDischarge, plant);
  EXPECT_DOUBLE_EQ(tank.V1Speed, c.Written >= TStage::V1 ? 4 : 2);
  EXPECT_DOUBLE_EQ(tank.V2Speed, c.Written >= TStage::V2 ? 1 : 0.5);
  EXPECT_DOUBLE_EQ(tank.V34Speed, 0.1);
  EXPECT_EQ(form.Loop().PlantConstants().MaxHeight, maxHeight);
  EXPECT_EQ(TkHeightLabel(form)->text(), height);
  EXPECT_EQ(TkPipeAreaLabel(form)->text(), area);
}

INSTANTIATE_TEST_SUITE_P(
    Stages, PlantFailureTest,
    ::testing::Values(
        TApplyFailure{"BadVolume",
                      {"abc", "2", "0.05", "4", "1", "0.3"},
                      "'abc' is not a valid floating point value.",
                      TStage::Nothing},
        TApplyFailure{"BadDiameter",
                      {"2", "", "0.05", "4", "1", "0.3"},
                      "'' is not a valid floating point value.",
                      TStage::Nothing},
        TApplyFailure{"BadFlow",
                      {"2", "2", "1,000.5", "4", "1", "0.3"},
                      "'1.000.5' is not a valid floating point value.",
                      TStage::Nothing},
        TApplyFailure{
            "BadV1", {"2", "2", "0.05", "x", "1", "0.3"}, "'x' is not a valid floating point value.", TStage::Plant},
        TApplyFailure{
            "BadV2", {"2", "2", "0.05", "4", "1 s", "0.3"}, "'1 s' is not a valid floating point value.", TStage::V1},
        TApplyFailure{"BadV34",
                      {"2", "2", "0.05", "4", "1", "0.1.0"},
                      "'0.1.0' is not a valid floating point value.",
                      TStage::V2},
        // A plant the tank model is not defined for is refused before anything is written.
        TApplyFailure{"ZeroVolume",
                      {"0", "2", "0.05", "4", "1", "0.3"},
                      "El volumen del tanque debe ser mayor que cero.",
                      TStage::Nothing},
        TApplyFailure{"NegativeVolume",
                      {"-2", "2", "0.05", "4", "1", "0.3"},
                      "El volumen del tanque debe ser mayor que cero.",
                      TStage::Nothing},
        TApplyFailure{"ZeroDiameter",
                      {"2", "0", "0.05", "4", "1", "0.3"},
                      "El diámetro del tanque debe ser mayor que cero.",
                      TStage::Nothing},
        TApplyFailure{"NegativeDiameter",
                      {"2", "-2", "0.05", "4", "1", "0.3"},
                      "El diámetro del tanque debe ser mayor que cero.",
                      TStage::Nothing},
        TApplyFailure{"NegativeFlow",
                      {"2", "2", "-0.05", "4", "1", "0.3"},
                      "El caudal máximo no puede ser negativo.",
                      TStage::Nothing},
        // Every field is read before any is checked.
        TApplyFailure{"ZeroVolumeAndBadFlow",
                      {"0", "2", "?", "4", "1", "0.3"},
                      "'?' is not a valid floating point value.",
                      TStage::Nothing}),
    [](const ::testing::TestParamInfo<TApplyFailure>& info) { return std::string(info.param.Name); });

TEST(PlantPanelTest, AZeroFlowIsAPlantWithoutFlow) {
  TLocaleScope locale(test::PointLocale());
  TMainForm form;
  ShowForm(form);
  TkFlowEdit(form)->setText(QStringLiteral("0"));
  TkApplyBt(form)->click();
  EXPECT_EQ(form.Loop().Plant().MaxFlow, 0);
  EXPECT_EQ(TkHeightLabel(form)->text(), QStringLiteral("1.27 [m]"));
  EXPECT_EQ(TkPipeAreaLabel(form)->text(), Unit(QStringLiteral("0.0")));
}

class StrokeTimeTest : public ::testing::TestWithParam<const char*> {};

TEST_P(StrokeTimeTest, AStrokeTimeOfZeroOrBelowMakesTheValveJumpToItsDemand) {
  TLocaleScope locale(test::PointLocale());
  TMainForm form;
  ShowForm(form);
  V1SpeedEdit(form)->setText(QString::fromUtf8(GetParam()));
  TkApplyBt(form)->click();
  form.Loop().SetDemand(TValveId::V1, 70);
  // One cycle of the plant: a manual step.
  test::ArmSynchronousSteps(form.Loop());
  form.Loop().HRTimerCallback();
  test::Disarm(form.Loop());
  EXPECT_DOUBLE_EQ(form.Loop().Process().Tank.Openings[0], 70);
}

INSTANTIATE_TEST_SUITE_P(ZeroAndNegative, StrokeTimeTest, ::testing::Values("0", "-1.5"));

}  // namespace
}  // namespace vasorel

#include <gtest/gtest.h>

#include <QStringList>

#include <string>
#include <vector>

#include "console/consoletest.h"
#include "console/inputstest.h"
#include "console/mainform.h"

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
  f.TkVolumeEdit->setText(QString::fromUtf8(t.Volume));
  f.TkDiameterEdit->setText(QString::fromUtf8(t.Diameter));
  f.TkFlowEdit->setText(QString::fromUtf8(t.Flow));
  f.V1SpeedEdit->setText(QString::fromUtf8(t.V1));
  f.V2SpeedEdit->setText(QString::fromUtf8(t.V2));
  f.V34SpeedEdit->setText(QString::fromUtf8(t.V34));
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
  form.TkGravityDischRadio->setChecked(true);
  form.TkApplyBt->click();
  EXPECT_EQ(form.TkHeightLabel->text(), QString::fromUtf8(c.Height) + QStringLiteral(" [m]"));
  EXPECT_EQ(form.TkPipeAreaLabel->text(), Unit(QString::fromUtf8(c.Area)));
  EXPECT_TRUE(form.Loop().TankTh->IsGravityDischarge());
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
  EXPECT_DOUBLE_EQ(form.Loop().TankTh->Volume(), 1);
  EXPECT_DOUBLE_EQ(form.Loop().TankTh->Radius(), 0.5);
  EXPECT_DOUBLE_EQ(form.Loop().TankTh->MaxFlow(), 0.1);
  EXPECT_FALSE(form.Loop().TankTh->IsGravityDischarge());
  EXPECT_DOUBLE_EQ(form.Loop().TankTh->V1Speed(), 2);
  EXPECT_DOUBLE_EQ(form.Loop().TankTh->V2Speed(), 0.5);
  EXPECT_DOUBLE_EQ(form.Loop().TankTh->V34Speed(), 0.1);
  EXPECT_EQ(form.TkHeightLabel->text(), QStringLiteral("1,27 [m]"));
  EXPECT_EQ(form.TkPipeAreaLabel->text(), Unit(QStringLiteral("200,2")));
}

TEST(PlantPanelTest, SwitchingTheOutletLawWaitsForApply) {
  TMainForm form;
  ShowForm(form);
  form.TkGravityDischRadio->setChecked(true);
  EXPECT_FALSE(form.Loop().TankTh->IsGravityDischarge());
  form.TkApplyBt->click();
  EXPECT_TRUE(form.Loop().TankTh->IsGravityDischarge());
  form.TkConstantDischRadio->setChecked(true);
  form.TkApplyBt->click();
  EXPECT_FALSE(form.Loop().TankTh->IsGravityDischarge());
}

TEST(PlantPanelTest, WithoutATankApplyDoesNothing) {
  TMainForm form;
  form.TkVolumeEdit->setText(QStringLiteral("abc"));
  form.TkApplyBtClick();
  EXPECT_EQ(form.Loop().TankTh, nullptr);
  EXPECT_TRUE(form.TkHeightLabel->text().isEmpty());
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
  const QString height = form.TkHeightLabel->text();
  const QString area = form.TkPipeAreaLabel->text();
  const double maxHeight = form.Loop().TankTh->GetMaxHeight();
  Type(form, c.Typed);
  form.TkGravityDischRadio->setChecked(true);

  TErrorBoxRecorder box;
  form.TkApplyBt->click();

  EXPECT_EQ(box.Messages, QStringList{QString::fromUtf8(c.Message)});
  const TTank& tank = *form.Loop().TankTh;
  const bool plant = c.Written >= TStage::Plant;
  EXPECT_DOUBLE_EQ(tank.Volume(), plant ? 2 : 1);
  EXPECT_DOUBLE_EQ(tank.Radius(), plant ? 1 : 0.5);
  EXPECT_DOUBLE_EQ(tank.MaxFlow(), plant ? 0.05 : 0.1);
  EXPECT_EQ(tank.IsGravityDischarge(), plant);
  EXPECT_DOUBLE_EQ(tank.V1Speed(), c.Written >= TStage::V1 ? 4 : 2);
  EXPECT_DOUBLE_EQ(tank.V2Speed(), c.Written >= TStage::V2 ? 1 : 0.5);
  EXPECT_DOUBLE_EQ(tank.V34Speed(), 0.1);
  EXPECT_EQ(tank.GetMaxHeight(), maxHeight);
  EXPECT_EQ(form.TkHeightLabel->text(), height);
  EXPECT_EQ(form.TkPipeAreaLabel->text(), area);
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
  form.TkFlowEdit->setText(QStringLiteral("0"));
  form.TkApplyBt->click();
  EXPECT_EQ(form.Loop().TankTh->MaxFlow(), 0);
  EXPECT_EQ(form.TkHeightLabel->text(), QStringLiteral("1.27 [m]"));
  EXPECT_EQ(form.TkPipeAreaLabel->text(), Unit(QStringLiteral("0.0")));
}

class StrokeTimeTest : public ::testing::TestWithParam<const char*> {};

TEST_P(StrokeTimeTest, AStrokeTimeOfZeroOrBelowMakesTheValveJumpToItsDemand) {
  TLocaleScope locale(test::PointLocale());
  TMainForm form;
  ShowForm(form);
  form.V1SpeedEdit->setText(QString::fromUtf8(GetParam()));
  form.TkApplyBt->click();
  form.Loop().TankTh->SetCharge(70);
  form.Loop().TankTh->Update();
  EXPECT_DOUBLE_EQ(form.Loop().TankTh->Charge(), 70);
}

INSTANTIATE_TEST_SUITE_P(ZeroAndNegative, StrokeTimeTest, ::testing::Values("0", "-1.5"));

}  // namespace
}  // namespace vasorel

/*
 * These tests check that a student's actions survive being written as words and read back, and
 * that a replay feeds them to the control loop at the right steps. An action becomes a name and a
 * value text, and parsing the pair must rebuild it exactly, since a rounded value could make a
 * replayed run differ from the recorded one. The words for the controller options have tables of
 * their own, for accepted texts and for the exact messages of refused ones. The last test steps a
 * loop by hand to see when each action takes effect.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/loopbuilder.h"
#include "exercise/actions.h"
#include "support/testloops.h"

namespace vasorel {
namespace {

// The order of the arguments matters: numbers and flags convert into each other without an error,
// so a swapped pair would compile and set the wrong options.
TPidOptions Options(TAntiWindup aw, double n, bool dm, double b, bool ss, bool ff) {
  TPidOptions options;
  options.AntiWindup = aw;
  options.FilterN = n;
  options.DerivativeOnMeasurement = dm;
  options.SetpointWeight = b;
  options.BumplessApply = ss;
  options.Feedforward = ff;
  return options;
}

// Compares with == and no tolerance, because the texts have to restore every bit. The tuning and
// plant fields are listed by hand: a field added to either type must be added here too, or its
// loss in the text would go unnoticed.
bool Same(const TStudentAction& a, const TStudentAction& b) {
  const TAppliedTuning& t = a.Tuning;
  const TAppliedTuning& u = b.Tuning;
  return a.Kind == b.Kind && a.Value == b.Value && a.Flag == b.Flag && t.Kp == u.Kp && t.Ki == u.Ki && t.Kd == u.Kd &&
         t.TI == u.TI && t.TD == u.TD && a.Options == b.Options && a.Plant.Volume == b.Plant.Volume &&
         a.Plant.Diameter == b.Plant.Diameter && a.Plant.MaxFlow == b.Plant.MaxFlow &&
         a.Plant.GravityDischarge == b.Plant.GravityDischarge && a.Plant.V1Speed == b.Plant.V1Speed &&
         a.Plant.V2Speed == b.Plant.V2Speed && a.Plant.V34Speed == b.Plant.V34Speed;
}

// Every kind of action, with values that no short decimal writes exactly, read back bit for bit.
TEST(StudentActionTest, EveryKindReadsBackFromItsWordsExactly) {
  // The two empty optionals must come back empty, not as 0. The sum 0.1 + 0.2 is
  // 0.30000000000000004 as a double, so a text cut to 15 digits would read back as a different
  // number.
  TPlantEntry partial{2.0 / 3, 1.1, 0.1 + 0.2, true, 1.0 / 7, std::nullopt, std::nullopt};
  const std::vector<TStudentAction> actions{
      TStudentAction::Of(TActionKind::Setpoint, 100.0 / 3),
      TStudentAction::Valve(TValveId::V1, 12.3),
      TStudentAction::Valve(TValveId::V2, 0.1 + 0.2),
      TStudentAction::Valve(TValveId::V3, 25),
      TStudentAction::Valve(TValveId::V4, 1e-9),
      TStudentAction::Of(TActionKind::Noise, 9.99),
      TStudentAction::Apply({9.408, 9.408 / 2, 9.408 * 0.5, 2000, 500}, false),
      TStudentAction::Apply({1.0 / 3, 0.123456789012345, 7e-5, 2147483647u, 0}, true),
      TStudentAction::Switch(TActionKind::Automatic, true),
      TStudentAction::Switch(TActionKind::Automatic, false),
      TStudentAction::Switch(TActionKind::DrivenValve, false),
      TStudentAction::WithOptions(Options(TAntiWindup::BackCalculation, 10.0 / 3, true, 0.3, true, true)),
      TStudentAction::WithOptions({}),
      TStudentAction::Of(TActionKind::ResetPid, 0),
      TStudentAction::WithPlant(partial),
      TStudentAction::WithPlant(EntryOf(DefaultPlant)),
      TStudentAction::Of(TActionKind::DeadTime, 1.37),
      TStudentAction::InMode(TControlMode::Manual),
      TStudentAction::InMode(TControlMode::Automatic),
      TStudentAction::InMode(TControlMode::External),
      TStudentAction::InStructure(TCascadeMode::Simple),
      TStudentAction::InStructure(TCascadeMode::Cascade),
      TStudentAction::InStructure(TCascadeMode::Internal),
      TStudentAction::ApplyFlow({0.8, 0.8 / 0.2, 0, 200, 0}, false),
      TStudentAction::ApplyFlow({1.0 / 3, 1.0 / 7, 1e-3, 150, 5}, true),
      TStudentAction::Of(TActionKind::FlowSetpoint, 100.0 / 7),
      TStudentAction::Of(TActionKind::Pressure, 0.6 * 100),
  };
  for (const TStudentAction& action : actions) {
    const std::string name(ActionName(action.Kind));
    const std::string value = ActionValueText(action);
    SCOPED_TRACE(name + " " + value);
    // Semicolons separate the fields of the recorded lines, so one inside a value would split it
    // in two.
    EXPECT_EQ(value.find(';'), std::string::npos);
    EXPECT_TRUE(Same(ParseAction(name, value), action));
  }
}

// A text and the options it must produce. Options that the text does not name are expected at
// their defaults.
struct TOptionsCase {
  const char* Text;
  TPidOptions Options;
};

class PidOptionsWordsTest : public ::testing::TestWithParam<TOptionsCase> {};

TEST_P(PidOptionsWordsTest, ReadsTheCommandLinesAndTheScorecardsWords) {
  EXPECT_EQ(ParsePidOptions(GetParam().Text), GetParam().Options);
}

// Words may be separated by commas or spaces. Unnamed options keep the clamp, N 0, b 1 and all
// flags off, so "aw=limite" and "N=0" equal an empty text, while "b=0" really changes the weight.
INSTANTIATE_TEST_SUITE_P(
    Table, PidOptionsWordsTest,
    ::testing::Values(
        TOptionsCase{"", {}}, TOptionsCase{"aw=limite", {}},
        TOptionsCase{"aw=cond,N=10,dm,b=0.5", Options(TAntiWindup::Conditional, 10, true, 0.5, false, false)},
        TOptionsCase{"aw=retro N=2 ss ff", Options(TAntiWindup::BackCalculation, 2, false, 1, true, true)},
        TOptionsCase{"N=0", {}}, TOptionsCase{"b=0", Options(TAntiWindup::Clamp, 0, false, 0, false, false)}));

// Each option here differs from its default, so one left out of the text would come back changed
// and fail the comparison.
TEST(PidOptionsWordsTest, TheScorecardsTextReadsBackAsItsOptions) {
  const TPidOptions options = Options(TAntiWindup::Conditional, 12.5, true, 0.25, true, true);
  EXPECT_EQ(ParsePidOptions(PidOptionsText(options)), options);
}

struct TBadOptionsCase {
  const char* Text;
  const char* Message;
};

class BadPidOptionsTest : public ::testing::TestWithParam<TBadOptionsCase> {};

// FAIL is reached only if nothing was thrown. An exception of another type is not caught here, and
// the test framework reports it as a failure.
TEST_P(BadPidOptionsTest, IsRefusedNamingTheWord) {
  try {
    ParsePidOptions(GetParam().Text);
    FAIL() << "accepted " << GetParam().Text;
  } catch (const EActionError& error) {
    EXPECT_EQ(std::string(error.what()), GetParam().Message);
  }
}

// The messages are compared whole. In "b=0,5" the comma separates words, so "b=0" is read as valid
// and the complaint is about "5"; this is why the message points to the decimal point. N=1 falls
// in the gap between 0 and the range from 2 to 50, and "dm=1" is refused because dm takes no
// value.
INSTANTIATE_TEST_SUITE_P(
    Table, BadPidOptionsTest,
    ::testing::Values(TBadOptionsCase{"aw=mucho", "la opción «aw» vale «mucho»; debe ser limite, cond o retro."},
                      TBadOptionsCase{"N=1", "El filtro derivativo N debe ser 0 (sin filtro) o estar entre 2 y 50."},
                      TBadOptionsCase{"b=0,5",
                                      "la opción «5» no existe; las opciones son aw=limite|cond|retro, N=número (0 sin "
                                      "filtro), dm, b=número, ss y ff (con punto decimal: b=0.5)."},
                      TBadOptionsCase{"b=x", "la opción «b» vale «x», que no es un número (con punto decimal: b=0.5)."},
                      TBadOptionsCase{"dm,dm", "la opción «dm» se da dos veces."},
                      TBadOptionsCase{
                          "dm=1",
                          "la opción «dm=1» no existe; las opciones son aw=limite|cond|retro, N=número (0 sin "
                          "filtro), dm, b=número, ss y ff (con punto decimal: b=0.5)."}));

TEST(StudentActionTest, AWordThatIsNoActionIsRefused) {
  EXPECT_THROW(ParseAction("volar", "1"), EActionError);
  EXPECT_THROW(ParseAction("consigna", "mucho"), EActionError);
  EXPECT_THROW(ParseAction("automatico", "si"), EActionError);
  EXPECT_THROW(ParseAction("modo", "remoto"), EActionError);
  EXPECT_THROW(ParseAction("estructura", "cascade"), EActionError);
  EXPECT_THROW(ParseAction("presion", "alta"), EActionError);
  // A tuning needs all its words, so two gains alone are refused. The next line has them all but
  // gives ti as 1.5, which is refused as well.
  EXPECT_THROW(ParseAction("sintonia", "kp=1 ki=2"), EActionError);
  EXPECT_THROW(ParseAction("sintonia", "kp=1 ki=2 kd=3 ti=1.5 td=0"), EActionError);
  EXPECT_THROW(ParseAction("planta", "volumen_m3=0 diametro_m=1 caudal_max_m3s=0.1 descarga=constante"), EActionError);
}

// The replay gives each action before the step it was stamped with, in the order recorded.
TEST(ActionReplayTest, GivesEachActionBeforeItsStepInOrder) {
  // With the manual driver no timer runs the loop, so each call to HRTimerCallback below is
  // exactly one step.
  const auto loop = test::PlantLoop().Driver(TTimerDriver::Manual).Build();
  TActionReplay replay({{3, TStudentAction::Of(TActionKind::Setpoint, 40)},
                        {3, TStudentAction::Of(TActionKind::Setpoint, 45)},
                        {7, TStudentAction::Valve(TValveId::V3, 12)}},
                       *loop);
  loop->AddPart(TStage::Schedule, replay);
  // The replay is added before the run begins, and the steps are armed only once it has begun.
  loop->BeginRun();
  test::ArmSynchronousSteps(*loop);
  std::vector<TStepSnapshot> shots;
  for (int i = 0; i < 8; ++i) {
    loop->HRTimerCallback();
    shots.push_back(loop->LastSnapshot());
  }
  test::Disarm(*loop);
  // The replay is declared after the loop and so is destroyed first; removing it keeps the loop
  // from holding a part that is gone.
  loop->RemovePart(replay);
  // shots[i] is taken after step i + 1. The actions stamped 3 therefore show first in shots[2],
  // where 45 stands because it came after 40, and the one stamped 7 shows in shots[6]. The entries
  // just before them are still 0, so nothing is applied early.
  EXPECT_EQ(shots[1].SpRequest, 0);
  EXPECT_EQ(shots[2].SpRequest, 45);
  EXPECT_EQ(shots[5].Tank.Demands[2], 0);
  EXPECT_EQ(shots[6].Tank.Demands[2], 12);
}

}  // namespace
}  // namespace vasorel

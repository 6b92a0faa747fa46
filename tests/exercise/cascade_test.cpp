// Exercises with the flow loop: [cascada], presion, consigna_caudal and modo at the start and in
// events, criteria on the flow loop's events, every bad value told in Spanish.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "badfile.h"
#include "control/loopbuilder.h"
#include "exercise/exercise.h"
#include "exercise/grading.h"
#include "exercise/player.h"
#include "exercise/simulate.h"

namespace vasorel {
namespace {

const std::string Head = "titulo = \"x\"\nduracion_s = 60\n";  // lines 1 and 2
const std::string Start =
    "[inicio]\nnivel = 50\nconsigna = 50\nv1 = 30\nv2 = 30\nautomatico = true\npresion = 90\n";  // 3..9

// The file text names a value in one table and leaves it out in another, so the test shows both
// what is read and what stays empty. The two criteria grade the same event, one on each loop,
// which is allowed because a pressure change is a load for both.
TEST(CascadeExerciseReaderTest, ReadsTheStructureThePressureAndTheFlowSetpointAtTheStartAndInEvents) {
  const TExercise e = ParseExercise(Head + Start + "[cascada]\nmodo = \"interno\"\nkp = 1.2\nti_ms = 250\n" +
                                    "[[evento]]\nt_s = 5\nconsigna_caudal = 40\n"
                                    "[[evento]]\nt_s = 10\nmodo = \"cascada\"\n"
                                    "[[evento]]\nt_s = 20\npresion = 60\n"
                                    "[[criterio]]\nevento = 3\nlazo = \"caudal\"\ncifra = \"IAE\"\nmax = 4\n"
                                    "[[criterio]]\nevento = 3\nlazo = \"nivel\"\ncifra = \"error_pico\"\nmax = 1\n");
  EXPECT_EQ(e.Start.Pressure, 90);
  // Start gives no consigna_caudal, so the optional stays empty instead of holding a default
  // number that could pass for a request.
  EXPECT_FALSE(e.Start.FlowSetpoint);
  EXPECT_EQ(e.Cascade.Mode, TCascadeMode::Internal);
  ASSERT_TRUE(e.Cascade.Tuning);
  EXPECT_EQ(e.Cascade.Tuning->Kp, 1.2);
  EXPECT_EQ(e.Cascade.Tuning->TI, 250u);
  // td_ms is missing from [cascada] although kp is there, and the derivative time then reads as 0.
  EXPECT_EQ(e.Cascade.Tuning->TD, 0u);
  ASSERT_EQ(e.Events.size(), 3u);
  EXPECT_EQ(e.Events[0].FlowSetpoint, 40);
  EXPECT_EQ(e.Events[1].Mode, TCascadeMode::Cascade);
  // An event holds only what it changes. The second one names just a mode, so its pressure must be
  // empty, or playing it would also move the pressure.
  EXPECT_FALSE(e.Events[1].Pressure);
  EXPECT_EQ(e.Events[2].Pressure, 60);
  ASSERT_EQ(e.Criteria.size(), 2u);
  EXPECT_EQ(e.Criteria[0].Loop, TLoopId::Flow);
  EXPECT_EQ(e.Criteria[1].Loop, TLoopId::Level);
  EXPECT_EQ(CriterionScopeText(e.Criteria[0], ','), "3 (caudal)");
  // Naming the level loop gives the same text as a plain event number; only the flow loop is
  // spelled out in brackets.
  EXPECT_EQ(CriterionScopeText(e.Criteria[1], ','), "3");

  // Without [cascada] the run is the simple loop, at the nominal pressure, the flow tuning the student's.
  const TExercise plain = ParseExercise(Head);
  EXPECT_EQ(plain.Cascade.Mode, TCascadeMode::Simple);
  EXPECT_FALSE(plain.Cascade.Tuning);
  EXPECT_EQ(plain.Start.Pressure, 100);
}

class CascadeExerciseBadFileTest : public ::testing::TestWithParam<TBadCase> {};

// The comparison is on the whole message, so a reworded text in the reader fails here even when
// the refusal itself is still right.
TEST_P(CascadeExerciseBadFileTest, IsRefusedWithItsLineAndSpanishMessage) { ExpectRefused(GetParam()); }

const std::string Cascade = "[cascada]\nmodo = \"cascada\"\n";  // 10..11
const std::string Criterion = "[[criterio]]\nevento = 1\ncifra = \"IAE\"\nmax = 1\n";

INSTANTIATE_TEST_SUITE_P(
    Table, CascadeExerciseBadFileTest,
    ::testing::Values(
        TBadCase{"UnknownMode", Head + "[cascada]\nmodo = \"doble\"\n", 4,
                 "Línea 4: «modo» en [cascada] vale \"doble\"; debe ser \"simple\" o \"cascada\" o \"interno\"."},
        TBadCase{"MissingMode", Head + "[cascada]\nkp = 1\n", 3,
                 "Línea 3: falta la clave obligatoria «modo» en [cascada]."},
        TBadCase{"TimesWithoutKp", Head + "[cascada]\nmodo = \"cascada\"\nti_ms = 200\n", 3,
                 "Línea 3: falta la clave obligatoria «kp» en [cascada]."},
        TBadCase{"UnknownCascadeKey", Head + "[cascada]\nmodo = \"cascada\"\nti = 200\n", 5,
                 "Línea 5: la clave «ti» no existe en [cascada]; las claves posibles son: modo, kp, ti_ms, td_ms."},
        TBadCase{"PressureOverRange", Head + "[inicio]\npresion = 200\n", 4,
                 "Línea 4: «presion» en [inicio] vale 200, fuera de su rango (de 0 a 150)."},
        TBadCase{"PressureWithComma", Head + "[[evento]]\nt_s = 5\npresion = 60,5\n", 5,
                 "Línea 5: «presion» lleva coma decimal (60,5); use punto decimal: 60.5."},
        TBadCase{"FlowSetpointOverRange",
                 Head + "[cascada]\nmodo = \"interno\"\n[[evento]]\nt_s = 5\nconsigna_caudal = 120\n", 7,
                 "Línea 7: «consigna_caudal» en el evento 1 vale 120, fuera de su rango (de 0 a 100)."},
        TBadCase{"CascadeOnTheOutlet", Head + "[inicio]\nvalvula = \"descarga\"\n" + Cascade, 6,
                 "Línea 6: [cascada] tiene modo = \"cascada\", pero en [inicio] el controlador mueve V2 (valvula = "
                 "\"descarga\"): la cascada mueve V1; ponga valvula = \"carga\" o modo = \"simple\"."},
        TBadCase{"CascadeEventOnTheOutlet",
                 Head + "[inicio]\nvalvula = \"descarga\"\n[[evento]]\nt_s = 5\nmodo = \"interno\"\n", 5,
                 "Línea 5: el evento 1 pasa a modo = \"interno\", pero el controlador mueve V2: la cascada mueve V1; "
                 "ponga valvula = \"carga\" en [inicio]."},
        TBadCase{"V1MovedInCascade", Head + "[cascada]\nmodo = \"interno\"\n[[evento]]\nt_s = 5\nv1 = 40\n", 5,
                 "Línea 5: el evento 1 mueve V1, que con modo = \"interno\" mueve el controlador de caudal; pase antes "
                 "a modo = \"simple\"."},
        TBadCase{"FlowSetpointInTheSimpleLoop", Head + "[inicio]\nconsigna_caudal = 30\n", 4,
                 "Línea 4: «consigna_caudal» en [inicio] no cuenta: con modo = \"simple\" el controlador de caudal no "
                 "la sigue: solo la sigue con modo = \"interno\", o en \"cascada\" con el nivel en manual."},
        TBadCase{"FlowSetpointInCascadeInAutomatic",
                 Head + Start + Cascade + "[[evento]]\nt_s = 5\nconsigna_caudal = 30\n", 12,
                 "Línea 12: «consigna_caudal» en el evento 1 no cuenta: con modo = \"cascada\" con el nivel en "
                 "automático (el controlador de nivel la fija) el controlador de caudal no la sigue: solo la sigue "
                 "con modo = \"interno\", o en \"cascada\" con el nivel en manual."},
        TBadCase{"UnknownLoop",
                 Head + Start + "[[evento]]\nt_s = 5\npresion = 60\n" + Criterion + "lazo = \"presion\"\n", 17,
                 "Línea 17: «lazo» en el criterio 1 vale \"presion\"; debe ser \"nivel\" o \"caudal\"."},
        TBadCase{"LoopOfARunFigure",
                 Head + Start + "[[criterio]]\ncifra = \"amplitud_nivel\"\nmax = 1\nlazo = \"caudal\"\n", 13,
                 "Línea 13: el criterio 1 califica \"amplitud_nivel\", una cifra de toda la marcha del nivel: quite "
                 "«lazo»."},
        TBadCase{"FlowCriterionInTheSimpleLoop",
                 Head + Start + "[[evento]]\nt_s = 5\npresion = 60\n" + Criterion + "lazo = \"caudal\"\n", 13,
                 "Línea 13: el criterio 1 no se puede calificar en el lazo de caudal: el evento 1 ocurre con modo = "
                 "\"simple\", sin controlador de caudal."},
        TBadCase{"FlowCriterionOfALevelLoad",
                 Head + Start + Cascade + "[[evento]]\nt_s = 5\nv3 = 10\n" + Criterion + "lazo = \"caudal\"\n", 15,
                 "Línea 15: el criterio 1 no se puede calificar en el lazo de caudal: el evento 1 no cambia la presión "
                 "ni la consigna de caudal, ni pone en marcha el controlador de caudal, así que la evaluación no abre "
                 "un evento del caudal."},
        TBadCase{"LevelCriterionInInternalMode",
                 Head + Start + "[cascada]\nmodo = \"interno\"\n[[evento]]\nt_s = 5\npresion = 60\n" + Criterion, 15,
                 "Línea 15: el criterio 1 no se puede calificar: el evento 1 ocurre con modo = \"interno\", donde el "
                 "nivel no se controla."}),
    [](const auto& info) { return std::string(info.param.Name); });

// The same exercise in cascade, played by hand: the pressure, the mode and the flow setpoint land
// on their events' steps, the level's and the flow's events are graded each on its own loop.
TEST(CascadeExercisePlayTest, EventsLandOnTheirStepsAndEachLoopIsGradedOnItsOwnEvents) {
  // At 100 steps a second the events fall on steps 500, 1500 and 3000. The run starts in internal
  // mode, so the level has no event until the second one hands it the flow setpoint. From then on
  // a pressure change disturbs both loops.
  const TExercise e =
      ParseExercise(Head + Start +
                    "[cascada]\nmodo = \"interno\"\n"
                    "[[evento]]\nt_s = 5\nconsigna_caudal = 35\n"  // 1: a setpoint step of the flow
                    "[[evento]]\nt_s = 15\nmodo = \"cascada\"\n"   // 2: the level takes over
                    "[[evento]]\nt_s = 30\npresion = 60\n"         // 3: a load of both
                    "[[criterio]]\nevento = 1\nlazo = \"caudal\"\ncifra = \"sobreoscilacion_pct\"\nmax = 50\n"
                    "[[criterio]]\nevento = 3\nlazo = \"caudal\"\ncifra = \"IAE\"\nmax = 4\n"
                    "[[criterio]]\nevento = 3\ncifra = \"error_pico\"\nmax = 0.4\n");
  const TExerciseOutcome outcome = SimulateExercise(e, DefaultTuning);
  // Loops and kinds are gathered in the order the evaluation opened the events, and compared as
  // whole lists, so a missing, extra or swapped event shows up at once.
  std::vector<TLoopId> loops;
  std::vector<TEventKind> kinds;
  for (const TEvent& event : outcome.Events) {
    loops.push_back(event.Loop);
    kinds.push_back(event.Kind);
  }
  // The flow's start, its step, the level's start in cascade, the pressure on both.
  EXPECT_EQ(loops, (std::vector<TLoopId>{TLoopId::Flow, TLoopId::Flow, TLoopId::Level, TLoopId::Level, TLoopId::Flow}));
  // Three exercise events and the start give five evaluation events, because the pressure drop
  // opens one on each loop. A criterion on event 3 therefore needs its loop as well as its step to
  // find the right figures.
  EXPECT_EQ(kinds, (std::vector<TEventKind>{TEventKind::Automatic, TEventKind::Setpoint, TEventKind::Automatic,
                                            TEventKind::Load, TEventKind::Load}));
  // Refresh r covers steps 4r + 1 to 4r + 4, so refresh 124 covers 497 to 500.
  EXPECT_EQ(outcome.Events[1].StartRefresh, 124);  // step 500 is refresh 124's last
  // From V1's flow at the start, 30 % open at 90 % of the pressure, to the new setpoint.
  EXPECT_NEAR(outcome.Events[1].From, 30 * std::sqrt(0.9), 1e-9);
  EXPECT_EQ(outcome.Events[1].To, 35);
  // The values come from a simulated run and are not worked out by hand, so the test asks only
  // that each exists and lies inside its limit.
  ASSERT_EQ(outcome.Grade.Criteria.size(), 3u);
  for (const TCriterionGrade& criterion : outcome.Grade.Criteria) {
    ASSERT_TRUE(criterion.Value) << criterion.Number;
    EXPECT_TRUE(criterion.Passed) << criterion.Number << " " << *criterion.Value;
  }
  EXPECT_EQ(ResultLines(outcome.Grade, '.')[2].substr(0, 8), "2;3;IAE;");
  EXPECT_TRUE(ResultLines(outcome.Grade, '.')[2].ends_with(";caudal"));
  EXPECT_TRUE(ResultLines(outcome.Grade, '.')[3].ends_with(";nivel"));
}

TEST(CascadeExercisePlayTest, PrepareSetsTheStructureThePressureAndTheFlowTuningAndSetpoint) {
  const TExercise e = ParseExercise(Head + Start + "[cascada]\nmodo = \"interno\"\nkp = 1.5\nti_ms = 300\n");
  // With the manual driver no timer thread runs, and a step is taken only when the test calls
  // HRTimerCallback.
  const std::unique_ptr<TControlLoop> loop =
      TLoopBuilder().Cycle(CycleForTimer(1)).Driver(TTimerDriver::Manual).Build();
  // The loop is first put in a different mode with its own flow setpoint, so the checks below fail
  // if the preparation leaves any of the student's state behind. The switch returns whether it was
  // accepted, and the test would prove little without it.
  ASSERT_TRUE(loop->SetCascadeMode(TCascadeMode::Cascade));
  loop->SetFlowSetpoint(70);  // the student's, before: not the exercise's
  PrepareExerciseRun(e, *loop);
  EXPECT_EQ(loop->CascadeMode(), TCascadeMode::Internal);
  EXPECT_EQ(loop->SupplyPressure(), 90);
  EXPECT_EQ(loop->FlowTuning().Kp, 1.5);
  EXPECT_EQ(loop->FlowTuning().TI, 300u);
  // The preparation comes before the run begins, so the first step already works from the
  // exercise's state. One callback is one step, enough to see whether the start gives a jump.
  loop->BeginRun();
  loop->SetTimerActive(true);
  loop->SetRunning(true);
  loop->HRTimerCallback();
  const TStepSnapshot first = loop->LastSnapshot();
  // At rest: the flow setpoint is V1's flow at the start, V1 stays where it was.
  EXPECT_NEAR(first.Flow.Setpoint, 30 * std::sqrt(0.9), 1e-9);
  // Flow goes with the square root of the pressure: 30 % open at 90 % gives about 28.46, not 30.
  // Setpoint and measurement being equal means no error on the first step, and so the demand on V1
  // stays at 30.
  EXPECT_NEAR(first.Flow.Measurement, 30 * std::sqrt(0.9), 1e-9);
  EXPECT_NEAR(first.Tank.Demands[0], 30, 1e-9);
  // The timer is switched off before the same loop is prepared for a second exercise.
  loop->SetTimerActive(false);

  // An exercise without [cascada] always runs the simple loop.
  PrepareExerciseRun(ParseExercise(Head), *loop);
  // The loop comes from internal mode at a pressure of 90, so both values must be set back
  // actively; an exercise that says nothing about them does not mean leaving them alone.
  EXPECT_EQ(loop->CascadeMode(), TCascadeMode::Simple);
  EXPECT_EQ(loop->SupplyPressure(), 100);
}

}  // namespace
}  // namespace vasorel

// An exercise's real valves ([planta.vN]), its faults ([[falla]]) and its criteria on figures of a
// whole stretch of the run: read, played at their steps, graded and named in the results file.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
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

constexpr const char* ValvesAndFaults = R"(titulo = "Válvulas y fallas"
duracion_s = 90

[planta]
descarga = "constante"

[planta.v1]
friccion_s = 5
friccion_j = 1.5
holgura = 0.5

[planta.v2]
caracteristica = "igual_porcentaje"
rangeabilidad = 30

[planta.v4]
caracteristica = "apertura_rapida"

[[falla]]
t_s = 0
tipo = "congelada"
duracion_s = 0.5

[[falla]]
t_s = 12.345
tipo = "sesgo"
valor = -2.5
oculta = true

[[falla]]
t_s = 30
tipo = "fuga"
valor = 10
duracion_s = 20.004

[[criterio]]
cifra = "amplitud_nivel"
desde_s = 30
hasta_s = 60
max = 1

[[criterio]]
cifra = "friccion_s_aparente"
min = 4
)";

TEST(ValvesFaultsReaderTest, ReadsTheValvesTheFaultsAndTheRunCriteria) {
  const TExercise e = ParseExercise(ValvesAndFaults);
  // Only the three keys given for V1 are set here; comparing the whole struct also checks that the
  // characteristic and the rangeability keep their defaults.
  TValveSettings v1;
  v1.StictionS = 5;
  v1.StictionJ = 1.5;
  v1.Backlash = 0.5;
  EXPECT_EQ(e.Valves[0], v1);
  EXPECT_EQ(e.Valves[1].Characteristic, TCharacteristic::EqualPercentage);
  EXPECT_EQ(e.Valves[1].Rangeability, 30);
  EXPECT_EQ(e.Valves[2], TValveSettings{});  // not given: the ideal valve
  EXPECT_EQ(e.Valves[3].Characteristic, TCharacteristic::QuickOpening);
  EXPECT_EQ(e.Valves[3].Rangeability, DefaultRangeability);

  ASSERT_EQ(e.Faults.size(), 3u);
  EXPECT_EQ(e.Faults[0].Kind, TFaultKind::Frozen);
  EXPECT_EQ(e.Faults[0].Time, 0);
  EXPECT_EQ(e.Faults[0].Duration, 0.5);
  EXPECT_FALSE(e.Faults[0].Hidden);
  EXPECT_EQ(e.Faults[0].Line, 19);
  EXPECT_EQ(e.Faults[1].Kind, TFaultKind::Bias);
  EXPECT_EQ(e.Faults[1].Value, -2.5);
  // A fault without duracion_s gets this marker in place of a length, and the player turns it into
  // NoEndStep.
  EXPECT_EQ(e.Faults[1].Duration, UntilTheEnd);
  EXPECT_TRUE(e.Faults[1].Hidden);
  EXPECT_EQ(e.Faults[2].Kind, TFaultKind::Leak);

  ASSERT_EQ(e.Criteria.size(), 2u);
  EXPECT_TRUE(e.Criteria[0].OfTheRun());
  EXPECT_EQ(e.Criteria[0].From, 30);
  EXPECT_EQ(e.Criteria[0].To, 60);
  EXPECT_EQ(e.Criteria[1].From, 0);
  // An absent hasta_s stays an empty optional and is not replaced by the exercise's duration,
  // which lets the scope text say \"fin\" below.
  EXPECT_FALSE(e.Criteria[1].To);
  EXPECT_EQ(CriterionScopeText(e.Criteria[0], ','), "30–60");
  EXPECT_EQ(CriterionScopeText(e.Criteria[1], ','), "0–fin");
  // Whole seconds are written without decimals and others with the mark asked for: 12.5 with a
  // comma reads \"12,5\".
  TCriterion fractional = e.Criteria[0];
  fractional.From = 12.5;
  EXPECT_EQ(CriterionScopeText(fractional, ','), "12,5–60");
}

const std::string Head = "titulo = \"x\"\nduracion_s = 90\n";  // lines 1 and 2

class ValvesFaultsBadFileTest : public ::testing::TestWithParam<TBadCase> {};

TEST_P(ValvesFaultsBadFileTest, IsRefusedWithItsLineAndSpanishMessage) { ExpectRefused(GetParam()); }

std::string Faults(int count) {
  std::string text;
  for (int k = 0; k < count; ++k) text += "[[falla]]\nt_s = 1\ntipo = \"ruido\"\nvalor = 1\n";
  return text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ValvesFaultsBadFileTest,
    ::testing::Values(
        TBadCase{"JumpAboveBand", Head + "[planta.v1]\nfriccion_s = 2\nfriccion_j = 3\n", 5,
                 "Línea 5: «friccion_j» en [planta.v1] vale 3, más que «friccion_s» (2): el salto J no puede ser "
                 "mayor que la banda S."},
        TBadCase{"JumpWithoutBand", Head + "[planta.v2]\nfriccion_j = 1\n", 4,
                 "Línea 4: «friccion_j» en [planta.v2] vale 1, más que «friccion_s» (0): el salto J no puede ser "
                 "mayor que la banda S."},
        TBadCase{"BandOverRange", Head + "[planta.v1]\nfriccion_s = 120\n", 4,
                 "Línea 4: «friccion_s» en [planta.v1] vale 120, fuera de su rango (de 0 a 100)."},
        TBadCase{"NegativePlay", Head + "[planta.v3]\nholgura = -1\n", 4,
                 "Línea 4: «holgura» en [planta.v3] vale -1, fuera de su rango (de 0 a 100)."},
        TBadCase{"UnknownCharacteristic", Head + "[planta.v2]\ncaracteristica = \"logaritmica\"\n", 4,
                 "Línea 4: «caracteristica» en [planta.v2] vale \"logaritmica\"; debe ser \"lineal\" o "
                 "\"igual_porcentaje\" o \"apertura_rapida\"."},
        TBadCase{"RangeabilityOverRange",
                 Head + "[planta.v2]\ncaracteristica = \"igual_porcentaje\"\nrangeabilidad = 1\n", 5,
                 "Línea 5: «rangeabilidad» en [planta.v2] vale 1, fuera de su rango (de 2 a 100)."},
        TBadCase{"RangeabilityOfALinearValve", Head + "[planta.v1]\nrangeabilidad = 50\n", 4,
                 "Línea 4: «rangeabilidad» en [planta.v1] solo cuenta con caracteristica = \"igual_porcentaje\"; "
                 "quítela o cambie la característica."},
        TBadCase{"ValveAsANumber", Head + "[planta]\nv1 = 30\n", 4,
                 "Línea 4: «planta.v1» debe ser una sección [planta.v1], no un número."},
        TBadCase{"UnknownValveKey", Head + "[planta.v4]\nfriccion = 3\n", 4,
                 "Línea 4: la clave «friccion» no existe en [planta.v4]; las claves posibles son: friccion_s, "
                 "friccion_j, holgura, caracteristica, rangeabilidad."},
        TBadCase{"UnknownFaultKind", Head + "[[falla]]\nt_s = 5\ntipo = \"incendio\"\n", 5,
                 "Línea 5: «tipo» en la falla 1 vale \"incendio\"; debe ser \"sesgo\" o \"deriva\" o \"congelada\" o "
                 "\"ruido\" o \"fallo_transmisor\" o \"fuga\" o \"bloqueo_salida\"."},
        TBadCase{"FaultWithoutKind", Head + "[[falla]]\nt_s = 5\nvalor = 1\n", 3,
                 "Línea 3: falta la clave obligatoria «tipo» en la falla 1."},
        TBadCase{"FaultWithoutTime", Head + "[[falla]]\ntipo = \"fuga\"\nvalor = 1\n", 3,
                 "Línea 3: falta la clave obligatoria «t_s» en la falla 1."},
        TBadCase{"FaultWithoutValue", Head + "[[falla]]\nt_s = 5\ntipo = \"sesgo\"\n", 3,
                 "Línea 3: falta la clave obligatoria «valor» en la falla 1."},
        TBadCase{"FrozenWithAValue", Head + "[[falla]]\nt_s = 5\ntipo = \"congelada\"\nvalor = 3\n", 6,
                 "Línea 6: la falla 1 es \"congelada\", que no lleva «valor» (la lectura se queda en la que tenía "
                 "al empezar); quite «valor»."},
        TBadCase{"BiasOverRange", Head + "[[falla]]\nt_s = 5\ntipo = \"sesgo\"\nvalor = 150\n", 6,
                 "Línea 6: «valor» en la falla 1 vale 150, fuera de su rango (de -100 a 100)."},
        TBadCase{"FailedReadingOverRange", Head + "[[falla]]\nt_s = 5\ntipo = \"fallo_transmisor\"\nvalor = 130\n", 6,
                 "Línea 6: «valor» en la falla 1 vale 130, fuera de su rango (de -25 a 125)."},
        TBadCase{"NegativeLeak", Head + "[[falla]]\nt_s = 5\ntipo = \"fuga\"\nvalor = -1\n", 6,
                 "Línea 6: «valor» en la falla 1 vale -1, fuera de su rango (de 0 a 100)."},
        TBadCase{"ValueAsText", Head + "[[falla]]\nt_s = 5\ntipo = \"fuga\"\nvalor = \"10\"\n", 6,
                 "Línea 6: «valor» en la falla 1 debe ser un número, no un texto: quite las comillas (valor = 10)."},
        TBadCase{"FaultPastTheEnd", Head + "[[falla]]\nt_s = 90\ntipo = \"fuga\"\nvalor = 1\n", 3,
                 "Línea 3: la falla 1 empieza en t_s = 90, cuando el ejercicio ya ha terminado (duracion_s = 90)."},
        TBadCase{"NoDuration", Head + "[[falla]]\nt_s = 5\ntipo = \"fuga\"\nvalor = 1\nduracion_s = 0\n", 7,
                 "Línea 7: «duracion_s» en la falla 1 vale 0, fuera de su rango (mayor que 0 y hasta 3600)."},
        TBadCase{"HiddenAsText", Head + "[[falla]]\nt_s = 5\ntipo = \"fuga\"\nvalor = 1\noculta = \"sí\"\n", 7,
                 "Línea 7: «oculta» en la falla 1 debe ser true o false, no un texto."},
        TBadCase{"UnknownFaultKey", Head + "[[falla]]\nt_s = 5\ntipo = \"fuga\"\nvalor = 1\nfin_s = 9\n", 7,
                 "Línea 7: la clave «fin_s» no existe en la falla 1; las claves posibles son: t_s, tipo, valor, "
                 "duracion_s, oculta."},
        TBadCase{"SeventeenFaults", Head + Faults(17), 67,
                 "Línea 67: la falla 17 es una de más: un ejercicio lleva a lo sumo 16 fallas."},
        TBadCase{"RunFigureOfAnEvent",
                 Head + "[[evento]]\nt_s = 5\nv3 = 5\n[[criterio]]\nevento = 1\ncifra = \"amplitud_nivel\"\nmax = 1\n",
                 7,
                 "Línea 7: el criterio 1 califica \"amplitud_nivel\", una cifra de toda la marcha, que no es de un "
                 "evento: quite «evento» y dé, si quiere, desde_s y hasta_s."},
        TBadCase{"StretchOfAnEventFigure", Head + "[[criterio]]\nevento = 1\ncifra = \"IAE\"\ndesde_s = 10\nmax = 1\n",
                 6,
                 "Línea 6: el criterio 1 mide un evento: desde_s y hasta_s son de las cifras de toda la marcha "
                 "(amplitud_nivel, periodo_nivel_s, amplitud_salida, friccion_s_aparente, friccion_j_aparente, "
                 "recorrido_vastago, inversiones_vastago)."},
        TBadCase{"StretchBackwards",
                 Head + "[[criterio]]\ncifra = \"periodo_nivel_s\"\ndesde_s = 50\nhasta_s = 20\nmin = 1\n", 6,
                 "Línea 6: el criterio 1 mide de desde_s = 50 hasta hasta_s = 20: hasta_s debe ir después de "
                 "desde_s."},
        TBadCase{"StretchPastTheEnd", Head + "[[criterio]]\ncifra = \"periodo_nivel_s\"\nhasta_s = 100\nmin = 1\n", 5,
                 "Línea 5: «hasta_s» en el criterio 1 vale 100, fuera de su rango (mayor que 0 y hasta 90)."},
        TBadCase{"RunFigureWithoutLimit", Head + "[[criterio]]\ncifra = \"amplitud_salida\"\n", 3,
                 "Línea 3: el criterio 1 no tiene límite: dé max, min o los dos."}),
    [](const ::testing::TestParamInfo<TBadCase>& info) { return std::string(info.param.Name); });

TEST(ValvesFaultsPlayerTest, EachFaultActsFromTheStepOfItsStartToTheStepOfItsEnd) {
  const TExercise e = ParseExercise(ValvesAndFaults);
  // At 100 steps a second a time becomes a step by multiplying by 100 and rounding, so the steps
  // expected below hold for this rate alone.
  const TExercisePlayer player(e, 100);
  const std::vector<TPlannedFault>& faults = player.Faults();
  ASSERT_EQ(faults.size(), 3u);
  EXPECT_EQ(faults[0].StartStep, 1u);  // t_s = 0 acts from the run's first step
  // The end is counted from t_s and not from the first step acted on: 0 + 0.5 s is step 50, even
  // though the start was moved from 0 to 1.
  EXPECT_EQ(faults[0].EndStep, 50u);
  EXPECT_EQ(faults[1].StartStep, 1234u);  // 1234.5 rounds half to even, as the events do
  EXPECT_EQ(faults[1].EndStep, NoEndStep);
  EXPECT_TRUE(faults[1].Hidden);
  EXPECT_EQ(faults[2].StartStep, 3000u);
  // The start and the duration are added before rounding: 30 + 20.004 = 50.004 s, or 5000.4 steps,
  // gives 5000.
  EXPECT_EQ(faults[2].EndStep, 5000u);
  EXPECT_EQ(faults[2].Kind, TFaultKind::Leak);
  EXPECT_EQ(faults[2].Value, 10);

  // A fault shorter than a step still acts for one.
  TExercise brief = e;
  // It starts at step 2000 and would end at 20.001 s, which is 2000.1 steps and rounds to 2000 as
  // well, so the end has to be pushed to 2001 for the fault to act.
  brief.Faults = {TExerciseFault{20, TFaultKind::Noise, 1, 0.001, false, 0}};
  // Taken as a copy, since the player is a temporary that is gone when the statement ends.
  const TPlannedFault one = TExercisePlayer(brief, 100).Faults().front();
  EXPECT_EQ(one.EndStep, one.StartStep + 1);
}

// The run prepared by the exercise has its valves and faults; the faults go with the run.
TEST(ValvesFaultsPlayerTest, PreparingARunSetsEveryValveAndPutsTheExercisesFaultsInPlaceOfTheLoops) {
  const TExercise e = ParseExercise(ValvesAndFaults);
  const auto loop = TLoopBuilder().Cycle(CycleForTimer(1)).Driver(TTimerDriver::Manual).Build();
  // The loop first gets a sticking V3 and a drift of its own. The exercise says nothing of V3, so
  // the comparison below passes only if preparing the run also resets the valves the file leaves
  // out.
  TValveSettings sticky;
  sticky.StictionS = 3;
  loop->SetValveSettings(TValveId::V3, sticky);
  loop->ActivateFault(TFaultKind::Drift, 2);
  PrepareExerciseRun(e, *loop);
  for (std::size_t v = 0; v < 4; ++v) {
    EXPECT_EQ(loop->ValveSettings(static_cast<TValveId>(v)), e.Valves[v]) << "V" << v + 1;
  }
  // The run is attached after the loop is prepared and before it begins, so that the faults are in
  // place for the very first step.
  TExerciseRun run(e, *loop);
  run.Attach();
  loop->BeginRun();
  loop->SetTimerActive(true);
  loop->SetRunning(true);
  // The manual driver has no thread of its own: this one call plays step 1, and the snapshot read
  // next is that step's.
  loop->HRTimerCallback();
  const TStepSnapshot first = loop->LastSnapshot();
  // Three and not four: the drift activated by hand above has given way to the exercise's faults.
  ASSERT_EQ(first.Faults.Count, 3);
  EXPECT_EQ(first.Faults.Items[0].Kind, TFaultKind::Frozen);
  // The frozen reading starts at step 1 and so is acting already. The bias is listed from the
  // start, with its hidden mark, but stays inactive until step 1234.
  EXPECT_TRUE(first.Faults.Items[0].Active);
  EXPECT_TRUE(first.Faults.Items[1].Hidden);
  EXPECT_FALSE(first.Faults.Items[1].Active);
  loop->SetTimerActive(false);
  loop->SetRunning(false);
  // The timer and the loop are stopped before detaching and started again after it, so the next
  // tick shows the loop without the exercise.
  run.Detach();
  loop->SetTimerActive(true);
  loop->SetRunning(true);
  loop->HRTimerCallback();
  // Neither the exercise's faults nor the earlier drift are there after detaching: the loop's own
  // fault is not restored.
  EXPECT_EQ(loop->LastSnapshot().Faults.Count, 0);
  loop->SetTimerActive(false);
}

// A level that swings as a sine of `amplitude` around 50 with `period` s, the output as a
// sawtooth, sampled every refresh of a 100 Hz loop.
std::vector<TCycleSample> SineRun(double seconds, double amplitude, double period) {
  std::vector<TCycleSample> run;
  // A refresh comes every 4 steps, so the first sample is step 4, not 0, and 90 s give 2250
  // samples.
  for (std::uint64_t step = 4; step <= static_cast<std::uint64_t>(seconds * 100); step += 4) {
    const double t = static_cast<double>(step) / 100;
    const double level = 50 + amplitude * std::sin(2 * std::numbers::pi * t / period);
    // The third value climbs from 40 towards 50 and falls back every 10 s; the last one stays at
    // 40 for the whole run.
    run.push_back({step, level, 40 + std::fmod(t, 10), 40});
  }
  return run;
}

TEST(RunFiguresGradingTest, ARunCriterionReadsItsFigureOverItsStretchOnly) {
  // The three criteria look at different parts of the same run: the level's swing from 30 to 60 s,
  // its period up to 30 s and the output's swing up to 20 s. Both ends of a stretch may be left
  // out.
  TExercise e = ParseExercise(Head +
                              "[[criterio]]\ncifra = \"amplitud_nivel\"\ndesde_s = 30\nhasta_s = 60\nmax = 1\n"
                              "[[criterio]]\ncifra = \"periodo_nivel_s\"\nhasta_s = 30\nmin = 9.9\nmax = 10.1\n"
                              "[[criterio]]\ncifra = \"amplitud_salida\"\nhasta_s = 20\nmin = 4.9\n");
  // A cycle of 10 s, 2 points of swing before 30 s and half a point from there on.
  std::vector<TCycleSample> run = SineRun(90, 2, 10);
  for (TCycleSample& sample : run) {
    // The distance from 50 is divided by four, which turns a swing of 2 points into 0.5. Step 3000
    // also belongs to the stretch that ends at 30 s, but the sine crosses 50 there, so the period
    // is not disturbed.
    if (sample.Step >= 3000) sample.Level = 50 + (sample.Level - 50) / 4;
  }
  const TExerciseGrade grade = GradeExercise(e, {}, 100, run);
  ASSERT_EQ(grade.Criteria.size(), 3u);
  ASSERT_TRUE(grade.Criteria[0].Value);
  // The limit is 1, so this passes only if the swing of 2 points before 30 s is kept out of the
  // figure.
  EXPECT_NEAR(*grade.Criteria[0].Value, 0.5, 1e-3);
  EXPECT_TRUE(grade.Criteria[0].Passed);
  ASSERT_TRUE(grade.Criteria[1].Value);
  EXPECT_NEAR(*grade.Criteria[1].Value, 10, 0.01);
  ASSERT_TRUE(grade.Criteria[2].Value);
  // The amplitude is half the distance between the extremes. The samples reach from 40 to 49.96,
  // which gives 4.98: inside the tolerance and above the minimum of 4.9.
  EXPECT_NEAR(*grade.Criteria[2].Value, 5, 0.03);  // the sawtooth's 10 points over its first 20 s
  EXPECT_TRUE(grade.Passed);
  // Events are numbered from 1, so 0 marks a criterion on the run.
  EXPECT_EQ(grade.Criteria[0].Event, 0);

  // Without the run's samples (a window that did not record them) the figures are undefined and fail.
  const TExerciseGrade blind = GradeExercise(e, {}, 100);
  EXPECT_FALSE(blind.Passed);
  for (const TCriterionGrade& criterion : blind.Criteria) EXPECT_FALSE(criterion.Value);
}

TEST(RunFiguresGradingTest, StretchesTakeTheRefreshesBetweenTheirEndsInclusive) {
  const std::vector<TCycleSample> run = SineRun(10, 1, 5);
  TCriterion criterion;
  criterion.From = 2;
  criterion.To = 3;
  // The result is a view into run and not a copy, so run has to stay alive and unchanged while it
  // is used.
  const std::span<const TCycleSample> stretch = StretchOf(criterion, run, 100);
  // Steps 200 to 300 in fours, both ends counted: 100 / 4 + 1 = 26.
  ASSERT_EQ(stretch.size(), 26u);
  EXPECT_EQ(stretch.front().Step, 200u);
  EXPECT_EQ(stretch.back().Step, 300u);
  criterion.To.reset();
  // With no end the stretch goes on to the last sample, step 1000: 800 / 4 + 1 = 201.
  EXPECT_EQ(StretchOf(criterion, run, 100).size(), 201u);
  criterion.From = 11;
  // The run lasts 10 s, so a start at 11 s finds no sample and gives an empty stretch.
  EXPECT_TRUE(StretchOf(criterion, run, 100).empty());
}

TEST(ResultsFileTest, TheFaultsFollowTheCriteriaInABlockOfTheirOwnAndARunCriterionHasNoEvent) {
  TExercise e = ParseExercise(ValvesAndFaults);
  // From 30 to 60 s a sine of 20 s meets its lowest point at 35 s and its highest at 45 s, and
  // both fall on samples, so the amplitude comes out as the 0.25 put in.
  const TExerciseGrade grade = GradeExercise(e, {}, 100, SineRun(90, 0.25, 20));
  const std::vector<std::string> lines = ResultLines(grade, ',');
  // A figure that could not be measured leaves its field empty and fails. A fault's row gives its
  // start and its end, not its duration: the leak of 20.004 s from 30 s ends at 50.004. A frozen
  // reading has no value or unit, and a fault that lasts to the end of the run has no end time.
  // The comma can serve as decimal mark because the fields are split by semicolons.
  const std::vector<std::string> expected{
      std::string(ResultsHeader),
      "1;;amplitud_nivel;0,25;max;1,0;superado;",
      "2;;friccion_s_aparente;;min;4,0;no superado;",
      "",
      std::string(FaultsHeader),
      "1;congelada;;;0,0;0,5;no",
      "2;sesgo;-2,5;puntos;12,345;;sí",
      "3;fuga;10,0;% de Qmáx;30,0;50,004;no",
  };
  EXPECT_EQ(lines, expected);
  e.Faults.clear();
  // The header and the two criteria remain; the blank line before the faults goes with their
  // block.
  EXPECT_EQ(ResultLines(GradeExercise(e, {}, 100), '.').size(), 3u);  // no block without faults
}

const std::filesystem::path Folder = VASOREL_EXERCISES_DIR;

// The sixth exercise: a sticking V1 cycles under any PI tuning. The initial tuning's cycle is too
// small and fast to pass; a gain of 4 shows a slow, visible cycle whose X-Y plot reads the valve,
// and passes; the same run through an ideal V1 settles and fails.
TEST(StickingValveExerciseTest, GradesTheDiagnosisThroughTheRunsFigures) {
  const TExercise exercise = ReadExerciseFile(Folder / "6-valvula-con-friccion.ejercicio.toml");
  // The figures below belong to this band and this jump: a change to the file stops the test here,
  // before they are compared.
  ASSERT_EQ(exercise.Valves[0].StictionS, 5);
  ASSERT_EQ(exercise.Valves[0].StictionJ, 1);

  const TExerciseOutcome initial = SimulateExercise(exercise, DefaultTuning);
  EXPECT_FALSE(initial.Grade.Passed);
  // This checks that both figures exist, not that they are other than zero, before they are read.
  ASSERT_TRUE(initial.Grade.Criteria[0].Value && initial.Grade.Criteria[1].Value);
  EXPECT_LT(*initial.Grade.Criteria[0].Value, 5);    // a cycle of a few seconds
  EXPECT_LT(*initial.Grade.Criteria[1].Value, 0.1);  // of a tenth of a point

  const TExerciseOutcome lowered = SimulateExercise(exercise, TTuning{4, 5000, 0});
  EXPECT_TRUE(lowered.Grade.Passed);
  ASSERT_EQ(lowered.Grade.Criteria.size(), 4u);
  EXPECT_NEAR(*lowered.Grade.Criteria[0].Value, 28.7, 1);     // the level's period, s
  EXPECT_NEAR(*lowered.Grade.Criteria[1].Value, 0.63, 0.05);  // its amplitude, %
  EXPECT_NEAR(*lowered.Grade.Criteria[2].Value, 5, 0.2);      // apparent S
  EXPECT_NEAR(*lowered.Grade.Criteria[3].Value, 1, 0.1);      // apparent J

  // V1 is the one thing changed, with the tuning that passed above, so the lost cycle can only
  // come from the valve.
  TExercise ideal = exercise;
  ideal.Valves[0] = TValveSettings{};
  const TExerciseOutcome settled = SimulateExercise(ideal, TTuning{4, 5000, 0});
  EXPECT_FALSE(settled.Grade.Passed);
  // The amplitude is still measured once the loop has settled, but it is next to nothing; the
  // apparent band, below, has no value at all.
  EXPECT_LT(*settled.Grade.Criteria[1].Value, 0.01);
  EXPECT_FALSE(settled.Grade.Criteria[2].Value);  // no stick-slip to read
}

// A hidden fault plays at its step in the windowless run as in the loop: a bias of 3 points shows
// on the reading at the refresh of 20 s exactly, the loop brings the reading back to the setpoint,
// and the results name the fault.
TEST(ExerciseFaultRunTest, AHiddenBiasMovesTheLevelAndIsNamedOnceTheRunEnds) {
  // The run starts at its setpoint with both valves alike, so the reading stands at 50 until the
  // bias comes.
  TExercise e = ParseExercise(
      "titulo = \"Sesgo\"\nduracion_s = 200\n[planta]\ndescarga = \"constante\"\n[inicio]\nnivel = 50\n"
      "consigna = 50\nv1 = 30\nv2 = 30\nautomatico = true\n[[falla]]\nt_s = 20\ntipo = \"sesgo\"\nvalor = 3\n"
      "oculta = true\n");
  const TExerciseOutcome outcome = SimulateExercise(e, TTuning{2, 20000, 0});
  ASSERT_EQ(outcome.Records.size(), 200u * 25u);
  // Each record: lagged setpoint, measured level, output; record k is the refresh of step 4 (k + 1).
  EXPECT_NEAR(outcome.Records[498][1], 50, 0.01);
  // Record 499 is step 2000, which is 20 s at 100 steps a second, and shows the full 3 points at
  // once; the record before it, step 1996, is still untouched.
  EXPECT_NEAR(outcome.Records[499][1], 53, 0.01);
  // The bias has no end, so a reading back at 50 means that the level itself has been driven down
  // to about 47.
  EXPECT_NEAR(outcome.Records.back()[1], 50, 0.02);
  EXPECT_EQ(outcome.Grade.Faults.size(), 1u);
  const std::vector<std::string> lines = ResultLines(outcome.Grade, '.');
  // The end time is empty because the fault lasts to the end of the run, and the last field says
  // that it was hidden.
  EXPECT_EQ(lines.back(), "1;sesgo;3.0;puntos;20.0;;sí");
}

}  // namespace
}  // namespace vasorel

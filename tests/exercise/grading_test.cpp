#include "exercise/grading.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace vasorel {
namespace {

// Two setpoint steps in automatic at 5 s and 20 s: at 100 Hz, steps 500 and 2000, first seen at
// refreshes 124 and 499 (refresh r shows step 4r + 4).
TExercise TwoSteps() {
  return ParseExercise(R"(titulo = "x"
duracion_s = 40
[inicio]
nivel = 50
consigna = 50
v1 = 30
v2 = 30
automatico = true
[[evento]]
t_s = 5
consigna = 60
[[evento]]
t_s = 20
consigna = 50
)");
}

TEvent EventAt(int number, int refresh) {
  TEvent event;
  event.Number = number;
  event.StartRefresh = refresh;
  event.Start = refresh * 0.04;
  return event;
}

TEST(EvaluationEventAtTest, FindsTheEventOfTheRefreshThatFirstShowsTheStep) {
  const std::vector<TEvent> events{EventAt(1, 0), EventAt(2, 124), EventAt(3, 125)};
  EXPECT_EQ(EvaluationEventAt(events, 500)->Number, 2);  // the last step of refresh 124
  EXPECT_EQ(EvaluationEventAt(events, 497)->Number, 2);  // its first
  EXPECT_EQ(EvaluationEventAt(events, 501)->Number, 3);
  EXPECT_EQ(EvaluationEventAt(events, 1)->Number, 1);
  EXPECT_EQ(EvaluationEventAt(events, 900), nullptr);
  EXPECT_EQ(EvaluationEventAt(events, 0), nullptr);
}

struct TEdgeCase {
  const char* Name;
  std::optional<double> Value;  // the event's overshoot
  std::optional<double> Max;
  std::optional<double> Min;
  bool Passed;
  std::vector<std::string> Lines;  // the results file's lines after its header, with a decimal comma
};

class GradingEdgeTest : public ::testing::TestWithParam<TEdgeCase> {};

// The verdict at a limit, worked by hand: the value is compared as the file writes it, with three
// decimals rounded half away from zero, and the limit itself is met.
TEST_P(GradingEdgeTest, JudgesTheValueAsTheFileWritesIt) {
  const TEdgeCase& c = GetParam();
  TExercise exercise = TwoSteps();
  exercise.Criteria = {TCriterion{1, "sobreoscilacion_pct", c.Max, c.Min, 0, 0, {}}};
  std::vector<TEvent> events{EventAt(1, 0), EventAt(2, 124), EventAt(3, 499)};
  events[1].Figures.Overshoot = c.Value;
  const TExerciseGrade grade = GradeExercise(exercise, events, 100);
  ASSERT_EQ(grade.Criteria.size(), 1u);
  EXPECT_EQ(grade.Criteria[0].Passed, c.Passed);
  EXPECT_EQ(grade.Passed, c.Passed);
  const std::vector<std::string> lines = ResultLines(grade, ',');
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), c.Lines);
}

constexpr double Nan = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Table, GradingEdgeTest,
    ::testing::Values(
        TEdgeCase{"AtTheMaximum", 10.0, 10.0, {}, true, {"1;1;sobreoscilacion_pct;10,0;max;10,0;superado;nivel"}},
        TEdgeCase{
            "WrittenAsTheMaximum", 10.0004, 10.0, {}, true, {"1;1;sobreoscilacion_pct;10,0;max;10,0;superado;nivel"}},
        TEdgeCase{"WrittenOverTheMaximum",
                  10.0005,
                  10.0,
                  {},
                  false,
                  {"1;1;sobreoscilacion_pct;10,001;max;10,0;no superado;nivel"}},
        TEdgeCase{"AtTheMinimum", 2.0, {}, 2.0, true, {"1;1;sobreoscilacion_pct;2,0;min;2,0;superado;nivel"}},
        TEdgeCase{
            "WrittenAsTheMinimum", 1.99951, {}, 2.0, true, {"1;1;sobreoscilacion_pct;2,0;min;2,0;superado;nivel"}},
        TEdgeCase{
            "UnderTheMinimum", 1.9994, {}, 2.0, false, {"1;1;sobreoscilacion_pct;1,999;min;2,0;no superado;nivel"}},
        // Two bounds, two lines, each with its own bound's verdict.
        TEdgeCase{"InsideBoth",
                  5.25,
                  10.0,
                  2.5,
                  true,
                  {"1;1;sobreoscilacion_pct;5,25;min;2,5;superado;nivel",
                   "1;1;sobreoscilacion_pct;5,25;max;10,0;superado;nivel"}},
        TEdgeCase{"OverBoth",
                  10.5,
                  10.0,
                  2.5,
                  false,
                  {"1;1;sobreoscilacion_pct;10,5;min;2,5;superado;nivel",
                   "1;1;sobreoscilacion_pct;10,5;max;10,0;no superado;nivel"}},
        TEdgeCase{"UndefinedWithBothBounds",
                  std::nullopt,
                  10.0,
                  2.5,
                  false,
                  {"1;1;sobreoscilacion_pct;;min;2,5;no superado;nivel",
                   "1;1;sobreoscilacion_pct;;max;10,0;no superado;nivel"}},
        TEdgeCase{"Undefined", std::nullopt, 10.0, {}, false, {"1;1;sobreoscilacion_pct;;max;10,0;no superado;nivel"}},
        TEdgeCase{"NotANumber", Nan, 10.0, {}, false, {"1;1;sobreoscilacion_pct;NAN;max;10,0;no superado;nivel"}},
        TEdgeCase{"NoBound", 3.0, {}, {}, true, {"1;1;sobreoscilacion_pct;3,0;;;superado;nivel"}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(GradingTest, EachCriterionReadsItsOwnEventsFigureAndTheWholeNeedsThemAll) {
  TExercise exercise = TwoSteps();
  exercise.Criteria = {TCriterion{1, "IAE", 20.0, {}, 0, 0, {}}, TCriterion{2, "establecimiento_s", 8.0, {}, 0, 0, {}},
                       TCriterion{2, "recorrido_salida", {}, 50.0, 0, 0, {}}};
  std::vector<TEvent> events{EventAt(1, 0), EventAt(2, 124), EventAt(3, 499)};
  events[0].Figures.Iae = 1000;  // the start's event is not graded
  events[1].Figures.Iae = 19.5;
  events[2].Figures.SettlingTime = 7.125;
  events[2].Figures.OutputTravel = 49.9;
  const TExerciseGrade grade = GradeExercise(exercise, events, 100);
  ASSERT_EQ(grade.Criteria.size(), 3u);
  EXPECT_TRUE(grade.Criteria[0].Passed);
  EXPECT_EQ(grade.Criteria[0].Value, 19.5);
  EXPECT_TRUE(grade.Criteria[1].Passed);
  EXPECT_FALSE(grade.Criteria[2].Passed);
  EXPECT_FALSE(grade.Passed);
  const std::vector<std::string> lines = ResultLines(grade, '.');
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "criterio;evento;cifra;valor;condicion;limite;resultado;lazo");
  EXPECT_EQ(lines[1], "1;1;IAE;19.5;max;20.0;superado;nivel");
  EXPECT_EQ(lines[2], "2;2;establecimiento_s;7.125;max;8.0;superado;nivel");
  EXPECT_EQ(lines[3], "3;2;recorrido_salida;49.9;min;50.0;no superado;nivel");
  EXPECT_EQ(ExerciseVerdictText(grade.Passed), "Ejercicio no superado");
  EXPECT_EQ(ExerciseVerdictText(true), "Ejercicio superado");
}

TEST(GradingTest, AnEventTheEvaluationNeverOpenedFails) {
  TExercise exercise = TwoSteps();
  exercise.Criteria = {TCriterion{2, "IAE", 20.0, {}, 0, 0, {}}};
  const TExerciseGrade grade = GradeExercise(exercise, {EventAt(1, 0), EventAt(2, 124)}, 100);
  EXPECT_FALSE(grade.Criteria.at(0).Value);
  EXPECT_FALSE(grade.Passed);
}

TEST(GradingTest, NoCriteriaIsAPass) { EXPECT_TRUE(GradeExercise(TwoSteps(), {}, 100).Passed); }

TEST(FigureValueTest, NamesEveryFigureByItsColumn) {
  TEventFigures f;
  f.RiseTime = 1;
  f.Overshoot = 2;
  f.SettlingTime = 3;
  f.Iae = 4;
  f.Ise = 5;
  f.Itae = 6;
  f.PeakError = 7;
  f.FinalError = 8;
  f.OutputTravel = 9;
  f.SaturatedTime = 10;
  for (std::size_t i = 0; i < FigureNames.size(); ++i) {
    EXPECT_EQ(FigureValue(f, FigureNames[i]), static_cast<double>(i + 1)) << FigureNames[i];
    EXPECT_TRUE(IsFigureName(FigureNames[i]));
  }
  EXPECT_FALSE(FigureValue(f, "evento"));
  EXPECT_FALSE(IsFigureName("iae"));
}

struct TRealCase {
  double Value;
  const char* Point;
  const char* Comma;
};

class FormatReal3Test : public ::testing::TestWithParam<TRealCase> {};

TEST_P(FormatReal3Test, WritesThePatternWithEitherMark) {
  EXPECT_EQ(FormatReal3(GetParam().Value, '.'), GetParam().Point);
  EXPECT_EQ(FormatReal3(GetParam().Value, ','), GetParam().Comma);
}

INSTANTIATE_TEST_SUITE_P(Table, FormatReal3Test,
                         ::testing::Values(TRealCase{0, "0.0", "0,0"}, TRealCase{12.5, "12.5", "12,5"},
                                           TRealCase{0.125, "0.125", "0,125"}, TRealCase{0.0625, "0.063", "0,063"},
                                           TRealCase{-0.0004, "0.0", "0,0"}, TRealCase{-3.14159, "-3.142", "-3,142"},
                                           TRealCase{99.9996, "100.0", "100,0"}));

}  // namespace
}  // namespace vasorel

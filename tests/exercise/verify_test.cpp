#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "exercise/fields.h"
#include "exercise/resultsfile.h"
#include "exercise/simulate.h"
#include "exercise/verify.h"
#include "runfiles.h"

namespace vasorel::test {
namespace {

using TStatus = TVerification::TStatus;

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TVerification Verify(const std::string& results, const std::string& exercise) {
  return VerifyResults(ParseResultsText(results), exercise);
}

// The student's moves of a run: a setpoint step, a load, a tuning applied without a bump, the
// law's options, a reset, a switch to manual and back, all at steps between the exercise's own.
std::vector<TStampedAction> Moves() {
  TPidOptions options;
  options.AntiWindup = TAntiWindup::Conditional;
  options.FilterN = 10;
  return {{801, TStudentAction::Valve(TValveId::V3, 7.5)},
          {1203, TStudentAction::Apply(AutoTuning({12.5, 4000, 300}), true)},
          {1203, TStudentAction::WithOptions(options)},
          {1577, TStudentAction::Of(TActionKind::ResetPid, 0)},
          {2001, TStudentAction::Switch(TActionKind::Automatic, false)},
          {2002, TStudentAction::Valve(TValveId::V1, 41.25)},
          {2400, TStudentAction::Switch(TActionKind::Automatic, true)},
          {3011, TStudentAction::Of(TActionKind::Setpoint, 100.0 / 3)}};
}

TEST(ResultsFileTest, ReadsBackEverythingItWrote) {
  const std::string exercise = ShippedText("2-salto-de-consigna.ejercicio.toml");
  const TGraded graded = GradeRun(exercise, StudentStart(), Moves(), {}, ',');
  const TResultsText file = ParseResultsText(graded.Text);
  const TRunRecord& run = graded.Results.Run;
  EXPECT_EQ(file.Run.Student, run.Student);
  EXPECT_EQ(file.Run.ExerciseDigest, Sha256Hex(exercise));
  EXPECT_EQ(file.Run.Seed, 2u);
  EXPECT_EQ(file.Run.Tuning.Kp, run.Tuning.Kp);
  EXPECT_EQ(file.Run.Tuning.Ki, run.Tuning.Ki);
  EXPECT_EQ(file.Run.Tuning.Kd, run.Tuning.Kd);
  EXPECT_EQ(file.Run.Plant.V2Speed, run.Plant.V2Speed);
  EXPECT_EQ(file.EndStep, graded.Results.EndStep);
  ASSERT_EQ(file.Actions.size(), Moves().size());
  for (std::size_t i = 0; i < file.Actions.size(); ++i) {
    EXPECT_EQ(file.Actions[i].Step, Moves()[i].Step);
    EXPECT_EQ(ActionValueText(file.Actions[i].Action), ActionValueText(Moves()[i].Action));
  }
  EXPECT_EQ(file.Criteria.size(), 3u);
  EXPECT_EQ(file.Criteria[0][3].find('.'), std::string::npos);  // the figures take the mark given
  EXPECT_EQ(*file.Key("sintonia"), "kp=40 ki=8 kd=8 ti=5000 td=200");
}

// A file cut anywhere, at a line's end or inside one, is refused as incomplete; so is one from
// before the run's record was kept. A file that is no results file is foreign.
TEST(ResultsFileTest, ACutFileIsIncompleteAndAnotherFileIsForeign) {
  const std::string whole = GradeRun(ShippedText("2-salto-de-consigna.ejercicio.toml"), StudentStart(), Moves()).Text;
  ASSERT_NO_THROW(ParseResultsText(whole));
  int cuts = 0;
  for (std::size_t at = whole.find('\n') + 1; at + 1 < whole.size(); at += 7) {
    SCOPED_TRACE(whole.substr(0, at));
    try {
      ParseResultsText(whole.substr(0, at));
      ADD_FAILURE() << "read whole";
    } catch (const EResultsError& error) {
      EXPECT_NE(error.Kind(), EResultsError::TKind::Foreign);
      ++cuts;
    }
  }
  EXPECT_GT(cuts, 50);
  const auto kind = [](const std::string& text) {
    try {
      ParseResultsText(text);
    } catch (const EResultsError& error) {
      return error.Kind();
    }
    return EResultsError::TKind::Malformed;
  };
  EXPECT_EQ(kind(""), EResultsError::TKind::Foreign);
  EXPECT_EQ(kind("2024-03-15;14:05:10.123;50,0;48,7;62,5\n"), EResultsError::TKind::Foreign);
  EXPECT_EQ(kind("nombre;nota\nAna;7\n"), EResultsError::TKind::Foreign);
  EXPECT_EQ(kind("criterio;evento;cifra;valor;condicion;limite;resultado\n1;1;IAE;2.0;max;5.0;superado\n"),
            EResultsError::TKind::Incomplete);
  EXPECT_EQ(kind(whole + whole), EResultsError::TKind::Malformed);
  EXPECT_EQ(kind(Replaced(whole, "\n1203;", "\n12x3;")), EResultsError::TKind::Malformed);
  EXPECT_EQ(kind(Replaced(whole, "formato;1", "formato;9")), EResultsError::TKind::Malformed);
}

// The results file of a run verifies by replaying it; a figure edited by hand is caught, named with
// both values, whichever decimal mark the file took.
TEST(VerifyResultsTest, AnUntouchedFileVerifiesAndAHalvedFigureIsRefused) {
  const std::string exercise = ShippedText("2-salto-de-consigna.ejercicio.toml");
  for (const char mark : {'.', ','}) {
    SCOPED_TRACE(mark);
    const TGraded graded = GradeRun(exercise, StudentStart(), Moves(), {}, mark);
    const TVerification untouched = Verify(graded.Text, exercise);
    EXPECT_EQ(untouched.Status, TStatus::Identical)
        << untouched.Reason << (untouched.Differences.empty() ? "" : untouched.Differences[0]);
    const std::vector<TCriterionGrade>& criteria = graded.Results.Grade.Criteria;
    const auto measured = std::find_if(criteria.begin(), criteria.end(),
                                       [](const TCriterionGrade& c) { return c.Value && *c.Value > 0.1; });
    ASSERT_NE(measured, criteria.end());
    const TCriterionGrade& first = *measured;
    const std::string value = FormatReal3(*first.Value, mark);
    const std::string half = FormatReal3(*first.Value / 2, mark);
    const TVerification halved = Verify(Replaced(graded.Text, ";" + value + ";max;", ";" + half + ";max;"), exercise);
    ASSERT_EQ(halved.Status, TStatus::Differs);
    ASSERT_EQ(halved.Differences.size(), 1u);
    std::string plainValue = value;
    std::replace(plainValue.begin(), plainValue.end(), ',', '.');
    EXPECT_EQ(halved.Differences[0], "el criterio " + std::to_string(first.Number) + " (" + first.Figure +
                                         " del evento " + std::to_string(first.Event) +
                                         ", «valor»): el archivo dice «" + half + "» y la repetición da «" +
                                         plainValue + "».");
  }
}

// Results written before the criteria named their loop: the header and every criterion line lack
// «lazo»; the file still reads, its criteria are the level's, and it verifies.
TEST(VerifyResultsTest, AFileWrittenBeforeTheLoopColumnStillVerifies) {
  const std::string exercise = ShippedText("2-salto-de-consigna.ejercicio.toml");
  const TGraded graded = GradeRun(exercise, StudentStart(), Moves(), {}, '.');
  std::string older;
  bool inCriteria = true;
  for (std::size_t at = 0; at < graded.Text.size();) {
    const std::size_t end = graded.Text.find('\n', at);
    std::string line = graded.Text.substr(at, end - at);
    if (line.empty()) inCriteria = false;
    if (inCriteria) line.erase(line.rfind(';'));
    older += line + "\n";
    at = end + 1;
  }
  ASSERT_TRUE(older.starts_with("criterio;evento;cifra;valor;condicion;limite;resultado\n")) << older;
  const TResultsText file = ParseResultsText(older);
  ASSERT_EQ(file.Criteria.size(), 3u);
  for (const std::vector<std::string>& row : file.Criteria) EXPECT_EQ(row.back(), row[1].empty() ? "" : "nivel");
  const TVerification verified = Verify(older, exercise);
  EXPECT_EQ(verified.Status, TStatus::Identical)
      << verified.Reason << (verified.Differences.empty() ? "" : verified.Differences[0]);
}

TEST(VerifyResultsTest, AnEditedVerdictTuningOrActionIsCaught) {
  const std::string exercise = ShippedText("2-salto-de-consigna.ejercicio.toml");
  const TGraded failed = GradeRun(exercise, StudentStart({9.408, 2000, 500}));
  ASSERT_FALSE(failed.Results.Passed);
  // The verdicts turned by hand: the criterion's and the whole.
  std::string forged = failed.Text;
  const std::size_t line = forged.find(";max;5.0;no superado");
  ASSERT_NE(line, std::string::npos);
  forged.replace(line, 20, ";max;5.0;superado");
  forged = Replaced(forged, "calificacion;no superado", "calificacion;superado");
  const TVerification verdicts = Verify(forged, exercise);
  EXPECT_EQ(verdicts.Status, TStatus::Differs);
  EXPECT_EQ(verdicts.Differences.size(), 2u);
  // Another tuning written into the record of the run: its figures are not this file's.
  EXPECT_EQ(Verify(Replaced(failed.Text, "kp=9.408", "kp=40"), exercise).Status, TStatus::Differs);
  // An action moved by four steps changes none of the graded figures, but the run's values.
  const TGraded moved = GradeRun(exercise, StudentStart(), Moves());
  const TVerification later = Verify(Replaced(moved.Text, "\n801;v3;", "\n805;v3;"), exercise);
  EXPECT_EQ(later.Status, TStatus::Differs);
  ASSERT_EQ(later.Differences.size(), 1u);
  EXPECT_TRUE(later.Differences[0].starts_with("la marcha repetida no pasa por los mismos valores"))
      << later.Differences[0];
}

// The seventh exercise with the student's own flow tuning and cascade moves: the run's record keeps
// the flow controller's starting tuning, which the replay starts from; another one written there
// is caught, and a file from before the record kept it reads as the default tuning.
TEST(VerifyResultsTest, TheFlowControllersStartingTuningAndTheCascadeMovesReplay) {
  const std::string exercise = ShippedText("7-cascada-presion.ejercicio.toml");
  TPlayStart start = StudentStart();
  start.FlowTuning = AutoTuning({1.1, 150, 0});
  const std::vector<TStampedAction> moves{{501, TStudentAction::InStructure(TCascadeMode::Cascade)},
                                          {1999, TStudentAction::Of(TActionKind::Pressure, 75.5)},
                                          {2500, TStudentAction::ApplyFlow(AutoTuning({0.9, 250, 0}), true)},
                                          {3001, TStudentAction::InStructure(TCascadeMode::Internal)},
                                          {3002, TStudentAction::Of(TActionKind::FlowSetpoint, 35)},
                                          {4000, TStudentAction::InStructure(TCascadeMode::Simple)}};
  const TGraded graded = GradeRun(exercise, start, moves);
  EXPECT_EQ(ParseResultsText(graded.Text).Run.FlowTuning.Kp, 1.1);
  const TVerification untouched = Verify(graded.Text, exercise);
  EXPECT_EQ(untouched.Status, TStatus::Identical)
      << untouched.Reason << (untouched.Differences.empty() ? "" : untouched.Differences[0]);
  EXPECT_EQ(Verify(Replaced(graded.Text, "sintonia_caudal;kp=1.1 ", "sintonia_caudal;kp=1.3 "), exercise).Status,
            TStatus::Differs);
  // Without the key: the default flow tuning, as every run started before the window set another.
  const TGraded plain = GradeRun(exercise, StudentStart());
  const std::size_t key = plain.Text.find("sintonia_caudal;");
  ASSERT_NE(key, std::string::npos);
  std::string older = plain.Text;
  older.erase(key, older.find('\n', key) + 1 - key);
  EXPECT_EQ(Verify(older, exercise).Status, TStatus::Identical);
}

// A run handed to an outside controller, or one whose window lost refreshes, cannot be played again.
TEST(VerifyResultsTest, ARunUnderAnOutsideControllerOrWithLostRefreshesCannotBeVerified) {
  const std::string exercise = ShippedText("2-salto-de-consigna.ejercicio.toml");
  std::vector<TStampedAction> moves = Moves();
  moves.push_back({3100, TStudentAction::InMode(TControlMode::External)});
  const TVerification outside = Verify(GradeRun(exercise, StudentStart(), moves).Text, exercise);
  EXPECT_EQ(outside.Status, TStatus::Unverifiable);
  EXPECT_EQ(outside.Reason,
            "en el paso 3100 la marcha pasó a «Control externo»: lo que hizo un controlador de fuera del programa no "
            "se puede repetir.");
  const std::string whole = GradeRun(exercise, StudentStart()).Text;
  const TVerification lost = Verify(Replaced(whole, "refrescos_perdidos;0", "refrescos_perdidos;12"), exercise);
  EXPECT_EQ(lost.Status, TStatus::Unverifiable);
  EXPECT_TRUE(lost.Reason.starts_with("la ventana perdió 12 refrescos")) << lost.Reason;
}

TEST(VerifyResultsTest, AnotherExerciseCannotVerifyIt) {
  const std::string exercise = ShippedText("2-salto-de-consigna.ejercicio.toml");
  const TGraded graded = GradeRun(exercise, StudentStart());
  const TVerification other = Verify(graded.Text, ShippedText("3-perturbacion-de-carga.ejercicio.toml"));
  EXPECT_EQ(other.Status, TStatus::Unverifiable);
  EXPECT_NE(other.Reason.find("el ejercicio no es el que se hizo: su huella SHA-256 es"), std::string::npos)
      << other.Reason;
  // The same exercise with a limit changed is another exercise too.
  EXPECT_EQ(Verify(graded.Text, Replaced(exercise, "max = 5", "max = 50")).Status, TStatus::Unverifiable);
}

// The command line's and the tests' run is SimulateExercise's, figure for figure, for every
// exercise that ships; and each verifies.
TEST(VerifyResultsTest, EveryShippedExerciseGradesAsSimulatedAndVerifies) {
  for (const char* name : {"1-llenar-y-vaciar.ejercicio.toml", "2-salto-de-consigna.ejercicio.toml",
                           "3-perturbacion-de-carga.ejercicio.toml", "4-ziegler-nichols-con-retardo.ejercicio.toml",
                           "6-valvula-con-friccion.ejercicio.toml"}) {
    SCOPED_TRACE(name);
    const std::string exercise = ShippedText(name);
    const TGraded graded = GradeRun(exercise, StudentStart());
    const TExerciseOutcome simulated = SimulateExercise(ParseExercise(exercise), DefaultTuning);
    ASSERT_EQ(graded.Results.Grade.Criteria.size(), simulated.Grade.Criteria.size());
    for (std::size_t i = 0; i < simulated.Grade.Criteria.size(); ++i) {
      EXPECT_EQ(graded.Results.Grade.Criteria[i].Value, simulated.Grade.Criteria[i].Value);
    }
    EXPECT_EQ(graded.Results.Passed, simulated.Grade.Passed);
    EXPECT_EQ(Verify(graded.Text, exercise).Status, TStatus::Identical);
  }
}

const std::string Questioned = ShippedText("2-salto-de-consigna.ejercicio.toml") +
                               "\n[[pregunta]]\ntexto = \"¿Cuánto se pasa el nivel de la consigna; en %?\"\n"
                               "evento = 1\ncifra = \"sobreoscilacion_pct\"\ntolerancia_pct = 10\n"
                               "\n[[pregunta]]\ntexto = \"¿En cuántos segundos se establece?\"\nevento = 1\n"
                               "cifra = \"establecimiento_s\"\ntolerancia = 0.5\n";

struct TAnswerCase {
  const char* Name;
  std::optional<double> First, Second;
  bool FirstPassed, SecondPassed;
};

class QuestionTest : public ::testing::TestWithParam<TAnswerCase> {};

// The run gives 0.843 % and 6.2 s: 10 % of the first is 0.0843, the second's band is ±0.5 s.
TEST_P(QuestionTest, EachAnswerIsGradedAgainstTheRunsOwnFigure) {
  const TAnswerCase& c = GetParam();
  const TGraded graded = GradeRun(Questioned, StudentStart(), {}, {c.First, c.Second}, ',');
  const std::vector<TQuestionGrade>& questions = graded.Results.Questions;
  ASSERT_EQ(questions.size(), 2u);
  EXPECT_EQ(FormatReal3(*questions[0].Value, '.'), "0.843");
  EXPECT_EQ(FormatReal3(*questions[1].Value, '.'), "6.2");
  EXPECT_EQ(questions[0].Passed, c.FirstPassed);
  EXPECT_EQ(questions[1].Passed, c.SecondPassed);
  EXPECT_TRUE(graded.Results.Grade.Passed);
  EXPECT_EQ(graded.Results.Passed, c.FirstPassed && c.SecondPassed);
  const TVerification verified = Verify(graded.Text, Questioned);
  EXPECT_EQ(verified.Status, TStatus::Identical) << verified.Reason;
  const std::string row = graded.Text.substr(graded.Text.find("\n1;\"¿Cuánto") + 1);
  EXPECT_TRUE(row.starts_with("1;\"¿Cuánto se pasa el nivel de la consigna; en %?\";1;sobreoscilacion_pct;0,843;"))
      << row;
}

INSTANTIATE_TEST_SUITE_P(Table, QuestionTest,
                         ::testing::Values(TAnswerCase{"BothInside", 0.9, 6.0, true, true},
                                           TAnswerCase{"OnTheBounds", 0.843 * 1.1, 6.7, true, true},
                                           TAnswerCase{"FirstOutside", 0.95, 6.2, false, true},
                                           TAnswerCase{"SecondOutside", 0.843, 6.71, true, false},
                                           TAnswerCase{"Unanswered", std::nullopt, 6.2, false, true}),
                         [](const ::testing::TestParamInfo<TAnswerCase>& info) {
                           return std::string(info.param.Name);
                         });

TEST(QuestionTest, AnAnswersVerdictEditedByHandIsCaught) {
  const TGraded graded = GradeRun(Questioned, StudentStart(), {}, {2.0, 6.2});
  ASSERT_FALSE(graded.Results.Questions[0].Passed);
  std::string forged = Replaced(graded.Text, ";0.843;2;10;;no superado", ";0.843;2;10;;superado");
  forged = Replaced(forged, "calificacion;no superado", "calificacion;superado");
  const TVerification verified = Verify(forged, Questioned);
  EXPECT_EQ(verified.Status, TStatus::Differs);
  EXPECT_EQ(verified.Differences.size(), 2u);
}

}  // namespace
}  // namespace vasorel::test

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "badfile.h"
#include "childcall.h"
#include "exercise/exercise.h"

namespace vasorel {
namespace {

// Every key the format knows, each with a value that differs from its default.
constexpr const char* FullFile = R"(titulo = "Salto de consigna y carga"
descripcion = "Sintonice el lazo para que ..."
semilla = 7
duracion_s = 90
velocidad = 10

[planta]
volumen_m3 = 2.0
diametro_m = 1.5
caudal_max_m3s = 0.2
descarga = "gravedad"
carrera_v1_s = 3.0
carrera_v2_s = 1
carrera_v34_s = 0.2
retardo_s = 1.0

[inicio]
nivel = 40
consigna = 50
v1 = 31
v2 = 32
v3 = 5
v4 = 6
ruido = 2.5
valvula = "descarga"
automatico = true

[sintonia]
kp = 9.408
ti_ms = 2000
td_ms = 500

[[evento]]
t_s = 10
consigna = 60

[[evento]]
t_s = 50.5
v1 = 20
v3 = 15
v4 = 1
ruido = 3
retardo_s = 0.5

[[evento]]
t_s = 60
automatico = false

[[criterio]]
evento = 1
cifra = "sobreoscilacion_pct"
max = 10

[[criterio]]
evento = 2
cifra = "IAE"
min = 2
max = 40.5
)";

TEST(ExerciseReaderTest, ReadsEveryKeyOfAGoodFile) {
  const TExercise e = ParseExercise(FullFile);
  EXPECT_EQ(e.Title, "Salto de consigna y carga");
  EXPECT_EQ(e.Description, "Sintonice el lazo para que ...");
  EXPECT_EQ(e.Seed, 7u);
  EXPECT_EQ(e.Speed, 10);
  EXPECT_EQ(e.Duration, 90);
  ASSERT_TRUE(e.Plant);
  EXPECT_EQ(e.Plant->Volume, 2.0);
  EXPECT_EQ(e.Plant->Diameter, 1.5);
  EXPECT_EQ(e.Plant->MaxFlow, 0.2);
  EXPECT_TRUE(e.Plant->GravityDischarge);
  EXPECT_EQ(e.Plant->V1Speed, 3.0);
  EXPECT_EQ(e.Plant->V2Speed, 1.0);
  EXPECT_EQ(e.Plant->V34Speed, 0.2);
  EXPECT_EQ(e.DeadTime, 1.0);
  EXPECT_EQ(e.Start.Level, 40);
  EXPECT_EQ(e.Start.Setpoint, 50);
  EXPECT_EQ(e.Start.Openings, (std::array<double, 4>{31, 32, 5, 6}));
  EXPECT_EQ(e.Start.Noise, 2.5);
  EXPECT_FALSE(e.Start.ChargeDriven);
  EXPECT_TRUE(e.Start.Automatic);
  ASSERT_TRUE(e.Tuning);
  EXPECT_EQ(e.Tuning->Kp, 9.408);
  EXPECT_EQ(e.Tuning->TI, 2000u);
  EXPECT_EQ(e.Tuning->TD, 500u);
  ASSERT_EQ(e.Events.size(), 3u);
  EXPECT_EQ(e.Events[0].Time, 10);
  EXPECT_EQ(e.Events[0].Setpoint, 60);
  EXPECT_FALSE(e.Events[0].Openings[2]);
  EXPECT_EQ(e.Events[0].Line, 33);
  EXPECT_EQ(e.Events[1].Time, 50.5);
  EXPECT_FALSE(e.Events[1].Setpoint);
  EXPECT_EQ(e.Events[1].Openings[0], 20);
  EXPECT_EQ(e.Events[1].Openings[2], 15);
  EXPECT_EQ(e.Events[1].Openings[3], 1);
  EXPECT_EQ(e.Events[1].Noise, 3);
  EXPECT_EQ(e.Events[1].DeadTime, 0.5);
  EXPECT_EQ(e.Events[2].Automatic, false);
  ASSERT_EQ(e.Criteria.size(), 2u);
  EXPECT_EQ(e.Criteria[0].Event, 1);
  EXPECT_EQ(e.Criteria[0].Figure, "sobreoscilacion_pct");
  EXPECT_EQ(e.Criteria[0].Max, 10);
  EXPECT_FALSE(e.Criteria[0].Min);
  EXPECT_EQ(e.Criteria[1].Min, 2);
  EXPECT_EQ(e.Criteria[1].Max, 40.5);
}

TEST(ExerciseReaderTest, ReadsQuestionsAndTheIdentificationSwitch) {
  const TExercise exercise = ParseExercise(
      "titulo = \"x\"\nduracion_s = 40\nidentificacion = true\n"
      "[inicio]\nnivel = 50\nconsigna = 50\nv1 = 30\nv2 = 30\nautomatico = true\n"
      "[[evento]]\nt_s = 5\nconsigna = 60\n"
      "[[pregunta]]\ntexto = \"¿Cuánto se pasa el nivel de la consigna?\"\nevento = 1\n"
      "cifra = \"sobreoscilacion_pct\"\ntolerancia_pct = 10\n"
      "[[pregunta]]\ntexto = \"¿Cuándo se establece?\"\nevento = 1\ncifra = \"establecimiento_s\"\ntolerancia = 0.5\n");
  EXPECT_TRUE(exercise.Identification);
  ASSERT_EQ(exercise.Questions.size(), 2u);
  EXPECT_EQ(exercise.Questions[0].Text, "¿Cuánto se pasa el nivel de la consigna?");
  EXPECT_EQ(exercise.Questions[0].Event, 1);
  EXPECT_EQ(exercise.Questions[0].Figure, "sobreoscilacion_pct");
  EXPECT_EQ(exercise.Questions[0].TolerancePct, 10);
  EXPECT_FALSE(exercise.Questions[0].Tolerance.has_value());
  EXPECT_EQ(exercise.Questions[1].Tolerance, 0.5);
  EXPECT_EQ(exercise.Questions[1].Line, 18);
  EXPECT_FALSE(ParseExercise("titulo = \"x\"\nduracion_s = 9\n").Identification);
}

TEST(ExerciseReaderTest, AbsentSectionsLeaveThePlantAndTuningAsTheyAreAndStartEmptyInManual) {
  const TExercise e = ParseExercise("titulo = \"Mínimo\"\nduracion_s = 5\n");
  EXPECT_EQ(e.Title, "Mínimo");
  EXPECT_FALSE(e.Plant);
  EXPECT_FALSE(e.DeadTime);
  EXPECT_FALSE(e.Tuning);
  EXPECT_EQ(e.Seed, 0u);
  EXPECT_FALSE(e.Speed);
  EXPECT_EQ(e.Start.Level, 0);
  EXPECT_EQ(e.Start.Openings, (std::array<double, 4>{}));
  EXPECT_TRUE(e.Start.ChargeDriven);
  EXPECT_FALSE(e.Start.Automatic);
  EXPECT_TRUE(e.Events.empty());
  EXPECT_TRUE(e.Criteria.empty());
}

TEST(ExerciseReaderTest, APartialPlantTakesTheDefaultPlantsOtherValues) {
  const TExercise e = ParseExercise("titulo = \"x\"\nduracion_s = 5\n[planta]\nretardo_s = 1\n");
  ASSERT_TRUE(e.Plant);
  EXPECT_EQ(e.Plant->Volume, DefaultPlant.Volume);
  EXPECT_FALSE(e.Plant->GravityDischarge);
  EXPECT_EQ(e.Plant->V1Speed, DefaultPlant.V1Speed);
  EXPECT_EQ(e.DeadTime, 1.0);
}

const std::string Head = "titulo = \"x\"\nduracion_s = 90\n";                                           // lines 1 and 2
const std::string Auto = "[inicio]\nnivel = 50\nconsigna = 50\nv1 = 30\nv2 = 30\nautomatico = true\n";  // 3..8

class ExerciseReaderBadFileTest : public ::testing::TestWithParam<TBadCase> {};

TEST_P(ExerciseReaderBadFileTest, IsRefusedWithItsLineAndMessage) { ExpectRefused(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Table, ExerciseReaderBadFileTest,
    ::testing::Values(
        TBadCase{"UnknownTopKey", Head + "dificultad = 3\n", 3,
                 "Línea 3: la clave «dificultad» no existe en el archivo; las claves posibles son: titulo, "
                 "descripcion, semilla, duracion_s, velocidad, planta, inicio, sintonia, cascada, evento, falla, "
                 "criterio, pregunta, "
                 "identificacion."},
        TBadCase{
            "UnknownPlantKey", Head + "[planta]\nvolumen = 1\n", 4,
            "Línea 4: la clave «volumen» no existe en [planta]; las claves posibles son: volumen_m3, "
            "diametro_m, caudal_max_m3s, descarga, carrera_v1_s, carrera_v2_s, carrera_v34_s, retardo_s, v1, v2, v3, "
            "v4."},
        TBadCase{"UnknownEventKey", Head + "[[evento]]\nt_s = 5\nv5 = 1\n", 5,
                 "Línea 5: la clave «v5» no existe en el evento 1; las claves posibles son: t_s, consigna, v1, v2, "
                 "v3, v4, ruido, retardo_s, automatico, presion, consigna_caudal, modo."},
        TBadCase{"MissingTitle", "duracion_s = 90\n", 0, "Falta la clave obligatoria «titulo» en el archivo."},
        TBadCase{"MissingDuration", "titulo = \"x\"\n", 0, "Falta la clave obligatoria «duracion_s» en el archivo."},
        TBadCase{"MissingEventTime", Head + "[[evento]]\nconsigna = 60\n", 3,
                 "Línea 3: falta la clave obligatoria «t_s» en el evento 1."},
        TBadCase{"MissingKp", Head + "[sintonia]\nti_ms = 100\n", 3,
                 "Línea 3: falta la clave obligatoria «kp» en [sintonia]."},
        TBadCase{"EmptyTitle", "titulo = \"  \"\nduracion_s = 9\n", 1, "Línea 1: el título («titulo») está vacío."},
        TBadCase{"TextForNumber", Head + "[inicio]\nnivel = \"50\"\n", 4,
                 "Línea 4: «nivel» en [inicio] debe ser un número, no un texto: quite las comillas (nivel = 50)."},
        TBadCase{"WordForNumber", Head + "[inicio]\nnivel = \"medio\"\n", 4,
                 "Línea 4: «nivel» en [inicio] debe ser un número, no un texto."},
        TBadCase{"NumberForText", "titulo = 5\nduracion_s = 9\n", 1,
                 "Línea 1: «titulo» en el archivo debe ser un texto entre comillas, no un número."},
        TBadCase{"RealForInteger", Head + "[sintonia]\nkp = 1\nti_ms = 2000.5\n", 5,
                 "Línea 5: «ti_ms» en [sintonia] vale 2000.5, con decimales; debe ser un número entero, sin punto "
                 "decimal."},
        TBadCase{"WholeRealForInteger", Head + "[sintonia]\nkp = 1\nti_ms = 20.0\n", 5,
                 "Línea 5: «ti_ms» en [sintonia] vale 20.0, con decimales; escriba 20, un número entero, sin punto "
                 "decimal."},
        TBadCase{"TextForInteger", Head + "[sintonia]\nkp = 1\nti_ms = \"2000\"\n", 5,
                 "Línea 5: «ti_ms» en [sintonia] debe ser un número entero, no un texto: quite las comillas (ti_ms = "
                 "2000)."},
        TBadCase{"NumberForSwitch", Head + "[inicio]\nautomatico = 1\n", 4,
                 "Línea 4: «automatico» en [inicio] debe ser true o false, no un número."},
        TBadCase{"SectionAsValue", Head + "planta = 3\n", 3,
                 "Línea 3: «planta» debe ser una sección [planta], no un número."},
        TBadCase{"EventAsOneSection", Head + "[evento]\nt_s = 3\n", 3,
                 "Línea 3: «evento» debe escribirse como secciones [[evento]], no como una tabla."},
        TBadCase{"UnknownChoice", Head + "[planta]\ndescarga = \"libre\"\n", 4,
                 "Línea 4: «descarga» en [planta] vale \"libre\"; debe ser \"constante\" o \"gravedad\"."},
        TBadCase{"LevelOverRange", Head + "[inicio]\nnivel = 150\n", 4,
                 "Línea 4: «nivel» en [inicio] vale 150, fuera de su rango (de 0 a 100)."},
        TBadCase{"DisturbOverRange", Head + "[[evento]]\nt_s = 5\nv3 = 25.5\n", 5,
                 "Línea 5: «v3» en el evento 1 vale 25.5, fuera de su rango (de 0 a 25)."},
        TBadCase{"ZeroVolume", Head + "[planta]\nvolumen_m3 = 0\n", 4,
                 "Línea 4: «volumen_m3» en [planta] vale 0, fuera de su rango (mayor que 0 y hasta 1000000)."},
        TBadCase{"DelayOverRange", Head + "[planta]\nretardo_s = 11\n", 4,
                 "Línea 4: «retardo_s» en [planta] vale 11, fuera de su rango (de 0 a 10)."},
        TBadCase{"NotANumber", Head + "[inicio]\nruido = nan\n", 4,
                 "Línea 4: «ruido» en [inicio] vale nan, fuera de su rango (de 0 a 10)."},
        TBadCase{"NegativeSeed", "titulo = \"x\"\nsemilla = -1\nduracion_s = 9\n", 2,
                 "Línea 2: «semilla» en el archivo vale -1, fuera de su rango (de 0 a 9223372036854775807)."},
        TBadCase{"SpeedNotOffered", "titulo = \"x\"\nduracion_s = 9\nvelocidad = 3\n", 3,
                 "Línea 3: «velocidad» en el archivo vale 3; debe ser 1, 2, 5, 10 o 20."},
        TBadCase{"SpeedOverRange", "titulo = \"x\"\nduracion_s = 9\nvelocidad = 50\n", 3,
                 "Línea 3: «velocidad» en el archivo vale 50, fuera de su rango (de 1 a 20)."},
        TBadCase{"SpeedNotWhole", "titulo = \"x\"\nduracion_s = 9\nvelocidad = 2.5\n", 3,
                 "Línea 3: «velocidad» en el archivo vale 2.5, con decimales; debe ser un número entero, sin punto "
                 "decimal."},
        TBadCase{"ZeroDuration", "titulo = \"x\"\nduracion_s = 0\n", 2,
                 "Línea 2: «duracion_s» en el archivo vale 0, fuera de su rango (mayor que 0 y hasta 3600)."},
        TBadCase{"EventMovesNothing", Head + "[[evento]]\nt_s = 5\n", 3,
                 "Línea 3: el evento 1 no cambia nada: dé al menos una de consigna, v1, v2, v3, v4, ruido, "
                 "retardo_s, automatico, presion, consigna_caudal o modo."},
        TBadCase{"EventsOutOfOrder", Head + "[[evento]]\nt_s = 50\nv3 = 1\n[[evento]]\nt_s = 20\nv3 = 2\n", 6,
                 "Línea 6: el evento 2 (t_s = 20) no va después del evento 1 (t_s = 50): los eventos van en orden "
                 "de tiempo."},
        TBadCase{"EventsAtOneTime", Head + "[[evento]]\nt_s = 20\nv3 = 1\n[[evento]]\nt_s = 20\nv3 = 2\n", 6,
                 "Línea 6: el evento 2 (t_s = 20) no va después del evento 1 (t_s = 20): los eventos van en orden "
                 "de tiempo."},
        TBadCase{"EventPastTheEnd", Head + "[[evento]]\nt_s = 90\nv3 = 1\n", 3,
                 "Línea 3: el evento 1 llega en t_s = 90, cuando el ejercicio ya ha terminado (duracion_s = 90)."},
        TBadCase{
            "CriterionOfAMissingEvent",
            Head + Auto + "[[evento]]\nt_s = 5\nconsigna = 60\n[[criterio]]\nevento = 2\ncifra = \"IAE\"\nmax = 1\n",
            12, "Línea 12: el criterio 1 nombra el evento 2, pero el archivo tiene 1 evento."},
        TBadCase{
            "CriterionOfAMissingFigure",
            Head + Auto + "[[evento]]\nt_s = 5\nconsigna = 60\n[[criterio]]\nevento = 1\ncifra = \"IEA\"\nmax = 1\n",
            12,
            "Línea 12: el criterio 1 nombra la cifra \"IEA\", que no existe; las cifras son: subida_s, "
            "sobreoscilacion_pct, establecimiento_s, IAE, ISE, ITAE, error_pico, error_final, "
            "recorrido_salida, saturada_s; y de toda la marcha: amplitud_nivel, periodo_nivel_s, amplitud_salida, "
            "friccion_s_aparente, friccion_j_aparente, recorrido_vastago, inversiones_vastago."},
        TBadCase{"CriterionWithoutLimit",
                 Head + Auto + "[[evento]]\nt_s = 5\nconsigna = 60\n[[criterio]]\nevento = 1\ncifra = \"IAE\"\n", 12,
                 "Línea 12: el criterio 1 no tiene límite: dé max, min o los dos."},
        TBadCase{
            "CriterionThatNoValueMeets",
            Head + Auto +
                "[[evento]]\nt_s = 5\nconsigna = 60\n[[criterio]]\nevento = 1\ncifra = \"IAE\"\nmax = 1\nmin = 2\n",
            12, "Línea 12: el criterio 1 tiene min (2) mayor que max (1): ningún valor lo cumpliría."},
        TBadCase{"CriterionOfAnEventInManual",
                 Head + "[[evento]]\nt_s = 5\nconsigna = 60\n[[criterio]]\nevento = 1\ncifra = \"IAE\"\nmax = 1\n", 6,
                 "Línea 6: el criterio 1 no se puede calificar: el evento 1 ocurre en manual, y la evaluación solo "
                 "mide en automático."},
        TBadCase{
            "CriterionOfADelayChange",
            Head + Auto + "[[evento]]\nt_s = 5\nretardo_s = 1\n[[criterio]]\nevento = 1\ncifra = \"IAE\"\nmax = 1\n",
            12,
            "Línea 12: el criterio 1 no se puede calificar: el evento 1 no cambia la consigna ni una carga (v3, "
            "v4, ruido, presion o la válvula que no mueve el controlador), así que la evaluación no abre un evento."},
        TBadCase{"CriterionOfAMergedEvent",
                 Head + Auto +
                     "[[evento]]\nt_s = 5\nconsigna = 60\n[[evento]]\nt_s = 5.5\nconsigna = 70\n"
                     "[[criterio]]\nevento = 2\ncifra = \"IAE\"\nmax = 1\n",
                 15,
                 "Línea 15: el criterio 1 no se puede calificar: el evento 2 llega menos de 1 s después del "
                 "anterior, y la evaluación los une en uno."},
        TBadCase{"QuestionWithoutTolerance",
                 Head + Auto +
                     "[[evento]]\nt_s = 5\nconsigna = 60\n[[pregunta]]\ntexto = \"¿IAE?\"\nevento = 1\n"
                     "cifra = \"IAE\"\n",
                 12,
                 "Línea 12: la pregunta 1 no da tolerancia: dé una de las dos, tolerancia_pct (en % de la cifra de "
                 "la marcha) o tolerancia (en las unidades de la cifra)."},
        TBadCase{"QuestionWithBothTolerances",
                 Head + Auto +
                     "[[evento]]\nt_s = 5\nconsigna = 60\n[[pregunta]]\ntexto = \"¿IAE?\"\nevento = 1\n"
                     "cifra = \"IAE\"\ntolerancia = 1\ntolerancia_pct = 5\n",
                 12,
                 "Línea 12: la pregunta 1 da tolerancia_pct y tolerancia: dé una de las dos, tolerancia_pct (en % de "
                 "la cifra de la marcha) o tolerancia (en las unidades de la cifra)."},
        TBadCase{"QuestionWithoutText",
                 Head + Auto +
                     "[[evento]]\nt_s = 5\nconsigna = 60\n[[pregunta]]\ntexto = \" \"\nevento = 1\n"
                     "cifra = \"IAE\"\ntolerancia = 1\n",
                 12, "Línea 12: la pregunta 1 no tiene texto («texto» está vacío)."},
        TBadCase{"QuestionOfAnUnknownFigure",
                 Head + Auto +
                     "[[evento]]\nt_s = 5\nconsigna = 60\n[[pregunta]]\ntexto = \"¿?\"\nevento = 1\n"
                     "cifra = \"area\"\ntolerancia = 1\n",
                 12,
                 "Línea 12: la pregunta 1 nombra la cifra \"area\", que no existe; las cifras son: subida_s, "
                 "sobreoscilacion_pct, establecimiento_s, IAE, ISE, ITAE, error_pico, error_final, recorrido_salida, "
                 "saturada_s."},
        TBadCase{"QuestionOfAnUnmeasuredEvent",
                 Head + "[[evento]]\nt_s = 5\nconsigna = 60\n[[pregunta]]\ntexto = \"¿?\"\nevento = 1\n"
                        "cifra = \"IAE\"\ntolerancia = 1\n",
                 6,
                 "Línea 6: la pregunta 1 no se puede calificar: el evento 1 ocurre en manual, y la evaluación solo "
                 "mide en automático."},
        TBadCase{"QuestionKeyUnknown",
                 Head + Auto + "[[evento]]\nt_s = 5\nconsigna = 60\n[[pregunta]]\ntexto = \"¿?\"\nrespuesta = 1\n", 14,
                 "Línea 14: la clave «respuesta» no existe en la pregunta 1; las claves posibles son: texto, evento, "
                 "cifra, tolerancia_pct, tolerancia, lazo."},
        TBadCase{"IdentificationNotABool", "titulo = \"x\"\nduracion_s = 9\nidentificacion = \"si\"\n", 3,
                 "Línea 3: «identificacion» en el archivo debe ser true o false, no un texto."},
        TBadCase{"DrivenValveInAutomatic", Head + Auto + "[[evento]]\nt_s = 5\nv1 = 60\n", 9,
                 "Línea 9: el evento 1 mueve V1, que en automático mueve el controlador; pase antes a manual con "
                 "automatico = false."},
        TBadCase{"MissingValue", Head + "[inicio]\nnivel = \n", 4,
                 "Línea 4: a «nivel» le falta su valor después de «=»."},
        TBadCase{"RepeatedKey", "titulo = \"x\"\ntitulo = \"y\"\nduracion_s = 9\n", 2,
                 "Línea 2: la clave «titulo» ya se dio en la línea 1; deje solo una de las dos."},
        TBadCase{"BadUtf8", "titulo = \"caf\xe9\"\nduracion_s = 9\n", 1,
                 "Línea 1: el texto no es UTF-8 válido (guarde el archivo con la codificación UTF-8)."}),
    [](const ::testing::TestParamInfo<TBadCase>& info) { return std::string(info.param.Name); });

// Faults of TOML itself a teacher makes by hand: each told in Spanish with its line, its key and
// the fix, and never in the parser's own English.
struct TTomlCase {
  const char* Name;
  std::string Text;
  int Line;
  std::vector<std::string> Fragments;
};

class ExerciseReaderTomlFaultTest : public ::testing::TestWithParam<TTomlCase> {};

TEST_P(ExerciseReaderTomlFaultTest, IsToldInSpanishWithItsLineKeyAndFix) {
  const TTomlCase& c = GetParam();
  try {
    ParseExercise(c.Text);
    FAIL() << "accepted";
  } catch (const EExerciseError& error) {
    const std::string message = error.what();
    EXPECT_EQ(error.Line(), c.Line) << message;
    EXPECT_TRUE(message.starts_with("Línea " + std::to_string(c.Line) + ": ")) << message;
    for (const std::string& fragment : c.Fragments) EXPECT_NE(message.find(fragment), std::string::npos) << message;
    for (const char* english : {"Error", "parsing", "expected", "saw", "redefine", "while", "value type"}) {
      EXPECT_EQ(message.find(english), std::string::npos) << message;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ExerciseReaderTomlFaultTest,
    ::testing::Values(
        TTomlCase{"DecimalComma", Head + "[sintonia]\nkp = 1,5\n", 4, {"«kp»", "1,5", "use punto decimal: 1.5"}},
        TTomlCase{"NegativeDecimalComma",
                  Head + "[inicio]\nnivel = 50\n[[evento]]\nt_s = 2\nv3 = -0,5 # baja\n",
                  7,
                  {"«v3»", "use punto decimal: -0.5"}},
        TTomlCase{"DecimalCommaWithoutUnits",
                  "titulo = \"x\"\nduracion_s = ,5\n",
                  2,
                  {"«duracion_s»", "use punto decimal: 0.5"}},
        TTomlCase{"AccentedKey",
                  "titulo = \"x\"\nduración_s = 3\n",
                  2,
                  {"«duración_s»", "ponga la clave entre comillas o escríbala sin acentos: duracion_s"}},
        TTomlCase{"AccentedFirstLetter", "título = \"x\"\n", 1, {"«título»", "sin acentos: titulo"}},
        TTomlCase{"AccentedSection", Head + "[sintonía]\nkp = 1\n", 3, {"[sintonía]", "sin acentos: [sintonia]"}},
        TTomlCase{"CurlyQuotes",
                  "titulo = “Salto de consigna”\nduracion_s = 9\n",
                  1,
                  {"«titulo»", "comillas tipográficas (“ y ”)", "escríbalas rectas: titulo = \"Salto de consigna\""}},
        TTomlCase{"StraightThenCurly",
                  "titulo = \"Salto”\nduracion_s = 9\n",
                  1,
                  {"comillas tipográficas (”)", "titulo = \"Salto\""}},
        TTomlCase{"SingleCurlyQuotes", "titulo = ‘Salto’\n", 1, {"(‘ y ’)", "titulo = 'Salto'"}},
        TTomlCase{"CurlyQuotesAroundAKey", "“titulo” = \"x\"\n", 1, {"comillas tipográficas", "\"titulo\" = \"x\""}},
        TTomlCase{"DuplicateTopKey",
                  "titulo = \"x\"\nduracion_s = 9\n\ntitulo = \"y\"\n",
                  4,
                  {"«titulo»", "ya se dio en la línea 1", "deje solo una"}},
        TTomlCase{"DuplicateKeyOfASection",
                  Head + "[inicio]\nnivel = 50\nconsigna = 50\nnivel = 60\n",
                  6,
                  {"«nivel»", "ya se dio en la línea 4 de esta sección"}},
        TTomlCase{"DuplicateKeyOfTheSecondEvent",
                  Head + "[[evento]]\nt_s = 1\nv3 = 1\n[[evento]]\nt_s = 2\nv3 = 2\nt_s = 3\n",
                  9,
                  {"«t_s»", "ya se dio en la línea 7"}},
        TTomlCase{"DuplicateSection",
                  Head + "[inicio]\nnivel = 50\n[planta]\nretardo_s = 1\n[inicio]\nv1 = 2\n",
                  7,
                  {"[inicio]", "ya empieza en la línea 3", "una sola [inicio]"}},
        TTomlCase{"SingleBracketEventAfterDoubleOnes",
                  Head + "[[evento]]\nt_s = 1\nv3 = 1\n[evento]\n",
                  6,
                  {"«evento»", "línea 3", "dos corchetes: [[evento]]"}},
        TTomlCase{"SectionNamedAsAKey", "planta = 1\n[planta]\n", 2, {"«planta»", "línea 1", "[planta]"}},
        TTomlCase{"ColonForEquals", Head + "[inicio]\nnivel: 50\n", 4, {"«nivel»", "va «=», no «:»"}},
        TTomlCase{"KeyWithBlanks", "mi titulo = \"x\"\n", 1, {"«mi titulo»", "entre comillas", "mi_titulo"}},
        TTomlCase{"LineWithoutEquals", Head + "[inicio]\nnivel\n", 4, {"«nivel»", "no tiene «=»"}},
        TTomlCase{"Units", Head + "[[evento]]\nt_s = 5s\n", 4, {"«t_s»", "(5s)", "«s»", "sin unidades"}},
        TTomlCase{"Percent", Head + "[inicio]\nnivel = 50 %\n", 4, {"«nivel»", "sobra «%»"}},
        TTomlCase{"LeadingZero", Head + "[inicio]\nnivel = 05\n", 4, {"«nivel»", "(05)", "sin ceros delante"}},
        TTomlCase{"PointWithoutDigits", Head + "[inicio]\nnivel = 5.\n", 4, {"«nivel»", "(5.)", "1.0, 0.5"}},
        TTomlCase{"CapitalTrue", Head + "[inicio]\nautomatico = True\n", 4, {"«automatico»", "«True»", "true o false"}},
        TTomlCase{"SpanishTrue", Head + "[inicio]\nautomatico = si\n", 4, {"«automatico»", "(si)", "true o false"}},
        TTomlCase{"TextWithoutQuotes", "titulo = Salto\n", 1, {"«titulo»", "(Salto)", "comillas rectas (\"Salto\")"}},
        TTomlCase{"OpenText", "titulo = \"Salto\nduracion_s = 9\n", 1, {"«titulo»", "le falta la comilla de cierre"}},
        TTomlCase{"BadEscape", "titulo = \"C:\\ejercicios\"\n", 1, {"«titulo»", "«\\e»", "comillas simples"}},
        TTomlCase{"OpenHeader", Head + "[inicio\nnivel = 1\n", 3, {"[inicio", "corchete de cierre: [inicio]"}},
        TTomlCase{"KeyOnTheHeadersLine", Head + "[inicio] nivel = 50\n", 3, {"[inicio]", "sobra «nivel = 50»"}},
        TTomlCase{"LinesAfterAByteOrderMark",
                  "\xef\xbb\xbftitulo = \"x\"\nduracion_s = 9,5\n",
                  2,
                  {"«duracion_s»", "use punto decimal: 9.5"}},
        TTomlCase{"AnythingElse", "titulo = \"x\"\nx = [1, 2\n", 2, {"columna 11", "al final de la línea"}}),
    [](const ::testing::TestParamInfo<TTomlCase>& info) { return std::string(info.param.Name); });

// A scratch folder of the test's own.
class ExerciseFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = std::filesystem::temp_directory_path() / ("vasorel-exercise-" + std::to_string(::getpid()) + "-" +
                                                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(Dir);
  }
  void TearDown() override { std::filesystem::remove_all(Dir); }

  void Write(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
  }

  // The reader's message, from a child given a second to answer: a read that blocks or never
  // ends fails instead of hanging the test.
  static std::optional<std::string> MessageWithinASecond(const std::filesystem::path& file) {
    return testing::AnswerWithin(std::chrono::seconds(1), [&file]() -> std::string {
      try {
        ReadExerciseFile(file);
        return "read";
      } catch (const EExerciseFileError& error) {
        return error.what();
      } catch (const std::exception& error) {
        return std::string("other error: ") + error.what();
      }
    });
  }

  std::filesystem::path Dir;
};

TEST_F(ExerciseFileTest, WhatIsNoRegularFileIsNamedAndNeverReadOrWaitedFor) {
  const std::filesystem::path zero = Dir / "cero.toml";
  std::filesystem::create_symlink("/dev/zero", zero);
  const std::filesystem::path fifo = Dir / "tuberia.toml";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::filesystem::path folder = Dir / "x.toml";
  std::filesystem::create_directory(folder);
  const std::filesystem::path dangling = Dir / "roto.toml";
  std::filesystem::create_symlink(Dir / "nada.toml", dangling);
  const std::filesystem::path missing = Dir / "no-existe.toml";

  const struct {
    std::filesystem::path File;
    std::string Problem;
  } cases[] = {
      {zero, "es un enlace a «/dev/zero», que es un dispositivo, no un archivo"},
      {"/dev/zero", "es un dispositivo, no un archivo"},
      {fifo, "es una tubería (FIFO), no un archivo"},
      {folder, "es una carpeta, no un archivo"},
      {dangling, "es un enlace a «" + (Dir / "nada.toml").string() + "», que no existe"},
      {missing, "no existe"},
  };
  for (const auto& c : cases) {
    const std::optional<std::string> message = MessageWithinASecond(c.File);
    ASSERT_TRUE(message) << c.File << " was not refused within a second";
    EXPECT_EQ(*message, "No se puede leer «" + c.File.string() + "»: " + c.Problem + ".");
  }
}

TEST_F(ExerciseFileTest, AFileOfOneMebibyteIsReadAndOneByteMoreIsRefused) {
  const std::string head = "titulo = \"Grande\"\nduracion_s = 9\n";
  std::string text = head + std::string(MaxExerciseFileBytes - head.size() - 1, '#') + "\n";
  ASSERT_EQ(text.size(), std::size_t{1} << 20);
  Write(Dir / "justo.toml", text);
  EXPECT_EQ(ReadExerciseFile(Dir / "justo.toml").Title, "Grande");

  text.back() = '#';
  text += '\n';
  Write(Dir / "grande.toml", text);
  const std::optional<std::string> message = MessageWithinASecond(Dir / "grande.toml");
  ASSERT_TRUE(message);
  EXPECT_NE(message->find("el archivo tiene más de 1 MiB"), std::string::npos) << *message;
}

TEST_F(ExerciseFileTest, ReadsAFileWithAByteOrderMark) {
  Write(Dir / "bom.toml", "\xef\xbb\xbftitulo = \"Nivel ñ\"\nduracion_s = 9\n");
  EXPECT_EQ(ReadExerciseFile(Dir / "bom.toml").Title, "Nivel ñ");
}

TEST(ExerciseFoldersTest, LooksBesideTheProgramFirstThenInThePackagesDataFolder) {
  const std::vector<std::filesystem::path> folders = ExerciseFolders("/usr/bin");
  ASSERT_EQ(folders.size(), 2u);
  EXPECT_EQ(folders[0], std::filesystem::path("/usr/bin/ejercicios"));
  EXPECT_EQ(folders[1], std::filesystem::path("/usr/share/vasorel/ejercicios"));
}

}  // namespace
}  // namespace vasorel

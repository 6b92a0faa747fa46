// A class's grading without a window: one 40 s exercise graded by the command line (in the
// process, and as the program run from a shell), then the summary of a folder of results files.
// Prints its figures; asserts nothing.
//   class_bench [results files, default 200]
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "commandline/commandline.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* Exercise = R"(titulo = "Salto de consigna"
descripcion = "Sintonice el lazo para que la subida no pase la consigna más de un 5 %."
semilla = 7
duracion_s = 40
velocidad = 5

[inicio]
nivel = 50
consigna = 50
v1 = 30
v2 = 30
ruido = 1
automatico = true

[[evento]]
t_s = 5
consigna = 60

[[evento]]
t_s = 25
v3 = 10

[[criterio]]
evento = 1
cifra = "sobreoscilacion_pct"
max = 5

[[criterio]]
evento = 1
cifra = "establecimiento_s"
max = 10

[[criterio]]
evento = 2
cifra = "IAE"
max = 5

[[pregunta]]
texto = "¿Cuánto se pasa el nivel de la consigna, en %?"
evento = 1
cifra = "sobreoscilacion_pct"
tolerancia_pct = 10
)";

double Ms(Clock::duration span) { return std::chrono::duration<double, std::milli>(span).count(); }

int Run(const std::vector<std::string>& arguments) {
  std::ostringstream out, err;
  const std::optional<int> status = vasorel::RunCommandLine(arguments, out, err, {});
  if (!status || *status == 2) std::fprintf(stderr, "%s", err.str().c_str());
  return status.value_or(2);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int files = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  const fs::path root = fs::temp_directory_path() / ("vasorel-class-bench-" + std::to_string(::getpid()));
  fs::create_directories(root);
  const fs::path exercise = root / "salto-40s.ejercicio.toml";
  std::ofstream(exercise) << Exercise;

  std::vector<double> inProcess;
  for (int i = 0; i < 7; ++i) {
    const fs::path folder = root / ("una-" + std::to_string(i));
    const auto start = Clock::now();
    Run({"--calificar", exercise.string(), "--carpeta", folder.string(), "--respuesta", "0.9"});
    inProcess.push_back(Ms(Clock::now() - start));
  }
  std::printf(
      "40 s exercise graded in the process (play, log, evaluation and results files): median %.1f ms, "
      "min %.1f ms of 7\n",
      Median(inProcess), *std::min_element(inProcess.begin(), inProcess.end()));

  const char* program = std::getenv("VASOREL_PROGRAM");
  const std::string executable = program != nullptr ? program : VASOREL_EXECUTABLE;
  std::vector<double> spawned;
  for (int i = 0; i < 5; ++i) {
    const std::string folder = "--carpeta=" + (root / ("programa-" + std::to_string(i))).string();
    std::fflush(stdout);
    const auto start = Clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
      ::unsetenv("DISPLAY");
      ::unsetenv("WAYLAND_DISPLAY");
      ::unsetenv("QT_QPA_PLATFORM");
      std::freopen("/dev/null", "w", stdout);
      ::execl(executable.c_str(), executable.c_str(), "--calificar", exercise.c_str(), folder.c_str(),
              static_cast<char*>(nullptr));
      ::_exit(99);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    spawned.push_back(Ms(Clock::now() - start));
  }
  std::printf(
      "the same as `vasorel --calificar` without a display (the program's start included): median %.1f ms, "
      "max %.1f ms of 5\n",
      Median(spawned), *std::max_element(spawned.begin(), spawned.end()));

  const fs::path folder = root / "clase";
  const auto made = Clock::now();
  for (int i = 0; i < files; ++i) {
    const std::string who = "alumno" + std::to_string(i);
    Run({"--calificar", exercise.string(), "--carpeta", (folder / who).string(), "--kp",
         std::to_string(5 + (i * 7) % 60), "--ti-ms", std::to_string(1500 + (i * 311) % 6000), "--nombre",
         "Alumno " + std::to_string(i), "--identificador", std::to_string(10000 + i), "--respuesta",
         std::to_string(0.5 + i % 5 * 0.2)});
  }
  fs::copy_file(exercise, folder / exercise.filename());
  std::printf("%d students' runs graded into their folders in %.2f s\n", files, Ms(Clock::now() - made) / 1000);
  const auto start = Clock::now();
  std::ostringstream out, err;
  vasorel::RunCommandLine({"--resumen", folder.string(), "--moodle"}, out, err, {});
  std::printf(
      "summary of %d results files (each verified by replaying it), resumen.csv, resumen.html and the Moodle "
      "file: %.2f s\n",
      files, Ms(Clock::now() - start) / 1000);
  std::printf("%s", out.str().substr(0, out.str().find('\n') + 1).c_str());
  std::printf("resumen.html: %.0f KiB\n", static_cast<double>(fs::file_size(folder / "resumen.html")) / 1024);
  fs::remove_all(root);
  return 0;
}

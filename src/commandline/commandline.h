#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace vasorel {

// The program's commands for a teacher, without a window and without a display: no
// QGuiApplication is made on their way, nor any QCoreApplication.
//   --calificar EJERCICIO [--kp N] [--ti-ms N] [--td-ms N] [--opciones CLAVE=VALOR,…] [--carpeta DIR]
//               [--nombre TEXTO] [--identificador TEXTO] [--respuesta N]…
//   --verificar RESULTADOS [EJERCICIO]
//   --resumen CARPETA [--moodle]
//   --ayuda
// Returns the exit status (0: superado / identical / written; 1: no superado / a figure differs;
// 2: an error, said in Spanish on `err`, with nothing written), or nothing when `arguments` (after
// the program's name) name none of these commands and the window should start. A results file's
// exercise is looked for beside it, then in `shipped` (the exercises that ship with the program).
std::optional<int> RunCommandLine(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
                                  const std::vector<std::filesystem::path>& shipped);

// The folders of the exercises that ship, from where the running executable is.
std::vector<std::filesystem::path> ShippedExerciseFolders();

}  // namespace vasorel

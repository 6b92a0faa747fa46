#pragma once

#include <toml++/toml.h>

#include "exercise/exercise.h"

// The exercise reader's checks of the file as a whole: the structure the run starts with, the
// events against the state they find, the criteria and the questions that name them.

namespace vasorel::tomlread {

// The structure the run starts with against the rest of the start: a cascade drives V1, and the
// flow controller must follow a consigna_caudal it is given.
void CheckCascadeStart(const toml::table& root, const TExercise& exercise);
void ReadCriteria(const toml::table& root, TExercise& exercise);
void ReadQuestions(const toml::table& root, TExercise& exercise);

}  // namespace vasorel::tomlread

#pragma once

// A table of exercise files the reader must refuse, each with the line and the message it must give.

#include <gtest/gtest.h>

#include <string>

#include "exercise/exercise.h"

namespace vasorel {

struct TBadCase {
  const char* Name;
  std::string Text;
  int Line;
  const char* Message;
};

inline void ExpectRefused(const TBadCase& c) {
  try {
    ParseExercise(c.Text);
    FAIL() << "accepted";
  } catch (const EExerciseError& error) {
    EXPECT_EQ(error.Line(), c.Line);
    EXPECT_STREQ(error.what(), c.Message);
  }
}

}  // namespace vasorel

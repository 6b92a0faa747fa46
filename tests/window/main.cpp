#include <gtest/gtest.h>

#include "console/widgets/application.h"

// The tests here start the built program under an X server of their own; this process reads the
// console's layout and the screen's pixels, so it runs offscreen itself.
int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  vasorel::TApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

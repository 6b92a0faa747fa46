#include <gtest/gtest.h>

#include <cstdio>
#include <exception>

#include "console/widgets/application.h"
#include "console/widgets/theme.h"
#include "support/console/consoletest.h"

int main(int argc, char** argv) {
  // Widget tests need no display; a test that wants a real window starts its own X server.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The product's application object, so its notify safety net is under test too.
  vasorel::TApplication app(argc, argv);
  try {
    // The console is tested in the look it ships with.
    vasorel::ApplyTheme(app);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "console_tests: %s\n", error.what());
    return 1;
  }
  vasorel::test::InstallUnexpectedErrorBox();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

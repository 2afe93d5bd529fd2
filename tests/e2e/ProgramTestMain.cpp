#include "tests/support/web/WebEngineApplication.h"
#include "ui/quorvane/shell/ShellApplication.h"

#include <gtest/gtest.h>

// The main of the test programs that run the whole program: the shell's application object is
// made before any test runs and goes, as the program's own main lets it go, before the static
// destructors and the web engine's exit routines (left alive, the engine's threads still run
// while the statics are freed, and the exit can corrupt the heap).
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) {
        // Listing needs no engine (and may run without a display).
        return RUN_ALL_TESTS();
    }
    QApplication* const app =
        &qvtest::webEngineApplication(&shell::ShellApplication::createApplication);
    const int result = RUN_ALL_TESTS();
    delete app;
    return result;
}

#include "tests/support/web/WebEngineApplication.h"

#include <gtest/gtest.h>

// The main of the test programs that show web pages: the engine is readied, and the
// application object made, before any test runs.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) {
        // Listing needs no engine (and may run without a display).
        return RUN_ALL_TESTS();
    }
    QApplication* const app = &qvtest::webEngineApplication();
    const int result = RUN_ALL_TESTS();
    // As a program's main does: the application goes before the static destructors and the
    // web engine's exit routines, which expect it gone (left alive, the exit can corrupt the
    // heap).
    delete app;
    return result;
}

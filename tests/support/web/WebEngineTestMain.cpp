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
    qvtest::webEngineApplication();
    return RUN_ALL_TESTS();
}

#pragma once

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

namespace qvtest {

// Gives each test a fresh data store with its settings in a temporary file, and destroys the
// store afterwards.
class CoreStoreFixture : public ::testing::Test {
protected:
    CoreStoreFixture();
    ~CoreStoreFixture() override;

private:
    TempFolder folder_{"qv-ui-common"};
};

} // namespace qvtest

#pragma once

#include "core/api/DataStoreObjects.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <optional>

namespace qvtest {

// Gives each test a fresh data store with its settings in a temporary file, and destroys the
// store afterwards.
class CoreStoreFixture : public ::testing::Test {
protected:
    CoreStoreFixture();
    ~CoreStoreFixture() override;

private:
    TempFolder folder_{"qv-ui-common"};
    std::optional<vexilon::DataStoreObjects> store_;
};

} // namespace qvtest

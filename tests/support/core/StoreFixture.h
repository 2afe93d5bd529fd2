#pragma once

#include "core/api/Data.h"
#include "core/api/DataStoreObjects.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace qvtest {

// Gives each test a fresh data store whose settings live in a temporary INI file, and
// destroys the store (and the domain singletons) afterwards.
class StoreFixture : public ::testing::Test {
protected:
    StoreFixture();
    ~StoreFixture() override;

    // Destroys the store and opens the same settings file afresh, as a new process would.
    void restartStore();

    // The store goes (the pool and the counters stay), as at the end of the program;
    // makeStore() makes a new one, and whatever else of the store's objects is missing.
    void destroyStore() { store_->DestroyStore(); }
    void makeStore() { store_->MakeMissing(); }

    [[nodiscard]] const std::string& settingsPath() const { return settingsPath_; }
    [[nodiscard]] static std::string readFile(const std::string& path);

    static vexilon::Data& data() { return *vexilon::Data::Instance(); }

private:
    void useSettingsFile();

    qvtest::TempFolder folder_{"qv-store"};
    std::string settingsPath_;
    std::optional<vexilon::DataStoreObjects> store_;
};

// Counts the calls of a named event and keeps the arguments.
class EventRecorder final : public fwk::Slot<void*> {
public:
    explicit EventRecorder(const char* name, bool early = false);
    void Invoke(void* argument) override { arguments.push_back(argument); }

    std::vector<void*> arguments;

private:
    counted_ptr<fwk::Signal<void*>> signal_;
};

} // namespace qvtest

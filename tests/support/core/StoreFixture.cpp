/*
 * Puts a data store over a settings file in a temporary folder. The settings object is installed
 * before the store is made and taken away only after the store is gone, and a restart replaces it
 * between the two stores.
 */
#include "tests/support/core/StoreFixture.h"

#include "platform/foundation/UserDefaults.h"
#include "tests/support/Files.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace qvtest {

StoreFixture::StoreFixture() {
    settingsPath_ = folder_.path() + "/quorvane.ini";
    useSettingsFile();
    store_.emplace();
}

StoreFixture::~StoreFixture() {
    store_.reset();
    platform::UserDefaults::setStandard(nullptr);
}

void StoreFixture::useSettingsFile() {
    platform::UserDefaults::setStandard(std::make_unique<platform::UserDefaults>(settingsPath_));
}

void StoreFixture::restartStore() {
    store_->DestroyStore();
    // Closing the settings writes them; the new store reads the file again.
    useSettingsFile();
    store_->MakeMissing();
}

std::string StoreFixture::readFile(const std::string& path) {
    return qvtest::readFile(path);
}

EventRecorder::EventRecorder(const char* name, bool early)
    : signal_(vexilon::Data::Instance()->GetSignal(name)) {
    // The signal is looked up when the recorder is made, so the data must exist by then.
    signal_->Connect(*this, early);
}

} // namespace qvtest

/*
 * Gives a test its own temporary folder and settings file, and on destruction drops the shared
 * instances and deletes the folder. EventRecorder connects itself to a named signal of the current
 * data instance, so it needs a store to exist.
 */
#include "core/api/tests/StoreFixture.h"

#include "core/api/AutoreleasePool.h"
#include "core/api/AwaitingContactsUI.h"
#include "platform/foundation/UserDefaults.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace qvtest {

StoreFixture::StoreFixture() {
    // mkdtemp writes the final name over the X characters in place, hence the writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "qv-store-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "no temporary folder";
    }
    folder_ = pattern;
    settingsPath_ = folder_ + "/quorvane.ini";
    useSettingsFile();
}

StoreFixture::~StoreFixture() {
    vexilon::Data::DestroyInstance();
    Q::AutoreleasePool::DestroyInstance();
    AwaitingContactsUI::DestroyInstance();
    platform::UserDefaults::setStandard(nullptr);
    // The error_code overload reports a failed removal here instead of throwing out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

void StoreFixture::useSettingsFile() {
    platform::UserDefaults::setStandard(std::make_unique<platform::UserDefaults>(settingsPath_));
}

void StoreFixture::restartStore() {
    vexilon::Data::DestroyInstance();
    // Closing the settings writes them; the new store reads the file again.
    useSettingsFile();
}

std::string StoreFixture::readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

EventRecorder::EventRecorder(const char* name, bool early)
    : signal_(vexilon::Data::Instance()->GetSignal(name)) {
    signal_->Connect(*this, early);
}

} // namespace qvtest

/*
 * Puts file-backed settings in place before the data store is made and removes them only after it
 * is destroyed, so the store never lives without them.
 */
#include "ui/common/tests/CoreStoreFixture.h"

#include "platform/foundation/UserDefaults.h"

#include <memory>

namespace qvtest {

CoreStoreFixture::CoreStoreFixture() {
    platform::UserDefaults::setStandard(
        std::make_unique<platform::UserDefaults>(folder_.path() + "/quorvane.ini"));
    store_.emplace();
}

CoreStoreFixture::~CoreStoreFixture() {
    store_.reset();
    platform::UserDefaults::setStandard(nullptr);
}

} // namespace qvtest

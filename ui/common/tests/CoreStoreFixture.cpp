#include "ui/common/tests/CoreStoreFixture.h"

#include "core/api/AutoreleasePool.h"
#include "core/api/Data.h"
#include "platform/foundation/UserDefaults.h"

#include <memory>

namespace qvtest {

CoreStoreFixture::CoreStoreFixture() {
    platform::UserDefaults::setStandard(
        std::make_unique<platform::UserDefaults>(folder_.path() + "/quorvane.ini"));
}

CoreStoreFixture::~CoreStoreFixture() {
    vexilon::Data::DestroyInstance();
    Q::AutoreleasePool::DestroyInstance();
    platform::UserDefaults::setStandard(nullptr);
}

} // namespace qvtest

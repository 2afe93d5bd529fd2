#include "core/libcommon/WeakHandle.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// An owner with work deferred to later, as a window controller or a request queue has.
struct Owner {
    int calls = 0;
    fwk::WeakAnchor<Owner> anchor{*this};
};

TEST(WeakHandleTest, GivesTheOwnerUntilItsAnchorEnds) {
    EXPECT_EQ(fwk::WeakHandle<Owner>().get(), nullptr);

    std::vector<std::function<void()>> later;
    const auto defer = [&later](const fwk::WeakHandle<Owner>& handle) {
        later.emplace_back([handle] {
            if (Owner* owner = handle.get()) {
                ++owner->calls;
            }
        });
    };

    auto kept = std::make_unique<Owner>();
    const fwk::WeakHandle<Owner> handle = kept->anchor.handle();
    EXPECT_EQ(handle.get(), kept.get());
    EXPECT_TRUE(handle);
    defer(handle);
    later.back()();
    EXPECT_EQ(kept->calls, 1);

    // Ended with its owner: work run afterwards finds nobody.
    auto gone = std::make_unique<Owner>();
    defer(gone->anchor.handle());
    gone.reset();
    later.back()();

    // Ended early by its owner, which is still there: every handle, old or new, is empty.
    defer(kept->anchor.handle());
    kept->anchor.reset();
    for (const auto& task : later) {
        task();
    }
    EXPECT_EQ(kept->calls, 1);
    EXPECT_FALSE(handle);
    EXPECT_EQ(kept->anchor.handle().get(), nullptr);
}

} // namespace

/*
 * Checks that a bound idle-time source is the one handed out until it is unbound, and that the
 * system's own source answers -1 when DISPLAY is unset.
 */
#include "platform/foundation/IdleTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

class FixedIdleTime final : public platform::IdleTimeSource {
public:
    std::int64_t idleNanoseconds() override { return value; }
    std::int64_t value = 0;
};

// Restores DISPLAY as it was.
class ScopedNoDisplay {
public:
    ScopedNoDisplay() {
        if (const char* const display = std::getenv("DISPLAY")) {
            // Copied, since the pointer from getenv need not outlive the unsetenv below. If
            // DISPLAY was unset, saved_ stays empty and the destructor sets nothing.
            saved_ = display;
        }
        unsetenv("DISPLAY");
    }
    ~ScopedNoDisplay() {
        if (saved_) {
            setenv("DISPLAY", saved_->c_str(), 1);
        }
    }
    ScopedNoDisplay(const ScopedNoDisplay&) = delete;
    ScopedNoDisplay& operator=(const ScopedNoDisplay&) = delete;

private:
    std::optional<std::string> saved_;
};

TEST(IdleTimeTest, BoundSourceAnswersUntilUnbound) {
    FixedIdleTime fixed;
    fixed.value = 42;
    platform::bindIdleTime(&fixed);
    EXPECT_EQ(&platform::idleTime(), &fixed);
    EXPECT_EQ(platform::idleTime().idleNanoseconds(), 42);
    // Unbound here because fixed is a local and must not stay bound after the test.
    platform::bindIdleTime(nullptr);
    EXPECT_NE(&platform::idleTime(), &fixed);
}

TEST(IdleTimeTest, WithoutADisplayTheSystemCannotTell) {
    const ScopedNoDisplay noDisplay;
    EXPECT_EQ(platform::idleTime().idleNanoseconds(), -1);
}

} // namespace

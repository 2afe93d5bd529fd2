/*
 * Tests the singleton base class, whose instance is set by a guard object and removed when that
 * guard ends. The guard either owns the object, when given a unique_ptr, or borrows it, when given
 * a reference. The death tests run their statements in a child process, so what they install does
 * not reach the other tests.
 */
#include "core/libcommon/Singleton.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {

class Manager final : public fwk::Singleton<Manager> {
public:
    Manager() = default;
    int value = 0;
};

// A second class shows that the instance is kept per class: installing a Manager must not make an
// Other appear.
class Other final : public fwk::Singleton<Other> {};

using InstalledManager = fwk::Singleton<Manager>::Installed;

TEST(SingletonTest, InstanceIsTheInstalledObjectWhileItsGuardLives) {
    EXPECT_FALSE(Manager::HasInstance());
    {
        InstalledManager installed(std::make_unique<Manager>());
        installed->value = 7;
        EXPECT_EQ(Manager::Instance(), installed.get());
        EXPECT_EQ(Manager::Instance()->value, 7);
        EXPECT_FALSE(Other::HasInstance());
    }
    EXPECT_FALSE(Manager::HasInstance());

    // A test's own object stays the test's: the guard only uninstalls it.
    Manager own;
    {
        const InstalledManager installed(own);
        EXPECT_EQ(Manager::Instance(), &own);
    }
    EXPECT_FALSE(Manager::HasInstance());
}

TEST(SingletonTest, EndingTheInstanceEarlyLeavesNothingForTheGuard) {
    InstalledManager installed(std::make_unique<Manager>());
    Manager::DestroyInstance();
    EXPECT_FALSE(Manager::HasInstance());
    // The guard has to see that its object is already gone, or it would delete it a second time.
    EXPECT_EQ(installed.get(), nullptr);
    Manager::DestroyInstance(); // nothing left: harmless

    // Deleting an object of the class that is not the instance keeps the instance.
    const InstalledManager again(std::make_unique<Manager>());
    { Manager local; }
    EXPECT_TRUE(Manager::HasInstance());
    EXPECT_EQ(Manager::Instance(), again.get());
}

using SingletonDeathTest = ::testing::Test;

TEST_F(SingletonDeathTest, InstanceBeforeItIsInstalledEndsTheProcessNamingTheClass) {
    // The message must contain the readable class name, and the parentheses are escaped because
    // the text is a regular expression.
    EXPECT_DEATH((void)Manager::Instance(),
                 "Singleton<\\(anonymous namespace\\)::Manager>: Instance\\(\\) before");
}

// The first call of Instance settles which thread counts as the main one, so the call before the
// new thread starts is essential.
TEST_F(SingletonDeathTest, InstanceOffTheMainThreadEndsTheProcess) {
    EXPECT_DEATH(
        {
            const InstalledManager installed(std::make_unique<Manager>());
            // The test's thread asks first, so it is the main thread.
            (void)Manager::Instance();
            std::thread([] { (void)Manager::Instance(); }).join();
        },
        "Manager>: Instance\\(\\) off the main thread");
}

TEST_F(SingletonDeathTest, ASecondInstanceCannotBeInstalled) {
    EXPECT_DEATH(
        {
            const InstalledManager first(std::make_unique<Manager>());
            const InstalledManager second(std::make_unique<Manager>());
        },
        "Manager>: a second instance installed");
}

} // namespace

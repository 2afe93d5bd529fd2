#include "core/libcommon/Singleton.h"

#include <gtest/gtest.h>

namespace {

class Manager final : public fwk::Singleton<Manager> {
public:
    static int made;
    int value = 0;

private:
    friend class fwk::Singleton<Manager>;
    Manager() { ++made; }
};

int Manager::made = 0;

class Other final : public fwk::Singleton<Other> {};

TEST(SingletonTest, InstanceIsMadeOnceAndForgottenWhenDeleted) {
    Manager::made = 0;
    Manager* first = Manager::Instance();
    first->value = 7;
    EXPECT_EQ(Manager::Instance(), first);
    EXPECT_EQ(Manager::made, 1);

    delete first;
    Manager* second = Manager::Instance();
    EXPECT_EQ(Manager::made, 2);
    EXPECT_EQ(second->value, 0);
    Manager::DestroyInstance();
    Manager::DestroyInstance(); // nothing left: harmless
}

TEST(SingletonTest, EachClassHasItsOwnInstance) {
    Other* other = Other::Instance();
    EXPECT_EQ(Other::Instance(), other);
    EXPECT_NE(static_cast<void*>(Manager::Instance()), static_cast<void*>(other));
    Other::DestroyInstance();
    Manager::DestroyInstance();
}

TEST(SingletonTest, DestroyingAnotherObjectOfTheClassKeepsTheInstance) {
    Other* instance = Other::Instance();
    { Other local; }
    EXPECT_EQ(Other::Instance(), instance);
    Other::DestroyInstance();
}

} // namespace

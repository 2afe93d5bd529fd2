/*
 * Checks the calls that work on the one shared store: named functions, variables, events, the
 * audio flag, registered objects, reset and shutdown, and the shell hooks built on top of them.
 * The fixture adds a capturing logger, so a test can compare the messages a call logs as well as
 * its result. Numbers and addresses are often passed as opaque pointers and only compared or
 * added. The log level, the loggers and the login hook outlast a single store, which is why they
 * are put back after use.
 */
#include "core/api/ApiStore.h"
#include "core/api/ApiEvents.h"
#include "core/api/ApiFunctions.h"
#include "core/api/ApiServices.h"
#include "core/api/ApiSettings.h"
#include "core/api/ApiVariables.h"
#include "core/api/Debug.h"
#include "core/api/FunctionNames.h"
#include "core/api/Group.h"
#include "core/api/ShellHooks.h"
#include "core/api/Subscriptions.h"
#include "support/logging/LgAbstractLogger.h"
#include "support/logging/LgLog.h"
#include "support/logging/LgLogMessage.h"
#include "support/logging/VxLog.h"
#include "tests/support/Bindings.h"
#include "tests/support/FakeClock.h"
#include "tests/support/core/StoreFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;

// Keeps the text of every message that reaches it.
class CaptureLogger final : public LgAbstractLogger {
public:
    CaptureLogger() : LgAbstractLogger("test.api.capture") {}

    void logMessage(const LgLogMessage& message) override {
        // The lock allows a message to arrive on another thread than the one that reads the lines.
        const std::lock_guard lock(mutex_);
        lines_.push_back(message.logMsg());
    }

    [[nodiscard]] std::vector<std::string> lines() const {
        const std::lock_guard lock(mutex_);
        // Returns a copy, so the caller can go through it without holding the lock.
        return lines_;
    }

private:
    // Mutable so that the const lines() can lock it.
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

class ApiStoreTest : public qvtest::StoreFixture {
protected:
    ApiStoreTest() : logger_(std::make_shared<CaptureLogger>()) { LgLog::addLogger(logger_); }

    // Loggers and level apply to the whole process. A level that a test changed through "loglevel"
    // would otherwise carry over into the next test.
    ~ApiStoreTest() override {
        LgLog::removeLogger(logger_);
        LgLog::flushLog();
        logging::setLogLevel(logging::kLogError);
    }

    [[nodiscard]] std::vector<std::string> logLines() const {
        // Flushing first lets messages that are still on their way reach the logger. The lines add
        // up over the whole test, so later checks expect larger counts.
        LgLog::flushLog();
        return logger_->lines();
    }

private:
    std::shared_ptr<CaptureLogger> logger_;
};

// Adds the two pointers as numbers, so the result shows that both the context and the argument
// arrived: 40 + 2 gives 42.
std::size_t addsContext(void* context, void* argument) {
    return reinterpret_cast<std::size_t>(context) + reinterpret_cast<std::size_t>(argument);
}

std::size_t returnsSeven(void*, void*) {
    return 7;
}

TEST_F(ApiStoreTest, FunctionsAreCalledByNameWithTheirContext) {
    api::VX_RegisterFunction("Connection/GetTile", &addsContext, reinterpret_cast<void*>(40));
    EXPECT_EQ(api::VX_CallFunction("Connection/GetTile", reinterpret_cast<void*>(2)), 42u);

    api::VX_Function function = nullptr;
    void* context = nullptr;
    ASSERT_TRUE(api::VX_FunctionExists("Connection/GetTile", &function, &context));
    EXPECT_EQ(function, &addsContext);
    EXPECT_EQ(context, reinterpret_cast<void*>(40));
    EXPECT_TRUE(api::VX_FunctionExists("Connection/GetTile", nullptr, nullptr));
    // Names are matched with their case, so "gettile" is a different function.
    EXPECT_FALSE(api::VX_FunctionExists("Connection/gettile", &function, &context));

    // Registering a name again replaces both the function and its context.
    api::VX_RegisterFunction("Connection/GetTile", &returnsSeven, nullptr);
    EXPECT_EQ(api::VX_CallFunction("Connection/GetTile", reinterpret_cast<void*>(2)), 7u);
    EXPECT_THAT(logLines(), IsEmpty());
}

TEST_F(ApiStoreTest, MissingFunctionLogsAnErrorAndReturnsZero) {
    ServiceHandle* mine = api::VX_GetMyService();
    // Registered and then removed, so the test covers a name that was once known and not just one
    // that never was.
    const std::string name = api::ServiceFunctionName(mine, "SetIgnore");
    api::VX_RegisterFunction(name.c_str(), &returnsSeven, nullptr);
    api::VX_UnregisterFunction(name.c_str());

    EXPECT_EQ(api::VX_CallFunction(name.c_str(), nullptr), 0u);
    // The signature the compiler gives, the source line, then the message.
    EXPECT_THAT(logLines(),
                ElementsAre(MatchesRegex("^.*size_t api::VX_CallFunction\\(const char ?\\*, "
                                         "void ?\\*\\)\\([0-9]+\\): Function " +
                                         name + " does not exist!$")));

    // Only while the error flag of "loglevel" is set.
    api::VX_SetSettingInt("loglevel", 2 | 4 | 8);
    // 2 | 4 | 8 is 14, which lacks the error bit 1: the call still returns 0, but the number of
    // lines stays at 1. Level 1 then lets the message for the null name through as the second
    // line.
    EXPECT_EQ(api::VX_CallFunction(name.c_str(), nullptr), 0u);
    EXPECT_EQ(logLines().size(), 1u);
    api::VX_SetSettingInt("loglevel", 1);
    EXPECT_EQ(api::VX_CallFunction(nullptr, nullptr), 0u);
    EXPECT_EQ(logLines().size(), 2u);
    api::VX_ReleaseService(mine);
}

TEST_F(ApiStoreTest, VariablesReadAsNumbersAndTextFromFirstUse) {
    EXPECT_EQ(api::VX_GetVariableInt("never.set"), 0);
    EXPECT_EQ(api::VX_GetVariableString("never.set", nullptr, 0), 0u);

    api::VX_SetVariableInt64("credits/balance", LLONG_MAX);
    EXPECT_EQ(api::VX_GetVariableInt64("credits/balance"), LLONG_MAX);
    // LLONG_MAX is 9223372036854775807, which has 19 digits. A null buffer of size 0 asks only for
    // the length.
    EXPECT_EQ(api::VX_GetVariableString("credits/balance", nullptr, 0), 19u);
    api::VX_SetVariableString("connection.state", "100");
    // A variable is not tied to one type: the text "100" reads as a number, and the number set
    // next replaces the text.
    EXPECT_EQ(api::VX_GetVariableInt("connection.state"), 100);
    api::VX_SetVariableInt("connection.state", -5);
    EXPECT_EQ(api::VX_GetVariableInt64("connection.state"), -5);
    // A null text is stored as the empty text, so the length drops to 0.
    api::VX_SetVariableString("connection.state", nullptr);
    EXPECT_EQ(api::VX_GetVariableString("connection.state", nullptr, 0), 0u);
}

// Shared by both recorders as their context, so one list shows the order across all subscribers.
struct Calls {
    std::vector<std::string> order;
    std::vector<void*> arguments;
};

void recordA(void* context, void* argument) {
    static_cast<Calls*>(context)->order.push_back("a");
    static_cast<Calls*>(context)->arguments.push_back(argument);
}

void recordB(void* context, void* argument) {
    static_cast<Calls*>(context)->order.push_back("b");
    static_cast<Calls*>(context)->arguments.push_back(argument);
}

TEST_F(ApiStoreTest, EmitCallsEarlySubscribersFirstAndCountsTheOrdinaryOnes) {
    qvtest::FakeClock clock{5000};
    qvtest::ScopedClock binding{clock};
    const fwk::Time created = data().GetSignal("messages.new")->LastEmission();
    // Time moves on before the emission, so a stamp made by mistake would differ from the one read
    // before.
    clock.set(6000);
    // Without subscribers nothing happens, not even the time stamp.
    EXPECT_EQ(api::VX_EmitEvent("messages.new", nullptr), 0u);
    EXPECT_EQ(data().GetSignal("messages.new")->LastEmission(), created);

    Calls calls;
    vexilon::EventSubscription* ordinary1 =
        api::VX_SubscribeEvent(&recordA, "messages.new", &calls, false);
    vexilon::EventSubscription* early =
        api::VX_SubscribeEvent(&recordB, "messages.new", &calls, true);
    vexilon::EventSubscription* ordinary2 =
        api::VX_SubscribeEvent(&recordA, "messages.new", &calls, false);
    int message = 0;
    // Three subscribers are called but 2 is returned, as the early one is not counted. It runs
    // first although it subscribed second.
    EXPECT_EQ(api::VX_EmitEvent("messages.new", &message), 2u);
    EXPECT_THAT(calls.order, ElementsAre("b", "a", "a"));
    EXPECT_THAT(calls.arguments, ElementsAre(&message, &message, &message));
    EXPECT_EQ(data().GetSignal("messages.new")->LastEmission(), fwk::Time(6000));

    // Only early subscribers: called, but nothing is counted.
    api::VX_UnsubscribeEvent(ordinary1);
    api::VX_UnsubscribeEvent(ordinary2);
    calls.order.clear();
    EXPECT_EQ(api::VX_EmitEvent("messages.new", nullptr), 0u);
    EXPECT_THAT(calls.order, ElementsAre("b"));
    api::VX_UnsubscribeEvent(early);
    // Unsubscribing a null subscription is allowed.
    api::VX_UnsubscribeEvent(nullptr);
}

TEST_F(ApiStoreTest, AudioFlagIsTakenOnce) {
    EXPECT_FALSE(api::VX_IsAudioBusy());
    EXPECT_TRUE(api::VX_AcquireAudio());
    // Taking the flag succeeds only while it is free, so a second caller is turned away until it
    // is released.
    EXPECT_FALSE(api::VX_AcquireAudio());
    EXPECT_TRUE(api::VX_IsAudioBusy());
    api::VX_ReleaseAudio();
    EXPECT_FALSE(api::VX_IsAudioBusy());
    // Unlike VX_AcquireAudio, this sets the flag without asking, so doing it twice does no harm.
    api::VX_SetAudioBusy();
    api::VX_SetAudioBusy();
    EXPECT_FALSE(api::VX_AcquireAudio());
}

class Registered final : public vexilon::RegisteredObject {
public:
    Registered(std::string name, std::int32_t initialState, std::vector<std::string>& log)
        : name_(std::move(name)), log_(log) {
        // The state belongs to the base class, so it has to be assigned here and cannot stand in
        // the initializer list.
        state = initialState;
    }
    void OnCall() override { log_.push_back("call " + name_); }
    void OnRelease() override { log_.push_back("release " + name_); }

private:
    std::string name_;
    std::vector<std::string>& log_;
};

// The state decides about the release only: the second object has state 0 and is called like the
// others but not released. The null registration leaves no trace in the order.
TEST_F(ApiStoreTest, RegisteredObjectsAreCalledInOrderAndReleasedByState) {
    std::vector<std::string> log;
    Registered first("first", 1, log);
    Registered second("second", 0, log);
    Registered third("third", 1, log);
    api::VX_RegisterObject(&first);
    api::VX_RegisterObject(&second);
    api::VX_RegisterObject(nullptr);
    api::VX_RegisterObject(&third);
    api::VX_CallRegisteredObjects();
    api::VX_ReleaseRegisteredObjects();
    EXPECT_THAT(log, ElementsAre("call first", "call second", "call third", "release first",
                                 "release third"));
}

TEST_F(ApiStoreTest, ResetKeepsRegistrationsAndShutdownEndsTheStore) {
    api::VX_SetVariableInt("connection.state", 100);
    api::VX_RegisterFunction("Connection/GetTile", &returnsSeven, nullptr);
    // Makes a group so that the reset has something to clear.
    data().GetGroup(9, true);
    qvtest::EventRecorder userChanged("user/changed");
    api::VX_ResetData();
    EXPECT_EQ(userChanged.arguments.size(), 1u);
    EXPECT_TRUE(data().Groups().empty());
    EXPECT_EQ(api::VX_GetVariableInt("connection.state"), 100);
    EXPECT_EQ(api::VX_CallFunction("Connection/GetTile", nullptr), 7u);

    Q::Debug::Instance();
    api::VX_Shutdown();
    // Existing() looks the store up without making one, so null proves that the shutdown ended it.
    EXPECT_EQ(vexilon::Data::Existing(), nullptr);
    // A new store starts empty.
    makeStore();
    // A function survives the reset above but not the end of the store.
    EXPECT_FALSE(api::VX_FunctionExists("Connection/GetTile", nullptr, nullptr));

    const char* text = "chat group";
    // Compares addresses, not characters: the very pointer passed in must come back.
    EXPECT_EQ(api::VX_LocalizedString(text), text);
}

// The hook gets only a text and no context, so the list has to be reached through this pointer.
// Set it before the hook is installed.
std::vector<std::string>* loginErrors = nullptr;

void recordLoginError(const char* text) {
    loginErrors->push_back(text);
}

// Notes the request's address and returns 1, which lets the test see the registered function's
// result come back through the button handlers.
std::size_t countRegister(void* context, void* request) {
    auto* calls = static_cast<std::vector<void*>*>(context);
    calls->push_back(request);
    return 1;
}

TEST_F(ApiStoreTest, ShellHooksHaveDefaultsAndAreReplaceable) {
    VXHandleLoginError("Wrong password");
    EXPECT_THAT(logLines(), IsEmpty()); // warnings are off by default
    // 3 is 1 | 2, which adds warnings to errors, so the same login error is now logged.
    api::VX_SetSettingInt("loglevel", 3);
    VXHandleLoginError("Wrong password");
    ASSERT_EQ(logLines().size(), 1u);
    EXPECT_THAT(logLines()[0], ::testing::EndsWith("Login failed: Wrong password"));

    std::vector<std::string> errors;
    loginErrors = &errors;
    SetLoginErrorHook(&recordLoginError);
    VXHandleLoginError("ghosted");
    // Taken out while the list still exists, because the hook writes to it through the file-wide
    // pointer.
    SetLoginErrorHook(nullptr);
    EXPECT_THAT(errors, ElementsAre("ghosted"));

    // The sign-up path stores the credentials, then asks the registration.
    ServiceHandle* mine = api::VX_GetMyService();
    std::vector<void*> requests;
    api::VX_RegisterFunction(api::ServiceTypeFunctionName(mine, "Register").c_str(), &countRegister,
                             &requests);
    const api::RegisterRequest request;
    EXPECT_EQ(shell::OnRegisterButton("new@example.com", "pw", request), 1u);
    VX_SERVICEDATA info{};
    api::VX_GetServiceInfo(mine, &info);
    EXPECT_STREQ(info.szUserName, "new@example.com");
    EXPECT_STREQ(info.szPassword, "pw");
    // The answer is stored in a variable before it is checked by length: "x7k" has 3 characters.
    // The same registered function is then asked again.
    EXPECT_EQ(shell::OnCaptchaButton("x7k", request), 1u);
    EXPECT_EQ(api::VX_GetVariableString("Registration/Captcha/Response", nullptr, 0), 3u);
    // Const because the request is const. The match shows that both handlers passed on the
    // caller's own request and not a copy.
    const void* const passed = &request;
    EXPECT_THAT(requests, ElementsAre(passed, passed));
    api::VX_ReleaseService(mine);
}

} // namespace

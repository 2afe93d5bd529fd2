#include "ui/quorvane/account/tests/AccountFixture.h"

#include "core/api/ApiFunctions.h"
#include "core/api/ApiServices.h"
#include "core/api/ApiSettings.h"
#include "core/api/ApiVariables.h"
#include "core/api/AutoreleasePool.h"
#include "core/api/Data.h"
#include "core/api/FunctionNames.h"
#include "core/api/Records.h"
#include "platform/foundation/UserDefaults.h"
#include "support/logging/LgAbstractLogger.h"
#include "support/logging/LgLog.h"
#include "support/logging/LgLogMessage.h"
#include "support/logging/VxLog.h"
#include "ui/quorvane/account/SignInSettings.h"

#include <QCryptographicHash>

#include <cstring>
#include <mutex>

namespace accounttest {

namespace {

// Needs room for the terminating zero as well: the id has 20 characters, so a buffer of 20 bytes
// is refused and one of 21 is filled.
bool fixedClientId(char* buffer, std::size_t size) {
    constexpr const char* kClientId = "account-tests-client";
    if (buffer == nullptr || size < std::strlen(kClientId) + 1) {
        return false;
    }
    std::strcpy(buffer, kClientId);
    return true;
}

} // namespace

// Joins the messages into one string, a line for each. The mutex lets one thread log while another
// reads the text, and text() returns a copy made under the lock.
class LogCapture::Logger final : public LgAbstractLogger {
public:
    Logger() : LgAbstractLogger("test.account") {}
    void logMessage(const LgLogMessage& message) override {
        const std::lock_guard<std::mutex> lock(mutex_);
        text_ += message.logMsg() + "\n";
    }
    std::string text() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return text_;
    }

private:
    std::mutex mutex_;
    std::string text_;
};

// The old level is read in the initializer list, before the body raises it, so the destructor can
// put it back.
LogCapture::LogCapture() : logger_(std::make_shared<Logger>()), level_(logging::logLevel()) {
    logging::setLogLevel(logging::kLogError | logging::kLogWarning | logging::kLogInfo |
                         logging::kLogVerbose);
    LgLog::addLogger(logger_);
}

LogCapture::~LogCapture() {
    LgLog::removeLogger(logger_);
    logging::setLogLevel(level_);
}

std::string LogCapture::text() const {
    return logger_->text();
}

const std::vector<int> AccountFixture::kAllPages = {0, 1, 2, 3, 4, 5, 6, 7};

// The defaults are redirected before the store is created, so that nothing the store does with
// settings reaches the user's real ones. The function names are built from service_, so the
// account has to be fetched before they can be registered.
AccountFixture::AccountFixture() {
    platform::UserDefaults::setStandard(
        std::make_unique<platform::UserDefaults>(folder_.path() + "/quorvane.ini"));
    store_.emplace();
    api::SetClientIdSource(&fixedClientId);
    service_ = api::VX_GetMyService();
    api::VX_RegisterFunction(api::ServiceFunctionName(service_, "SetPresenceStatus").c_str(),
                             &SetPresenceStatus, this);
    api::VX_RegisterFunction(api::ServiceTypeFunctionName(service_, "Register").c_str(), &Register,
                             this);
    userChanged_ = api::ScopedSubscription::Event("user/changed", [this] { ++resets_; });
}

// Undoes the setup in reverse. The subscription goes first, so that taking down the store cannot
// add to resets_, and the account is released while its store still exists.
AccountFixture::~AccountFixture() {
    userChanged_.reset();
    api::VX_ReleaseService(service_);
    store_.reset();
    api::SetClientIdSource(nullptr);
    platform::UserDefaults::setStandard(nullptr);
}

// Looks past the settings functions into the user defaults, where the keys carry a prefix:
// stored("x") reads "vexilon.x".
std::optional<std::string> AccountFixture::stored(const char* name) {
    return platform::UserDefaults::standard().stringForKey(std::string("vexilon.") + name);
}

std::string AccountFixture::storedDigest() {
    return account::readEncryptedSetting(account::kPasswordDigestSetting);
}

std::string AccountFixture::md5Hex(const std::string& text) {
    return QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Md5)
        .toHex()
        .toStdString();
}

std::string AccountFixture::accountUserName() const {
    VX_SERVICEDATA record{};
    api::VX_GetServiceInfo(service_, &record);
    return record.szUserName != nullptr ? record.szUserName : "";
}

std::string AccountFixture::accountDigest() const {
    VX_SERVICEDATA record{};
    api::VX_GetServiceInfo(service_, &record);
    return record.md5Password;
}

void AccountFixture::setAccountUserName(const char* name) {
    VX_SERVICEDATA update{};
    update.uFlags = VX_SERVICEDATA::kUserName;
    update.szUserName = name;
    api::VX_UpdateService(service_, &update);
}

void AccountFixture::setConnectionState(int state) {
    api::VX_SetVariableInt("connection.state", state);
}

std::unique_ptr<account::ServiceEditController> AccountFixture::makeWindow() {
    // pages_ is passed three times because the one fake implements the identity, profile and
    // getting-started interfaces.
    account::ServiceEditParts parts{
        alerts_, servers_, pages_, pages_, pages_, facebook_, [this](std::function<void()> task) {
            deferred_.push_back(std::move(task));
        }};
    auto controller = account::ServiceEditController::initWithPrimaryService(parts);
    controller->setView(&view_);
    return controller;
}

// Swapping the queue out first lets a task push to deferred_ without disturbing the loop over the
// current batch. The outer loop goes on until no task is left, so a task that keeps deferring
// itself would never let it end.
void AccountFixture::runNextTurn() {
    while (!deferred_.empty()) {
        std::vector<std::function<void()>> tasks;
        tasks.swap(deferred_);
        for (auto& task : tasks) {
            task();
        }
    }
}

std::size_t AccountFixture::SetPresenceStatus(void* context, void* argument) {
    auto* fixture = static_cast<AccountFixture*>(context);
    const std::int32_t status = *static_cast<std::int32_t*>(argument);
    fixture->presenceCalls_.push_back(status);
    // The status the account now wants, as the client records it.
    VX_SERVICEDATA wanted{};
    wanted.uFlags = VX_SERVICEDATA::kDesiredOnlineStatus;
    wanted.nDesiredOnlineStatus = status;
    api::VX_UpdateService(fixture->service_, &wanted);
    return 1;
}

// Keeps a copy of the request, so a test can complete the registration later. The result is 1
// unless the test sets registerResult_; 0 plays a registration that does not start.
std::size_t AccountFixture::Register(void* context, void* argument) {
    auto* fixture = static_cast<AccountFixture*>(context);
    fixture->registerCalls_.push_back(*static_cast<api::RegisterRequest*>(argument));
    return fixture->registerResult_;
}

// Empty data is delivered as a null pointer with length 0. Otherwise the result points into the
// caller's string, so the callback has to take what it needs before it returns.
void completeRegistration(const api::RegisterRequest& request, std::uint32_t code,
                          const std::string& data) {
    api::RegistrationResult result;
    result.code = code;
    result.data = data.empty() ? nullptr : data.data();
    result.length = data.size();
    request.callback(request.context, &result);
}

} // namespace accounttest

/*
 * Drives sign-in through Facebook as a chain of states: obtain an access token, ask for the user's
 * id when no linked user name is stored, sign in with that name and the token, and register the
 * account if the service does not know it. Answers come back through callbacks and through the
 * connection state variable, and state_ decides what a connection change or a login error means.
 * Progress is announced to the observers by setState. The user name is kept in the settings, and
 * the steps read it back from there.
 */
#include "ui/quorvane/account/VXFacebookConnectHelper.h"

#include "core/api/ApiServices.h"
#include "core/api/ApiSettings.h"
#include "core/api/ApiVariables.h"
#include "core/api/Commands.h"
#include "core/api/Records.h"
#include "support/json/DictionaryJSONReading.h"
#include "support/logging/VxLog.h"
#include "ui/quorvane/account/SignInSettings.h"
#include "ui/quorvane/account/VXLoginController.h"

#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace account {

namespace {

constexpr const char* kConnectionState = "connection.state";
constexpr int kConnected = 100;
// Signed on: the states after the logon was accepted, short of a reconnect.
constexpr int kFirstSignedOn = 41;
// The range from 41 to 129 includes kConnected, so connectionStateChanged has to test for 100
// before it tests the range.
constexpr int kLastSignedOn = 129;
// The service's failure code for an account it does not know (or a wrong password).
constexpr int kUnknownAccount = 6;

// The helpers a registration may still report to, by number: the client keeps the context
// of a round until it ends.
std::unordered_map<std::uint64_t, VXFacebookConnectHelper*>& liveHelpers() {
    // The constructor adds an entry and the destructor removes it, so a number found here belongs
    // to a helper that still exists.
    static std::unordered_map<std::uint64_t, VXFacebookConnectHelper*> helpers;
    return helpers;
}

std::uint64_t nextHelperNumber() {
    // Numbers start at 1 and are not handed out again, so a late answer meant for a destroyed
    // helper cannot reach a newer one, as it could if the helper's address were used.
    static std::uint64_t last = 0;
    return ++last;
}

// The Facebook user id of a Graph answer: a non-empty text of digits, or a whole number.
std::optional<std::string> userIdOf(const json::JSONValue& answer) {
    const json::JSONDictionary* const object = answer.asDictionary();
    if (object == nullptr) {
        return std::nullopt;
    }
    const json::JSONValue* const id = object->find("id");
    if (id == nullptr) {
        return std::nullopt;
    }
    // Stays empty when the id is neither a text nor an unsigned number, and the check below then
    // turns it down.
    std::string text;
    if (const json::JSONString* const string = id->asString()) {
        text = *string;
    } else if (const std::uint64_t* const number = id->asUnsignedInteger()) {
        text = std::to_string(*number);
    }
    // The id becomes a user name: nothing but digits goes into it.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    return text;
}

} // namespace

VXFacebookConnectHelper::VXFacebookConnectHelper(Parts parts)
    : parts_(std::move(parts)),
      permissions_({QStringLiteral("email"), QStringLiteral("user_about_me"),
                    QStringLiteral("user_interests"), QStringLiteral("publish_stream")}),
      id_(nextHelperNumber()) {
    liveHelpers().emplace(id_, this);
    hConnectionStateChangedSub_ = api::ScopedSubscription::Variable(
        kConnectionState, this, &VXFacebookConnectHelper::connectionStateChanged);
}

VXFacebookConnectHelper::~VXFacebookConnectHelper() {
    // The subscription ends first, so that no connection change reaches a helper being taken down.
    // Resetting the anchor leaves a deferred registration without a helper to call, and leaving
    // liveHelpers does the same for a pending registration answer. The Facebook client was given
    // this object to report to, so it goes while the remaining members still exist.
    hConnectionStateChangedSub_.reset();
    anchor_.reset();
    liveHelpers().erase(id_);
    facebook_.reset();
}

void VXFacebookConnectHelper::authorizeFacebookConnect() {
    // Set before the request: should the answer come during the call, the state that tokenResult
    // sets must not be overwritten by this one.
    setState(kFacebookAuthorising);
    facebook().getAccessTokenForPermissions(permissions_, true);
}

void VXFacebookConnectHelper::addStateObserver(const void* owner, StateObserver observer) {
    // One observer is kept for each owner; adding another under the same owner replaces the first.
    observers_[owner] = std::move(observer);
}

void VXFacebookConnectHelper::removeStateObserver(const void* owner) {
    observers_.erase(owner);
}

void VXFacebookConnectHelper::setState(int state) {
    state_ = state;
    VX_LOG(logging::kLogVerbose, "Facebook connect: state %d", state);
    // Observers may come and go while they are told.
    std::vector<const void*> owners;
    owners.reserve(observers_.size());
    for (const auto& entry : observers_) {
        owners.push_back(entry.first);
    }
    for (const void* owner : owners) {
        // Looked up again for each owner, because an observer called earlier in this loop may have
        // removed it.
        const auto found = observers_.find(owner);
        if (found != observers_.end()) {
            // Called through a copy, so that an observer that removes itself does not destroy the
            // function while it runs.
            StateObserver observer = found->second;
            observer(state);
        }
    }
}

void VXFacebookConnectHelper::willShowUINotification(facebook::LxFacebook& /*sender*/) {
    if (parts_.requestUserAttention) {
        parts_.requestUserAttention();
    }
}

void VXFacebookConnectHelper::tokenResult(const facebook::LxTokenResult& result) {
    if (!result.valid) {
        setState(kFacebookTokenInvalid);
        return;
    }
    // A linked name already in the settings holds the user's id, so the question to Facebook is
    // skipped and sign-in starts at once.
    if (isFacebookLinkedUserName(facebookConnectUsername())) {
        signInWithFacebookConnect();
        return;
    }
    setState(kFacebookAskingWhoTheUserIs);
    facebook().sendRequest(QStringLiteral("me"));
}

void VXFacebookConnectHelper::didDismissUI(facebook::LxFacebook& /*sender*/) {
    setState(kFacebookWindowDismissed);
}

void VXFacebookConnectHelper::requestResult(const facebook::LxRequestResult& result) {
    if (!result.result) {
        setState(kFacebookNoAnswer);
        return;
    }
    const std::optional<json::JSONValue> answer =
        json::dictionaryWithJSONString(result.result->toStdString(), nullptr);
    // An answer without the user's id (an error object, say) leaves nothing to sign in with.
    const std::optional<std::string> userId =
        answer ? userIdOf(*answer) : std::optional<std::string>();
    if (!userId) {
        setState(kFacebookAnswerUnreadable);
        return;
    }
    // The id 1234 gives the name "1234" followed by kFacebookAccountSuffix. It has to be stored
    // before signInWithFacebookConnect, which takes the name from the settings and not from an
    // argument.
    const std::string user = *userId + std::string(kFacebookAccountSuffix);
    api::VX_SetSettingString(kFacebookUserSetting, user.c_str());
    signInWithFacebookConnect();
}

void VXFacebookConnectHelper::signInWithFacebookConnect() {
    const std::optional<QString> token = facebook().accessToken();
    if (!token) {
        // Signed out of Facebook meanwhile: there is nothing to sign in with.
        setState(kFacebookTokenInvalid);
        return;
    }
    // Set before signIn starts, because shouldIgnoreLoginError and the signed-on branch of
    // connectionStateChanged act only in this state.
    setState(kFacebookSigningIn);
    ServiceHandle* const own = api::VX_GetMyService();
    VXLoginController login(own);
    api::VX_ReleaseService(own);
    login.username = facebookConnectUsername();
    // The access token takes the place of a password, here and in registerOrUpdate.
    login.password = token->toStdString();
    login.shouldRememberMe = true;
    login.save();
    login.signIn();
}

// True only for a failure of this helper's own sign-in attempt, and only with the code for an
// unknown account; the code is read from the service's record.
bool VXFacebookConnectHelper::shouldIgnoreLoginError() const {
    if (state_ != kFacebookSigningIn) {
        return false;
    }
    ServiceHandle* const own = api::VX_GetMyService();
    VX_SERVICEDATA record{};
    api::VX_GetServiceInfo(own, &record);
    api::VX_ReleaseService(own);
    return record.nFailCode == kUnknownAccount;
}

// Returns whether the caller still has to deal with the error. False means that registration is to
// follow: the state set here is what connectionStateChanged looks for when the connection reaches
// 0, so this has to run before that change arrives.
bool VXFacebookConnectHelper::handleLoginError() {
    if (shouldIgnoreLoginError()) {
        setState(kFacebookNoSuchAccount);
        return false;
    }
    return true;
}

void VXFacebookConnectHelper::registerOrUpdate() {
    setState(kFacebookRegistering);
    const std::string user = facebookConnectUsername();
    const std::optional<QString> token = facebook().accessToken();
    if (!isFacebookLinkedUserName(user) || !token) {
        // Signed out of Facebook meanwhile: no account to register.
        VX_LOG(logging::kLogWarning, "Facebook connect: nothing to register");
        setState(kFacebookRegistrationFailed);
        return;
    }
    const std::string password = token->toStdString();
    ServiceHandle* const own = api::VX_GetMyService();
    VX_SERVICEDATA credentials{};
    credentials.uFlags = VX_SERVICEDATA::kUserName | VX_SERVICEDATA::kPassword;
    // The record holds bare pointers into user and password, so both strings must outlive the
    // update call. uFlags names the two fields that are filled in.
    credentials.szUserName = user.c_str();
    credentials.szPassword = password.c_str();
    api::VX_UpdateService(own, &credentials);

    api::RegisterRequest request;
    request.callback = &VXFacebookConnectHelper::RegistrationCompleted;
    // The context carries the helper's number and not its address, so that RegistrationCompleted
    // can find out whether the helper still exists.
    request.context = reinterpret_cast<void*>(static_cast<std::uintptr_t>(id_));
    request.facebook = true;
    const std::size_t taken = api::call<api::commands::Register>(own, request);
    api::VX_ReleaseService(own);
    if (taken == 0) {
        // The client did not take it (it was not offline): no answer will ever come.
        VX_LOG(logging::kLogWarning, "Facebook connect: the registration did not start");
        setState(kFacebookRegistrationFailed);
    }
}

// Static entry point for the client's answer. It turns the context back into a number, drops the
// answer if that helper is gone or no result came, and passes a copy of the reply on to the member
// function.
void VXFacebookConnectHelper::RegistrationCompleted(void* context,
                                                    api::RegistrationResult* result) {
    const auto id = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(context));
    const auto helper = liveHelpers().find(id);
    if (helper == liveHelpers().end() || result == nullptr) {
        return;
    }
    std::string reply;
    // The length is 64 bits wide; the comparison keeps the cast from cutting it short where size_t
    // is narrower. Without data the reply stays empty.
    if (result->data != nullptr &&
        result->length <= static_cast<std::uint64_t>(std::numeric_limits<std::size_t>::max())) {
        reply.assign(result->data, static_cast<std::size_t>(result->length));
    }
    helper->second->registrationCompleted(result->code, reply);
}

void VXFacebookConnectHelper::registrationCompleted(std::uint32_t code, const std::string& reply) {
    if (code != 0) {
        setState(kFacebookRegistrationFailed);
        return;
    }
    // Only the exact reply "1" means a new account. Any other reply with code 0, an empty one
    // included, counts as an existing account.
    setState(reply == "1" ? kFacebookAccountCreated : kFacebookExistingAccountRegistered);
}

facebook::LxFacebookClient& VXFacebookConnectHelper::facebook() {
    // Made on first use and then kept, so every step works with the same client and its token.
    if (facebook_ == nullptr) {
        facebook_ = parts_.makeFacebook(QString::fromLatin1(kApplicationID), *this);
    }
    return *facebook_;
}

std::string VXFacebookConnectHelper::facebookConnectUsername() {
    return readSettingText(kFacebookUserSetting);
}

// Drops the stored name along with the token; otherwise the next authorisation would find the
// previous user's name in tokenResult and sign in under it.
void VXFacebookConnectHelper::logout() {
    facebook().invalidateCachedToken();
    api::VX_SetSettingString(kFacebookUserSetting, "");
}

bool VXFacebookConnectHelper::isSessionValidWithAccessToken(const std::optional<QString>& token,
                                                            const std::optional<QDateTime>& date,
                                                            const QDateTime& now) {
    // Both values must be present, and the date must lie strictly after now: a token that runs out
    // at this very moment is no longer valid.
    return token.has_value() && date.has_value() && *date > now;
}

// Moves the chain on when the connection changes. The same value can mean different things, so
// each branch also checks state_, and changes that belong to an ordinary sign-in pass without
// effect.
void VXFacebookConnectHelper::connectionStateChanged() {
    const int value = api::VX_GetVariableInt(kConnectionState);
    if (value == kConnected) {
        if (state_ == kFacebookAccountCreated) {
            setState(kFacebookCreatedAndConnected);
        }
    } else if (value == 0) {
        if (state_ == kFacebookNoSuchAccount && parts_.defer) {
            // After the client has finished going offline.
            parts_.defer([self = anchor_.handle()] {
                if (VXFacebookConnectHelper* const helper = self.get()) {
                    helper->registerOrUpdate();
                }
            });
        }
    } else if (value >= kFirstSignedOn && value <= kLastSignedOn) {
        // Takes 41 to 129 except 100, which the first branch has handled. After the first such
        // value the state is no longer kFacebookSigningIn, so later ones do not announce the
        // sign-in again.
        if (state_ == kFacebookSigningIn) {
            setState(kFacebookSignedIn);
        }
    }
}

} // namespace account

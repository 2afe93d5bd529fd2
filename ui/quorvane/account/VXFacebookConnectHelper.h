#pragma once

#include "core/api/RegistrationRecords.h"
#include "core/api/ScopedSubscription.h"
#include "core/libcommon/Singleton.h"
#include "core/libcommon/WeakHandle.h"
#include "support/facebook/LxFacebookClient.h"
#include "support/facebook/LxFacebookDelegate.h"
#include "ui/quorvane/account/AccountPages.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace account {

// Facebook connect: signs the user in with a Facebook account. A numbered state machine
// (AccountPages.h) gets an access token from the Facebook client, learns the user's Facebook
// id from the Graph API, forms the service's user name from it (the id and the Facebook
// account suffix, kept in "fbc.user"), and signs in with the token as the password; when the
// service does not know the account yet (the sign-in fails with code 6), it registers it once
// the connection has dropped and is then signed in. The account window follows the state.
// One object for the process, made by the program. Main thread only.
class VXFacebookConnectHelper final : public FacebookConnectHelper,
                                      public facebook::LxFacebookDelegate,
                                      public fwk::Singleton<VXFacebookConnectHelper> {
public:
    using MakeFacebook = std::function<std::unique_ptr<facebook::LxFacebookClient>(
        const QString& applicationID, facebook::LxFacebookDelegate& delegate)>;

    struct Parts {
        // Makes the Facebook client on first use.
        MakeFacebook makeFacebook;
        // Runs a task on a later turn of the main loop.
        std::function<void(std::function<void()>)> defer;
        // Asks the desktop for the user's attention (the Facebook window is about to show).
        std::function<void()> requestUserAttention;
    };

    static constexpr const char* kApplicationID = "100000000000001";
    // The service user name of the Facebook-linked account; empty when signed out of Facebook.
    static constexpr const char* kFacebookUserSetting = "fbc.user";

    // Follows "connection.state" from now on; the data store must exist.
    explicit VXFacebookConnectHelper(Parts parts);
    ~VXFacebookConnectHelper() override;
    VXFacebookConnectHelper(const VXFacebookConnectHelper&) = delete;
    VXFacebookConnectHelper& operator=(const VXFacebookConnectHelper&) = delete;

    // FacebookConnectHelper.
    [[nodiscard]] int state() const override { return state_; }
    void authorizeFacebookConnect() override;
    void addStateObserver(const void* owner, StateObserver observer) override;
    void removeStateObserver(const void* owner) override;

    // LxFacebookDelegate.
    void tokenResult(const facebook::LxTokenResult& result) override;
    void requestResult(const facebook::LxRequestResult& result) override;
    void willShowUINotification(facebook::LxFacebook& sender) override;
    void didDismissUI(facebook::LxFacebook& sender) override;

    // Saves "fbc.user" and the access token as the sign-in (remembered) and goes online.
    void signInWithFacebookConnect();
    // A sign-in of ours that the service refused for an unknown account (code 6).
    [[nodiscard]] bool shouldIgnoreLoginError() const;
    // The login-error hook: takes over such a refusal (false), leaves any other to the client.
    bool handleLoginError();
    // Registers the account (or updates its token) through the protocol client.
    void registerOrUpdate();
    [[nodiscard]] facebook::LxFacebookClient& facebook();
    [[nodiscard]] static std::string facebookConnectUsername();
    // Forgets the token and "fbc.user": signed out of Facebook.
    void logout();
    // Both given and the date still ahead of `now`.
    [[nodiscard]] static bool isSessionValidWithAccessToken(const std::optional<QString>& token,
                                                            const std::optional<QDateTime>& date,
                                                            const QDateTime& now);

    // The permissions asked for, in order.
    [[nodiscard]] const QStringList& permissions() const { return permissions_; }

private:
    void setState(int state);
    void connectionStateChanged();
    static void RegistrationCompleted(void* context, api::RegistrationResult* result);
    void registrationCompleted(std::uint32_t code, const std::string& reply);

    Parts parts_;
    const QStringList permissions_;
    std::unique_ptr<facebook::LxFacebookClient> facebook_;
    int state_ = kFacebookAuthorising;
    std::map<const void*, StateObserver> observers_;
    // The number under which registrations find the helper that started them.
    std::uint64_t id_ = 0;
    fwk::WeakAnchor<VXFacebookConnectHelper> anchor_{*this};
    api::ScopedSubscription hConnectionStateChangedSub_;
};

} // namespace account

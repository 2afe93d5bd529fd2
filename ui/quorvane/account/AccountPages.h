#pragma once

#include <functional>

namespace account {

// The account window's pages that have controllers of their own, as the window's controller
// uses them; tests put quiet ones in their place.

// Nickname, status message and picture of the signed-in user.
class IdentityPage {
public:
    virtual ~IdentityPage() = default;
    // The window has loaded.
    virtual void identityAwakeFromNib() = 0;
    // Fills the page from the account.
    virtual void loadIdentity() = 0;
    // Sends the nickname and status message, and the picture when the user changed it. False,
    // with nothing sent, while the server takes no changes (the client is not connected).
    [[nodiscard]] virtual bool saveIdentity() = 0;

protected:
    IdentityPage() = default;
    IdentityPage(const IdentityPage&) = default;
    IdentityPage& operator=(const IdentityPage&) = default;
};

// The user's extended profile.
class ProfilePage {
public:
    virtual ~ProfilePage() = default;
    // Asks the server for the user's own extended profile and fills the page with it.
    virtual void loadProfile() = 0;
    virtual void scrollToTopOfProfile() = 0;
    // Sends the edited profile; false when there is nothing to save or it cannot be saved now.
    [[nodiscard]] virtual bool saveProfile() = 0;

protected:
    ProfilePage() = default;
    ProfilePage(const ProfilePage&) = default;
    ProfilePage& operator=(const ProfilePage&) = default;
};

// The first-run pages after a new account: getting started and suggested groups.
class GettingStartedPages {
public:
    virtual ~GettingStartedPages() = default;
    virtual void loadGettingStarted() = 0;
    virtual void loadSuggestedGroups() = 0;

protected:
    GettingStartedPages() = default;
    GettingStartedPages(const GettingStartedPages&) = default;
    GettingStartedPages& operator=(const GettingStartedPages&) = default;
};

// Facebook connect's process-wide state machine, as the account window follows it.
class FacebookConnectHelper {
public:
    using StateObserver = std::function<void(int state)>;

    virtual ~FacebookConnectHelper() = default;
    [[nodiscard]] virtual int state() const = 0;
    // Starts again at state 0: asks Facebook for an access token and signs in with it.
    virtual void authorizeFacebookConnect() = 0;
    // The observer hears every new state until it is removed; one observer per owner.
    virtual void addStateObserver(const void* owner, StateObserver observer) = 0;
    virtual void removeStateObserver(const void* owner) = 0;

protected:
    FacebookConnectHelper() = default;
    FacebookConnectHelper(const FacebookConnectHelper&) = default;
    FacebookConnectHelper& operator=(const FacebookConnectHelper&) = default;
};

// Facebook connect's states that the account window reacts to.
enum FacebookConnectState : int {
    kFacebookAuthorising = 0,
    kFacebookTokenInvalid = 1,
    kFacebookWindowDismissed = 2,
    kFacebookAskingWhoTheUserIs = 3,
    kFacebookNoAnswer = 4,
    kFacebookAnswerUnreadable = 5,
    kFacebookSigningIn = 6,
    kFacebookNoSuchAccount = 7,
    kFacebookRegistering = 8,
    kFacebookRegistrationFailed = 9,
    kFacebookAccountCreated = 10,
    kFacebookExistingAccountRegistered = 11,
    kFacebookCreatedAndConnected = 12,
    kFacebookSignedIn = 13,
};

} // namespace account

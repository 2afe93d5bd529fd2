#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct ServiceHandle;

namespace account {

// Signs in without a window, the way the login page does: loads the stored sign-in, checks
// it, saves it to the account and the settings and asks the client to go online. Facebook
// connect uses it with an access token as the password. Main thread only.
class VXLoginController final {
public:
    // Holds one reference of the account until it goes; the online status starts at 1.
    explicit VXLoginController(ServiceHandle* service);
    ~VXLoginController();
    VXLoginController(const VXLoginController&) = delete;
    VXLoginController& operator=(const VXLoginController&) = delete;

    // Reads the stored zone, user name, clear password, remembered password, remember-me,
    // automatic sign-in and online status into the properties.
    void load();
    // A user name, and a typed or a remembered password. Shows nothing.
    [[nodiscard]] bool verify() const;
    // Writes the properties to the account and the settings.
    void save();
    // Asks the client to go online with desiredOnlineStatus.
    void signIn();

    // Unset (nil) until load() or the caller sets it; an unset zone is not saved.
    std::optional<std::string> enterpriseZone;
    std::string username;
    // As typed, or the Facebook access token.
    std::string password;
    bool shouldRememberMe = false;
    bool shouldAutoSignIn = false;
    std::int32_t desiredOnlineStatus = 1;

    [[nodiscard]] bool isPasswordStored() const { return isPasswordStored_; }
    [[nodiscard]] ServiceHandle* hService() const { return hService_; }

private:
    ServiceHandle* hService_ = nullptr;
    bool isPasswordStored_ = false;
};

} // namespace account

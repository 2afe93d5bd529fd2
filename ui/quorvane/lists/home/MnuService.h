#pragma once

#include <QString>

#include <cstdint>
#include <vector>

struct ServiceHandle;

namespace lists {

class HomeWindows;

// The presence menu of an account: Online, Away, Busy, Invisible and Offline, with
// "Edit Service..." when it was opened for a given account. Decides the entries and carries
// out the choices; ServiceMenu puts it on screen. One menu per opening.
class MnuService final {
public:
    enum class Action { SetState, EditService, DeleteService };

    struct Entry {
        QString title;
        Action action = Action::SetState;
        // The online status of a SetState entry.
        int tag = 0;
        bool checked = false;
        bool separatorBefore = false;
        bool enabled = true;
    };

    // For the given account (one more reference), else the user's own account.
    MnuService(ServiceHandle* service, HomeWindows& windows);
    ~MnuService();
    MnuService(const MnuService&) = delete;
    MnuService& operator=(const MnuService&) = delete;

    // "Service".
    [[nodiscard]] QString title() const;
    [[nodiscard]] const std::vector<Entry>& items() const { return items_; }

    void itemClicked(const Entry& entry);
    // With the menu's account; every account when the menu has none.
    void setState(int status);
    void setGlobalState(int status);
    // Only while offline, synchronising or connected.
    void editService();

    [[nodiscard]] ServiceHandle* hService() const { return hService_; }
    // Takes a reference of the new account and releases the old one.
    void setHService(ServiceHandle* service);

private:
    ServiceHandle* hService_ = nullptr;
    HomeWindows& windows_;
    std::vector<Entry> items_;
};

// Asks an account for an online status through its "SetPresenceStatus" command; the
// command's result (0 refused).
std::size_t setPresenceStatus(ServiceHandle* service, int status);

} // namespace lists

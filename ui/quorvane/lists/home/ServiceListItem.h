#pragma once

#include "ui/quorvane/lists/home/HomeListItems.h"

#include "core/api/ScopedSubscription.h"

#include <QString>

#include <cstdint>
#include <string>

struct ServiceHandle;
struct ServiceTypeHandle;

namespace lists {

class HomeViewController;

// A copy of the fields of an account's record that the row reads. The texts are copied:
// the record's own point into the account and change with it.
struct ServiceDataCache {
    ServiceTypeHandle* hServiceType = nullptr;
    std::string szUserName;
    std::string szNickName;
    std::string szFailReason;
    std::int32_t nFailCode = 0;
    std::int32_t nOnlineStatus = 0;
    std::int32_t nDesiredOnlineStatus = 0;
};

struct ServiceTypeDataCache {
    std::string szShortName;
};

// The coloured light at the right of an account row.
enum class StateLight { Green, Red, Failure, Yellow };

// The row of an account in the home list: the service's name and state on the first line,
// the user's names or the last connection error on the second.
class ServiceListItem final : public VXSectionedItem {
public:
    // Holds a reference of the service and follows its changes.
    ServiceListItem(ServiceHandle* service, HomeViewController* controller);
    ~ServiceListItem() override;
    ServiceListItem(const ServiceListItem&) = delete;
    ServiceListItem& operator=(const ServiceListItem&) = delete;

    [[nodiscard]] QString firstLineText() const;
    // Empty: no second line.
    [[nodiscard]] QString secondLineText() const;

    // Null once the account has gone (online status 101).
    [[nodiscard]] ServiceHandle* hService() const { return hService_; }
    [[nodiscard]] const ServiceDataCache& sdCache() const { return sdCache_; }
    [[nodiscard]] const ServiceTypeDataCache& stdCache() const { return stdCache_; }
    [[nodiscard]] HomeViewController* controller() const { return controller_; }
    void setController(HomeViewController* controller) { controller_ = controller; }
    [[nodiscard]] bool selectableWhileOffline() const { return selectableWhileOffline_; }
    void setSelectableWhileOffline(bool value) { selectableWhileOffline_ = value; }
    [[nodiscard]] bool selected() const { return selected_; }
    void setSelected(bool value) { selected_ = value; }

    // Whether the light blinks: the account is signing in.
    [[nodiscard]] bool isSigningIn() const;
    // The light at a moment (seconds since 1970): a signing-in account shows red in every
    // odd second.
    [[nodiscard]] static StateLight stateLight(const ServiceListItem* item,
                                               std::int64_t secondsSince1970);
    [[nodiscard]] static QString stateLightImage(StateLight light);

    // The account's change signal.
    void serviceDidChange();

private:
    void readRecord();

    ServiceHandle* hService_ = nullptr;
    ServiceDataCache sdCache_;
    ServiceTypeDataCache stdCache_;
    HomeViewController* controller_ = nullptr;
    bool selectableWhileOffline_ = false;
    bool selected_ = false;
    api::ScopedSubscription subscription_;
};

} // namespace lists

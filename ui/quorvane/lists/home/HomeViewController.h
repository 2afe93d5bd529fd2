#pragma once

#include "platform/foundation/TimerService.h"
#include "ui/quorvane/lists/menus/MenuServices.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

struct ServiceHandle;

namespace locationui {
class LocationPluginPort;
} // namespace locationui

namespace lists {

class AwaitingContactsViewController;
class HomeListDataSource;
class HomeWindows;
class VXSectionedItem;

// What the home page's controller asks of its view.
class HomeView {
public:
    virtual ~HomeView() = default;
    // The outline's reloadData followed by opening every section.
    virtual void reloadOutline() = 0;
    virtual void setNavigationTitle(const QString& title) = 0;
    // Puts the friend-request page's view beside the list, off to the right, and binds it to
    // the page's controller.
    virtual void attachAwaitingContactsPage(AwaitingContactsViewController& page) = 0;
    // Slides the page in over the list, fades the back button in and gives the page focus.
    virtual void slideToAwaitingContactsPage() = 0;
    // Slides the list back and the page out, and fades the back button out.
    virtual void slideBackToList() = 0;
    // Takes the page's view away; the page's controller goes right after.
    virtual void detachAwaitingContactsPage(AwaitingContactsViewController& page) = 0;

protected:
    HomeView() = default;
    HomeView(const HomeView&) = default;
    HomeView& operator=(const HomeView&) = default;
};

// Which cell draws a row of the home list.
enum class HomeCellKind { Section, Service, TwoLineImage, Location, Plain };

// The home list's outline delegate: section rows, heights and cells.
class HomeListDelegate final {
public:
    [[nodiscard]] static bool isGroupItem(const VXSectionedItem* row) { return row == nullptr; }
    // 18 for a section, 48 for a row.
    [[nodiscard]] static int heightOfRowByItem(const VXSectionedItem* row) {
        return row == nullptr ? 18 : 48;
    }
    // Null for a section.
    [[nodiscard]] static HomeCellKind dataCellForItem(const VXSectionedItem* row);
};

// The home page: the outline of the user's account and its surroundings, and the
// friend-request page that slides in over it.
class HomeViewController final {
public:
    struct Parts {
        HomeWindows& windows;
        locationui::LocationPluginPort& location;
        // The friend-request page's sheet and profile window.
        MenuServices menus;
        platform::TimerService& timers = platform::timers();
    };

    explicit HomeViewController(Parts parts);
    ~HomeViewController();
    HomeViewController(const HomeViewController&) = delete;
    HomeViewController& operator=(const HomeViewController&) = delete;

    // Makes the data source (which builds the sections at once).
    void awakeFromNib();
    // The view goes before the controller, or is replaced with null first.
    void setView(HomeView* view) { view_ = view; }

    // Acts on a row: the account goes online or offline, the friend-request page opens, the
    // store or the location window opens. A section (null) or another row does nothing.
    void doubleClick(VXSectionedItem* row);
    void toggleOnlineStateForService(ServiceHandle* service);
    void animateToAwaitingContactsList();
    // Only while the friend-request page is open.
    void navigationBack();
    void removeAwaitingContactsListController(AwaitingContactsViewController* page);

    // Called by the data source after each rebuild.
    void reloadOutline();

    [[nodiscard]] HomeListDataSource* dataSource() const { return dataSource_.get(); }
    [[nodiscard]] AwaitingContactsViewController* awaitingContactsViewController() const {
        return awaitingContactsViewController_.get();
    }
    [[nodiscard]] HomeWindows& windows() const { return parts_.windows; }
    [[nodiscard]] locationui::LocationPluginPort& location() const { return parts_.location; }

    // How long a closed friend-request page stays before it goes.
    static constexpr std::uint32_t kPageRemovalDelayMs = 1000;

private:
    Parts parts_;
    HomeView* view_ = nullptr;
    std::unique_ptr<HomeListDataSource> dataSource_;
    std::unique_ptr<AwaitingContactsViewController> awaitingContactsViewController_;
    // Pages sliding out, each with the timer that removes it.
    struct Leaving {
        std::unique_ptr<AwaitingContactsViewController> page;
        platform::TimerId timer = 0;
    };
    std::vector<Leaving> leaving_;
};

} // namespace lists

#pragma once

#include "ui/quorvane/account/GettingStartedView.h"

#include <QObject>

class QWidget;

namespace groups {
class VXGroupPasswordWindowController;
class VXProgressWindowController;
} // namespace groups

namespace account {

class GettingStartedController;
class GettingStartedPage;
class SuggestedGroupsPage;

// The two first-run pages drawn with Qt Widgets, with the sheets that joining a group shows
// on the account window. It hands the user's input to the controller and is the controller's
// view while it lives. The pages and sheets belong to the widgets they are made in; the window
// ends this object before them.
class FirstRunPagesView final : public QObject, public GettingStartedView {
public:
    // `pages` is the parent of the two pages, `window` the account window for the sheets.
    FirstRunPagesView(GettingStartedController& controller, QWidget* pages, QWidget* window);
    ~FirstRunPagesView() override;
    FirstRunPagesView(const FirstRunPagesView&) = delete;
    FirstRunPagesView& operator=(const FirstRunPagesView&) = delete;

    [[nodiscard]] GettingStartedPage& gettingStartedPage() const { return *gettingStarted_; }
    [[nodiscard]] SuggestedGroupsPage& suggestedGroupsPage() const { return *suggestedGroups_; }
    [[nodiscard]] groups::VXProgressWindowController& progressWindow() const { return *progress_; }
    [[nodiscard]] groups::VXGroupPasswordWindowController& passwordWindow() const {
        return *password_;
    }

    // GettingStartedView.
    void showLanguages(const std::vector<PopupItem>& items, int selected) override;
    void setLanguagesProgressVisible(bool visible) override;
    void showCountries(const std::vector<PopupItem>& items, int selected) override;
    void showGender(bool male, bool female) override;
    void setSuggestedGroupsProgressVisible(bool visible) override;
    void setSuggestedGroupsFailed(bool failed) override;
    void showSuggestedGroups(const std::vector<std::shared_ptr<groups::GroupModel>>& models,
                             const std::vector<bool>& joined) override;
    void showSuggestedGroupJoined(std::size_t index) override;
    groups::ModalSheet& progressSheet() override;
    groups::GroupPasswordSheet& passwordSheet() override;

private:
    void wireControls();

    GettingStartedController& controller_;
    GettingStartedPage* gettingStarted_ = nullptr;
    SuggestedGroupsPage* suggestedGroups_ = nullptr;
    groups::VXProgressWindowController* progress_ = nullptr;
    groups::VXGroupPasswordWindowController* password_ = nullptr;
};

} // namespace account

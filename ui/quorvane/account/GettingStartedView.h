#pragma once

#include <QString>

#include <cstddef>
#include <memory>
#include <vector>

namespace groups {
class GroupModel;
class GroupPasswordSheet;
class ModalSheet;
} // namespace groups

namespace account {

// One item of a pop-up menu; a disabled one cannot be chosen.
struct PopupItem {
    QString title;
    bool enabled = true;

    friend bool operator==(const PopupItem&, const PopupItem&) = default;
};

// What the first-run pages' controller asks of the two pages (getting started and suggested
// groups) and of the sheets that joining a group shows on the window.
class GettingStartedView {
public:
    virtual ~GettingStartedView() = default;

    // Getting started: the "I speak" menu and its progress indicator, the "I live in" menu,
    // the gender boxes.
    virtual void showLanguages(const std::vector<PopupItem>& items, int selected) = 0;
    virtual void setLanguagesProgressVisible(bool visible) = 0;
    virtual void showCountries(const std::vector<PopupItem>& items, int selected) = 0;
    virtual void showGender(bool male, bool female) = 0;

    // Suggested groups: the progress indicator with its "Loading..." label, the text that
    // says the groups could not be had, and the groups with the joined ones marked.
    virtual void setSuggestedGroupsProgressVisible(bool visible) = 0;
    virtual void setSuggestedGroupsFailed(bool failed) = 0;
    virtual void showSuggestedGroups(const std::vector<std::shared_ptr<groups::GroupModel>>& models,
                                     const std::vector<bool>& joined) = 0;
    // The group at that place has been joined since it was shown.
    virtual void showSuggestedGroupJoined(std::size_t index) = 0;

    virtual groups::ModalSheet& progressSheet() = 0;
    virtual groups::GroupPasswordSheet& passwordSheet() = 0;

protected:
    GettingStartedView() = default;
    GettingStartedView(const GettingStartedView&) = default;
    GettingStartedView& operator=(const GettingStartedView&) = default;
};

} // namespace account

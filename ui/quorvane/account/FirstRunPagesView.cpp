/*
 * Connects the first-run pages and their sheets to the getting-started controller. User actions go
 * from the widgets to the controller through the callbacks set in wireControls; results come back
 * through the show and set methods, which pass them to the page concerned. The controller must
 * outlive this view, which registers itself on construction and withdraws on destruction.
 */
#include "ui/quorvane/account/FirstRunPagesView.h"

#include "ui/quorvane/account/GettingStartedController.h"
#include "ui/quorvane/account/GettingStartedPage.h"
#include "ui/quorvane/account/SuggestedGroupsPage.h"
#include "ui/quorvane/groups/GroupCollectionView.h"
#include "ui/quorvane/groups/GroupModel.h"
#include "ui/quorvane/groups/VXGroupPasswordWindowController.h"
#include "ui/quorvane/groups/VXProgressWindowController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

namespace account {

FirstRunPagesView::FirstRunPagesView(GettingStartedController& controller, QWidget* pages,
                                     QWidget* window)
    : controller_(controller) {
    gettingStarted_ = new GettingStartedPage(pages);
    suggestedGroups_ = new SuggestedGroupsPage(pages);
    progress_ = new groups::VXProgressWindowController(window);
    password_ = new groups::VXGroupPasswordWindowController(window);
    wireControls();
    // Comes last, once the pages and sheets exist, because from here on the controller can call
    // the methods below.
    controller_.setView(this);
}

// The controller lives on after this view, so its pointer to the view is cleared here.
FirstRunPagesView::~FirstRunPagesView() {
    controller_.setView(nullptr);
}

void FirstRunPagesView::wireControls() {
    // The lambdas hold the controller itself, not this view. As the context object, this view ends
    // the connections when it is destroyed, even though the pages may live on as children of their
    // parent widget.
    GettingStartedController* const controller = &controller_;
    using Gender = GettingStartedController::Gender;
    const GettingStartedPage& start = *gettingStarted_;
    // activated and, further down, clicked report what the user does, not changes made by code.
    // Filling a popup or setting a gender box from the controller therefore does not come back to
    // it as a choice.
    connect(&start.iSpeakPopupButton(), &QComboBox::activated, this,
            [controller](int index) { controller->selectLanguage(index); });
    connect(&start.iLiveInPopupButton(), &QComboBox::activated, this,
            [controller](int index) { controller->selectCountry(index); });
    connect(&start.maleCheckBox(), &QCheckBox::clicked, this, [controller](bool on) {
        controller->onGettingStartedGenderSelected(Gender::Male, on);
    });
    connect(&start.femaleCheckBox(), &QCheckBox::clicked, this, [controller](bool on) {
        controller->onGettingStartedGenderSelected(Gender::Female, on);
    });
    connect(&start.skipButton(), &QPushButton::clicked, this,
            [controller] { controller->onGettingStartedSkipButtonPressed(); });
    connect(&start.continueButton(), &QPushButton::clicked, this,
            [controller] { controller->onGettingStartedContinueButtonPressed(); });

    groups::GroupCollectionView& grid = suggestedGroups_->collectionView();
    // The grid's actions are plain callbacks rather than connections, so destroying this view does
    // not remove them. The controller has to stay alive as long as the grid can call them;
    // AccountWindow sees to this by destroying the window first.
    grid.setJoinAction([controller](std::size_t index) { controller->joinSuggestedGroup(index); });
    grid.setPropertiesAction([controller](Q::Group* group) {
        // By place, so that the controller opens the group it shows.
        const auto& shown = controller->suggestedGroups();
        // Matches by pointer: if the clicked group is the third one shown, the controller is asked
        // for index 2. A group no longer in the list matches nothing, and the click is ignored.
        for (std::size_t index = 0; index < shown.size(); ++index) {
            if (shown[index]->pGroup() == group) {
                controller->showSuggestedGroupProperties(index);
                return;
            }
        }
    });
    connect(&suggestedGroups_->continueButton(), &QPushButton::clicked, this,
            [controller] { controller->onSuggestedGroupsContinueButtonPressed(); });
}

void FirstRunPagesView::showLanguages(const std::vector<PopupItem>& items, int selected) {
    gettingStarted_->showLanguages(items, selected);
}

void FirstRunPagesView::setLanguagesProgressVisible(bool visible) {
    gettingStarted_->setLanguagesProgressVisible(visible);
}

void FirstRunPagesView::showCountries(const std::vector<PopupItem>& items, int selected) {
    gettingStarted_->showCountries(items, selected);
}

void FirstRunPagesView::showGender(bool male, bool female) {
    gettingStarted_->showGender(male, female);
}

void FirstRunPagesView::setSuggestedGroupsProgressVisible(bool visible) {
    suggestedGroups_->setProgressVisible(visible);
}

void FirstRunPagesView::setSuggestedGroupsFailed(bool failed) {
    suggestedGroups_->setFailed(failed);
}

void FirstRunPagesView::showSuggestedGroups(
    const std::vector<std::shared_ptr<groups::GroupModel>>& models,
    const std::vector<bool>& joined) {
    suggestedGroups_->showGroups(models, joined);
}

void FirstRunPagesView::showSuggestedGroupJoined(std::size_t index) {
    suggestedGroups_->showJoined(index);
}

// Both sheets are made in the constructor before the controller learns of this view, so it can be
// given references without a null check.
groups::ModalSheet& FirstRunPagesView::progressSheet() {
    return *progress_;
}

groups::GroupPasswordSheet& FirstRunPagesView::passwordSheet() {
    return *password_;
}

} // namespace account

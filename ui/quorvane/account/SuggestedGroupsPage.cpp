/*
 * Builds the suggested-groups page once, in the constructor, and then only shows, hides or updates
 * what is there. Loading, failure and content are independent switches: setProgressVisible,
 * setFailed and showGroups do not touch each other's widgets, so the caller has to turn one off
 * when it turns another on. showGroups fills the grid and hands the tiles already joined to
 * showJoined, which also serves for a single later join.
 */
#include "ui/quorvane/account/SuggestedGroupsPage.h"

#include "platform/appkit/ProgressSpinner.h"
#include "ui/common/LocalizedStrings.h"
#include "ui/quorvane/account/FirstRunPageFrame.h"
#include "ui/quorvane/groups/GroupCollectionView.h"
#include "ui/quorvane/groups/GroupItemView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace account {

namespace {

QString text(const char* key) {
    return ui::LocalizedString(key);
}

} // namespace

SuggestedGroupsPage::SuggestedGroupsPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("suggestedGroupsPage"));

    const FirstRunPageFrame frame =
        beginFirstRunPage(*this, text("Suggested Groups"),
                          text("Groups are where people meet to talk about what they like. "
                               "Join one of these now, or find more any time later."));

    grid_ = new groups::GroupCollectionView(this);
    grid_->setObjectName(QStringLiteral("suggestedGroupsCollectionView"));

    progress_ = new platform::appkit::ProgressSpinner(this);
    progress_->setObjectName(QStringLiteral("suggestedGroups_ProgressIndicator"));
    progress_->setColor(palette().color(QPalette::WindowText));
    progress_->setFixedSize(32, 32);
    // The spinner and its label start hidden. A Qt layout gives hidden widgets no room, so the row
    // takes up space only while loading.
    progress_->setVisible(false);
    loading_ = new QLabel(text("Loading..."), this);
    loading_->setObjectName(QStringLiteral("suggestedGroups_LoadingLabel"));
    loading_->setVisible(false);
    auto* loadingRow = new QHBoxLayout;
    loadingRow->setSpacing(10);
    loadingRow->addStretch(1);
    loadingRow->addWidget(progress_);
    loadingRow->addWidget(loading_);
    loadingRow->addStretch(1);

    failed_ = new QLabel(text("Could not load suggested groups."), this);
    failed_->setObjectName(QStringLiteral("suggestedGroups_FailedLabel"));
    failed_->setAlignment(Qt::AlignCenter);
    failed_->setVisible(false);

    continue_ = firstRunButton(*this, text("Continue"), "suggestedGroups_ContinueButton");
    frame.buttons->addWidget(continue_);

    // The page's own rows go in between beginFirstRunPage and finishFirstRunPage, in the order in
    // which they are to appear.
    frame.layout->addSpacing(6);
    frame.layout->addWidget(grid_);
    frame.layout->addSpacing(24);
    frame.layout->addLayout(loadingRow);
    frame.layout->addWidget(failed_);
    finishFirstRunPage(frame);
}

void SuggestedGroupsPage::setProgressVisible(bool visible) {
    progress_->setVisible(visible);
    loading_->setVisible(visible);
    if (visible) {
        progress_->startAnimation();
    } else {
        progress_->stopAnimation();
    }
}

void SuggestedGroupsPage::setFailed(bool failed) {
    failed_->setVisible(failed);
}

void SuggestedGroupsPage::showGroups(const std::vector<std::shared_ptr<groups::GroupModel>>& models,
                                     const std::vector<bool>& joined) {
    // The content has to be set first, since showJoined looks its tile up in the grid by index.
    grid_->setContent(models);
    // Stops at the shorter list: with five models and three flags, the last two tiles are left as
    // setContent made them.
    for (std::size_t index = 0; index < models.size() && index < joined.size(); ++index) {
        if (joined[index]) {
            showJoined(index);
        }
    }
}

void SuggestedGroupsPage::showJoined(std::size_t index) {
    groups::GroupItemView* const item = grid_->item(index);
    if (item == nullptr) {
        return;
    }
    // The window may not be active (an alert is up): its focus widget is where the focus
    // goes back to.
    if (window()->focusWidget() == &item->joinButton()) {
        // Moved before the tile changes, while the Join button can still be recognised as the
        // focus widget.
        continue_->setFocus(Qt::OtherFocusReason);
    }
    item->setJoined(true);
}

void SuggestedGroupsPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Claimed at each showing and not once in the constructor: a dialog has one default button at
    // a time, and another may have taken that place while this page was hidden.
    continue_->setDefault(true);
}

} // namespace account

#include "ui/quorvane/account/SuggestedGroupsPage.h"

#include "platform/appkit/ProgressSpinner.h"
#include "ui/common/LocalizedStrings.h"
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

    auto* title = new QLabel(text("Suggested Groups"), this);
    title->setTextFormat(Qt::PlainText);
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 1.45);
    font.setBold(true);
    title->setFont(font);

    auto* intro = new QLabel(text("Groups are where people meet to talk about what they like. "
                                  "Join one of these now, or find more any time later."),
                             this);
    intro->setTextFormat(Qt::PlainText);
    intro->setWordWrap(true);

    grid_ = new groups::GroupCollectionView(this);
    grid_->setObjectName(QStringLiteral("suggestedGroupsCollectionView"));

    progress_ = new platform::appkit::ProgressSpinner(this);
    progress_->setObjectName(QStringLiteral("suggestedGroups_ProgressIndicator"));
    progress_->setColor(palette().color(QPalette::WindowText));
    progress_->setFixedSize(32, 32);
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

    continue_ = new QPushButton(text("Continue"), this);
    continue_->setObjectName(QStringLiteral("suggestedGroups_ContinueButton"));
    continue_->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(continue_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 22, 28, 12);
    layout->setSpacing(10);
    layout->addWidget(title);
    layout->addWidget(intro);
    layout->addSpacing(6);
    layout->addWidget(grid_);
    layout->addSpacing(24);
    layout->addLayout(loadingRow);
    layout->addWidget(failed_);
    layout->addStretch(1);
    layout->addLayout(buttons);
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
    grid_->setContent(models);
    for (std::size_t index = 0; index < models.size() && index < joined.size(); ++index) {
        if (joined[index]) {
            showJoined(index);
        }
    }
}

void SuggestedGroupsPage::showJoined(std::size_t index) {
    if (groups::GroupItemView* const item = grid_->item(index)) {
        item->setJoined(true);
    }
}

} // namespace account

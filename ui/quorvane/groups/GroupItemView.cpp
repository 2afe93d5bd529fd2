/*
 * Shows one group as a tile and turns clicks on it into calls of actions its owner supplies. Data
 * comes from the model: setGroupItem hooks a change handler into it, and that handler runs
 * refresh, which copies the texts and the avatar into the child widgets again. Joining has its own
 * state, the action and the joined flag, read by both the button and the context menu so that the
 * two agree. Selection affects painting alone.
 */
#include "ui/quorvane/groups/GroupItemView.h"

#include "platform/appkit/ElidedLabel.h"
#include "platform/appkit/PlainText.h"
#include "ui/common/LocalizedStrings.h"
#include "ui/quorvane/groups/GroupModel.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace groups {

namespace {

constexpr int kAvatarSize = 52;
constexpr int kDescriptionLines = 2;

} // namespace

// The child widgets have the tile as parent, so Qt deletes them with it and the raw pointers need
// no cleanup.
GroupItemView::GroupItemView(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("GroupItemView"));
    setFrameShape(QFrame::StyledPanel);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    avatar_ = new QLabel(this);
    avatar_->setObjectName(QStringLiteral("avatarImage"));
    avatar_->setFixedSize(kAvatarSize, kAvatarSize);

    name_ = new platform::appkit::ElidedLabel(this);
    name_->setObjectName(QStringLiteral("name"));
    QFont bold = name_->font();
    bold.setBold(true);
    name_->setFont(bold);
    // The tile's own tool tip names the group and tells the whole description.
    name_->setToolTipWhenCut(false);

    description_ = new platform::appkit::ElidedLabel(this);
    description_->setObjectName(QStringLiteral("description"));
    // Two whole lines of description at most, the second ending in an ellipsis when cut.
    description_->setMaximumLines(kDescriptionLines);
    description_->setToolTipWhenCut(false);
    // The height is reserved even for a short or empty description, so the footer does not move
    // with the text. A line spacing of 17 pixels gives 17 * 2 + 2 = 36.
    description_->setFixedHeight(description_->fontMetrics().lineSpacing() * kDescriptionLines + 2);

    members_ = new QLabel(this);
    members_->setObjectName(QStringLiteral("numberOfMembers"));
    members_->setTextFormat(Qt::PlainText);
    QPalette dim = members_->palette();
    dim.setColor(QPalette::WindowText, dim.color(QPalette::PlaceholderText));
    members_->setPalette(dim);

    joinButton_ = new QPushButton(ui::LocalizedString("Join"), this);
    joinButton_->setObjectName(QStringLiteral("joinButton"));
    // In a dialog, an auto-default button could be pressed by the Enter key.
    joinButton_->setAutoDefault(false);
    // As wide as its title: the tile leaves the member count the rest of the line.
    joinButton_->setStyleSheet(QStringLiteral("QPushButton { padding: 3px 10px; }"));
    joinButton_->setVisible(false);
    connect(joinButton_, &QPushButton::clicked, this, [this] { join(); });

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(0, 0, 0, 0);
    footer->addWidget(members_, 1);
    footer->addWidget(joinButton_);

    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    texts->addWidget(name_);
    texts->addWidget(description_);
    texts->addLayout(footer);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(10);
    layout->addWidget(avatar_, 0, Qt::AlignTop);
    layout->addLayout(texts, 1);
}

GroupItemView::~GroupItemView() {
    // The model is shared and may outlive the tile, while its handler holds a bare pointer to the
    // tile.
    if (groupItem_ != nullptr) {
        groupItem_->setChangeHandler(nullptr);
    }
}

void GroupItemView::setGroupItem(std::shared_ptr<GroupModel> model) {
    // An old model that others still hold would otherwise go on refreshing this tile.
    if (groupItem_ != nullptr) {
        groupItem_->setChangeHandler(nullptr);
    }
    groupItem_ = std::move(model);
    if (groupItem_ != nullptr) {
        groupItem_->setChangeHandler([this] { refresh(); });
    }
    // The handler reports later changes only, so the present state is drawn here; a null model
    // blanks the tile.
    refresh();
}

void GroupItemView::setJoinAction(JoinAction action) {
    join_ = std::move(action);
    updateJoinButton();
}

// setGroupItem touches neither this flag nor the join action, so a tile reused for another group
// keeps both until they are set again.
void GroupItemView::setJoined(bool joined) {
    joined_ = joined;
    updateJoinButton();
}

void GroupItemView::setSelected(bool selected) {
    if (selected_ == selected) {
        return;
    }
    selected_ = selected;
    update();
}

// Built anew on each call, so the Join entry shows the joined state of that moment. The tile is
// the menu's parent, so a menu still open goes with it.
QMenu* GroupItemView::menuForEvent() {
    auto* menu = new QMenu(ui::LocalizedString("Group Item Menu"), this);
    menu->setObjectName(QStringLiteral("Group Item Menu"));
    QAction* properties = menu->addAction(ui::LocalizedString("Properties"));
    properties->setObjectName(QStringLiteral("onGroupMenuProperties"));
    connect(properties, &QAction::triggered, this, [this] { onGroupMenuProperties(); });
    if (join_) {
        QAction* joinItem =
            menu->addAction(joined_ ? ui::LocalizedString("Joined") : ui::LocalizedString("Join"));
        joinItem->setObjectName(QStringLiteral("onGroupMenuJoin"));
        joinItem->setEnabled(!joined_);
        connect(joinItem, &QAction::triggered, this, [this] { join(); });
    }
    return menu;
}

void GroupItemView::onGroupMenuProperties() {
    // Checked at the click, not when the menu opens: the model may have changed or lost its group
    // in between.
    if (properties_ && groupItem_ != nullptr && groupItem_->pGroup() != nullptr) {
        properties_(groupItem_->pGroup());
    }
}

void GroupItemView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* const menu = menuForEvent();
    // popup returns at once while the menu is still open, so the menu has to delete itself on
    // closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void GroupItemView::mousePressEvent(QMouseEvent* event) {
    // The button is not checked, so a right press selects too. Other tiles are not deselected
    // here.
    setSelected(true);
    QFrame::mousePressEvent(event);
}

// The base class is not called, as its default handling treats a double click as another press.
void GroupItemView::mouseDoubleClickEvent(QMouseEvent* event) {
    // Only the context menu opens the group's page.
    event->accept();
}

void GroupItemView::paintEvent(QPaintEvent* event) {
    // The tint goes under the frame and the child widgets. The painter must end with this block,
    // before the base class opens its own on the same widget.
    if (selected_) {
        QPainter painter(this);
        QColor fill = palette().color(QPalette::Highlight);
        fill.setAlpha(48);
        painter.fillRect(rect(), fill);
    }
    QFrame::paintEvent(event);
}

void GroupItemView::refresh() {
    if (groupItem_ == nullptr) {
        name_->setFullText(QString());
        description_->setFullText(QString());
        members_->clear();
        avatar_->setPixmap(QPixmap());
        setToolTip(QString());
        return;
    }
    name_->setFullText(groupItem_->name());
    description_->setFullText(groupItem_->description());
    QString tip = groupItem_->name();
    if (!groupItem_->description().isEmpty()) {
        tip += QLatin1Char('\n') + groupItem_->description();
    }
    setToolTip(platform::appkit::plainToolTip(tip));
    platform::appkit::setPlainText(*members_, groupItem_->numberOfMembersString());
    const QImage& avatar = groupItem_->avatarImage();
    // The proportions are kept, so an image of 104 by 52 becomes 52 by 26.
    avatar_->setPixmap(avatar.isNull() ? QPixmap()
                                       : QPixmap::fromImage(avatar.scaled(
                                             kAvatarSize, kAvatarSize, Qt::KeepAspectRatio,
                                             Qt::SmoothTransformation)));
}

void GroupItemView::join() {
    if (join_ && !joined_) {
        // A copy: the action may replace the grid this item belongs to.
        const JoinAction action = join_;
        action();
    }
}

// Without an action the button is hidden. With one it reads Join, or stays visible but disabled as
// Joined.
void GroupItemView::updateJoinButton() {
    joinButton_->setVisible(static_cast<bool>(join_));
    joinButton_->setEnabled(!joined_);
    joinButton_->setText(joined_ ? ui::LocalizedString("Joined") : ui::LocalizedString("Join"));
}

} // namespace groups

/*
 * Builds the join window in code and hands each user action to the controller, which decides what
 * follows; the widget itself makes no decision about the name. Clicks, Return, Escape and text
 * changes go out through the controller's handlers, and the view methods give access to the name
 * and the sheets. The sheets are built on first request with this window as parent and then
 * reused, so one sheet object serves every later join from the same window.
 */
#include "ui/quorvane/groups/JoinGroupWindowWidget.h"

#include "ui/common/LocalizedStrings.h"
#include "ui/quorvane/groups/VXGroupPasswordWindowController.h"
#include "ui/quorvane/groups/VXProgressWindowController.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace groups {

// The controller is held by reference and used by every handler below, so it must outlive the
// window.
JoinGroupWindowWidget::JoinGroupWindowWidget(JoinGroupWindowController& controller)
    : QWidget(nullptr, Qt::Window), controller_(controller) {
    setObjectName(QStringLiteral("JoinGroup"));
    setWindowTitle(ui::LocalizedString("Join Group"));

    auto* prompt = new QLabel(ui::LocalizedString("Enter the name of the group to join:"), this);
    groupNameField_ = new QLineEdit(this);
    groupNameField_->setObjectName(QStringLiteral("groupNameField"));
    groupNameField_->setPlaceholderText(ui::LocalizedString("Group name"));
    joinButton_ = new QPushButton(ui::LocalizedString("Join Group"), this);
    joinButton_->setObjectName(QStringLiteral("joinButton"));
    joinButton_->setDefault(true);
    joinButton_->setAutoDefault(true);
    cancelButton_ = new QPushButton(ui::LocalizedString("Cancel"), this);
    cancelButton_->setObjectName(QStringLiteral("cancelButton"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancelButton_);
    buttons->addWidget(joinButton_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(10);
    layout->addWidget(prompt);
    layout->addWidget(groupNameField_);
    layout->addStretch(1);
    layout->addLayout(buttons);
    resize(380, sizeHint().height());

    // textChanged is also emitted for setText(), so setGroupNameText() with a different text runs
    // controller_.textDidChange() before it returns. Setting an equal text emits nothing, which
    // keeps a handler that writes the text back from looping.
    connect(groupNameField_, &QLineEdit::textChanged, this,
            [this] { controller_.textDidChange(); });
    // This window is a plain QWidget, not a QDialog, so Return in the field does not click the
    // default button; this connection makes it join.
    connect(groupNameField_, &QLineEdit::returnPressed, this,
            [this] { controller_.joinGroupButtonPressed(); });
    connect(joinButton_, &QPushButton::clicked, this,
            [this] { controller_.joinGroupButtonPressed(); });
    connect(cancelButton_, &QPushButton::clicked, this,
            [this] { controller_.cancelButtonPressed(); });
}

// Defined here because the header only forward-declares the two sheet classes, and unique_ptr
// needs the full types to delete them. The sheets go before the QWidget base deletes its children,
// so each is deleted once.
JoinGroupWindowWidget::~JoinGroupWindowWidget() = default;

void JoinGroupWindowWidget::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        controller_.cancelButtonPressed();
        return;
    }
    QWidget::keyPressEvent(event);
}

QString JoinGroupWindowWidget::groupNameText() const {
    return groupNameField_->text();
}

void JoinGroupWindowWidget::setGroupNameText(const QString& text) {
    groupNameField_->setText(text);
}

GroupPasswordSheet& JoinGroupWindowWidget::passwordSheet() {
    if (password_ == nullptr) {
        password_ = std::make_unique<VXGroupPasswordWindowController>(this);
    }
    return *password_;
}

ModalSheet& JoinGroupWindowWidget::progressSheet() {
    if (progress_ == nullptr) {
        progress_ = std::make_unique<VXProgressWindowController>(this);
    }
    return *progress_;
}

} // namespace groups

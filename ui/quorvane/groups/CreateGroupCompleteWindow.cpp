/*
 * Builds a small modal sheet with a bold title, a wrapped line of detail and one default button,
 * and reports a click on that button through a callback given at construction. It does not close
 * itself: the callback's owner is expected to call endSheet(). Showing and ending are passed
 * straight to the modal window base class.
 */
#include "ui/quorvane/groups/CreateGroupCompleteWindow.h"

#include "ui/common/LocalizedStrings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace groups {

CreateGroupCompleteWindow::CreateGroupCompleteWindow(std::function<void()> finished,
                                                     QWidget* parent)
    : VXModalWindowController(parent) {
    setObjectName(QStringLiteral("completeWindow"));
    setWindowTitle(ui::LocalizedString("Group Created"));

    title_ = new QLabel(ui::LocalizedString("Your group has been created."), this);
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    auto* detail = new QLabel(
        ui::LocalizedString("You are its owner, and it is in your group list now."), this);
    detail->setWordWrap(true);
    finishedButton_ = new QPushButton(ui::LocalizedString("Finished"), this);
    finishedButton_->setObjectName(QStringLiteral("finishedButton"));
    finishedButton_->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(finishedButton_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(10);
    layout->addWidget(title_);
    layout->addWidget(detail);
    layout->addSpacing(6);
    layout->addLayout(buttons);
    // With the width fixed, the wrapped detail text can only grow downwards.
    setFixedWidth(360);

    // The callback is moved into the connection, which lives as long as the button; an empty one
    // makes the click do nothing.
    connect(finishedButton_, &QPushButton::clicked, this, [finished = std::move(finished)] {
        if (finished) {
            finished();
        }
    });
}

void CreateGroupCompleteWindow::beginSheetModalForWindow(const void* window) {
    beginSheetOn(window);
}

void CreateGroupCompleteWindow::endSheet() {
    endSheetWindow();
}

} // namespace groups

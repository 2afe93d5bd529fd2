/*
 * Stacks the title, subtitle and progress bar in one column and copies each new content into them.
 * A hidden widget takes no room in the layout, so the subtitle and the progress bar can share the
 * second line.
 */
#include "ui/quorvane/shell/StatusBarWidget.h"

#include "platform/appkit/ElidedLabel.h"

#include <QProgressBar>
#include <QVBoxLayout>

namespace shell {

StatusBarWidget::StatusBarWidget(QWidget* parent)
    : QFrame(parent), title_(new platform::appkit::ElidedLabel(this)),
      subtitle_(new platform::appkit::ElidedLabel(this)), progress_(new QProgressBar(this)) {
    setObjectName(QStringLiteral("statusBar"));
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(true);
    setFixedHeight(kHeight);
    // The selector matches the object name set above, which keeps the border off the child
    // widgets.
    setStyleSheet(QStringLiteral("#statusBar { border-top: 1px solid palette(mid); }"));

    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    QFont small = subtitle_->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    subtitle_->setFont(small);
    subtitle_->setForegroundRole(QPalette::PlaceholderText);
    progress_->setTextVisible(false);
    progress_->setFixedHeight(8);
    progress_->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 4, 10, 5);
    layout->setSpacing(1);
    layout->addWidget(title_);
    layout->addWidget(subtitle_);
    layout->addWidget(progress_);
}

void StatusBarWidget::show(const StatusBarContent& content) {
    title_->setFullText(content.title, content.titleKeptEnd);
    if (content.progressShown) {
        // The maximum goes first because QProgressBar ignores a value outside its range: 600 would
        // be lost while the maximum is still 100.
        progress_->setMaximum(content.progressMaximum);
        progress_->setValue(content.progressValue);
    }
    progress_->setVisible(content.progressShown);
    subtitle_->setFullText(content.subtitle);
    subtitle_->setVisible(content.subtitleShown);
}

} // namespace shell

/*
 * Lays out the common frame of a first-run page in two steps, so that the caller's content lands
 * between the introduction and the buttons. The button row has no place in the page until
 * finishFirstRunPage adds it, so that call must come last.
 */
#include "ui/quorvane/account/FirstRunPageFrame.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace account {

FirstRunPageFrame beginFirstRunPage(QWidget& page, const QString& title,
                                    const QString& introduction) {
    auto* heading = new QLabel(title, &page);
    heading->setTextFormat(Qt::PlainText);
    QFont font = heading->font();
    // Scales the platform's own label size, so 10 points become 14.5.
    font.setPointSizeF(font.pointSizeF() * 1.45);
    font.setBold(true);
    heading->setFont(font);

    auto* intro = new QLabel(introduction, &page);
    intro->setTextFormat(Qt::PlainText);
    intro->setWordWrap(true);

    FirstRunPageFrame frame;
    frame.layout = new QVBoxLayout(&page);
    frame.layout->setContentsMargins(28, 22, 28, 12);
    frame.layout->setSpacing(10);
    frame.layout->addWidget(heading);
    frame.layout->addWidget(intro);
    frame.buttons = new QHBoxLayout;
    frame.buttons->addStretch(1);
    return frame;
}

void finishFirstRunPage(const FirstRunPageFrame& frame) {
    // This stretch takes up spare height, which keeps the buttons at the bottom under short
    // content.
    frame.layout->addStretch(1);
    frame.layout->addLayout(frame.buttons);
}

QPushButton* firstRunButton(QWidget& page, const QString& title, const char* name) {
    auto* button = new QPushButton(title, &page);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    return button;
}

} // namespace account

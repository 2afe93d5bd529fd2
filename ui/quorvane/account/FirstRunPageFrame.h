#pragma once

#include <QString>

class QBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace account {

// What the two first-run pages share: a large title, an introduction under it, the page's
// own content, and its buttons at the bottom right.
struct FirstRunPageFrame {
    QVBoxLayout* layout = nullptr;
    QBoxLayout* buttons = nullptr;
};

// Lays the page out with its title and introduction (both plain text); the caller adds its
// content to `layout` and its buttons to `buttons` (after the stretch that keeps them right),
// then calls finishFirstRunPage.
[[nodiscard]] FirstRunPageFrame beginFirstRunPage(QWidget& page, const QString& title,
                                                  const QString& introduction);
// Puts the buttons under the content.
void finishFirstRunPage(const FirstRunPageFrame& frame);

// A page button that Return does not press.
[[nodiscard]] QPushButton* firstRunButton(QWidget& page, const QString& title, const char* name);

} // namespace account

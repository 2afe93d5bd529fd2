#include "platform/appkit/AlertSheet.h"

#include "platform/appkit/PlainText.h"
#include "platform/appkit/WindowTitleWidth.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace platform::appkit {

namespace {

constexpr int kIconSize = 64;

void showStyle(QMessageBox& box, AlertStyle style, const QIcon& applicationIcon) {
    switch (style) {
    case AlertStyle::Warning:
        box.setIcon(QMessageBox::Warning);
        return;
    case AlertStyle::Critical:
        box.setIcon(QMessageBox::Critical);
        return;
    case AlertStyle::Informational:
        break;
    }
    const QIcon icon = applicationIcon.isNull() ? QApplication::windowIcon() : applicationIcon;
    if (icon.isNull()) {
        box.setIcon(QMessageBox::Information);
        return;
    }
    box.setIconPixmap(icon.pixmap(kIconSize, kIconSize));
}

// The box sizes itself to its texts, down to a few dozen pixels; a spacer across its grid
// holds it at the width that its title and texts need.
void keepWideEnough(QMessageBox& box) {
    auto* const grid = qobject_cast<QGridLayout*>(box.layout());
    if (grid == nullptr) {
        return;
    }
    const int width = std::max(kAlertMinimumWidth, widthForWholeTitle(box));
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

} // namespace

QWidget* showAlert(QWidget* sheetParent, const QString& message, const QString& informativeText,
                   const QStringList& buttons, std::function<void(int button)> done,
                   AlertStyle style, const QIcon& applicationIcon, int defaultButton) {
    auto* box = new QMessageBox(sheetParent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    box->setText(message);
    box->setInformativeText(informativeText);
    // The box's format reaches only its main label; the informative one, made by the text,
    // would guess rich text and follow a link in it through the desktop. Every label of the
    // box shows our texts, so each is told.
    for (QLabel* label : box->findChildren<QLabel*>()) {
        label->setTextFormat(Qt::PlainText);
        // An address the desktop could not open is copied from here.
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    showStyle(*box, style, applicationIcon);
    box->setWindowModality(sheetParent != nullptr ? Qt::WindowModal : Qt::ApplicationModal);

    const QStringList titles = buttons.isEmpty() ? QStringList{QObject::tr("OK")} : buttons;
    auto order = std::make_shared<std::vector<QAbstractButton*>>();
    for (qsizetype index = 0; index < titles.size(); ++index) {
        QPushButton* button =
            box->addButton(escapedTitle(titles[index]),
                           index == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
        order->push_back(button);
        if (index == defaultButton) {
            box->setDefaultButton(button);
        }
    }
    QObject::connect(box, &QMessageBox::buttonClicked, box,
                     [order, done = std::move(done)](QAbstractButton* clicked) {
                         for (std::size_t index = 0; index < order->size(); ++index) {
                             if ((*order)[index] == clicked && done) {
                                 done(static_cast<int>(index));
                             }
                         }
                     });
    keepWideEnough(*box);
    if (sheetParent != nullptr) {
        box->open();
    } else {
        box->show();
    }
    return box;
}

} // namespace platform::appkit

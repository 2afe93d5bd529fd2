#include "platform/appkit/AlertSheet.h"

#include "platform/appkit/PlainText.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <memory>
#include <utility>
#include <vector>

namespace platform::appkit {

QWidget* showAlert(QWidget* sheetParent, const QString& message, const QString& informativeText,
                   const QStringList& buttons, std::function<void(int button)> done) {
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
    }
    box->setIcon(QMessageBox::Warning);
    box->setWindowModality(sheetParent != nullptr ? Qt::WindowModal : Qt::ApplicationModal);

    const QStringList titles = buttons.isEmpty() ? QStringList{QObject::tr("OK")} : buttons;
    auto order = std::make_shared<std::vector<QAbstractButton*>>();
    for (qsizetype index = 0; index < titles.size(); ++index) {
        QPushButton* button =
            box->addButton(escapedTitle(titles[index]),
                           index == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
        order->push_back(button);
        if (index == 0) {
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
    if (sheetParent != nullptr) {
        box->open();
    } else {
        box->show();
    }
    return box;
}

} // namespace platform::appkit

#pragma once

#include <QDialog>
#include <QPushButton>

namespace media {

// Wires a sheet's Send and Cancel buttons to its controller; closing the sheet (Escape, the
// window's close button) counts as Cancel.
template <class Sheet, class Controller>
void connectSendAndCancel(Sheet& sheet, Controller& controller) {
    QObject::connect(&sheet.sendButton(), &QPushButton::clicked, &sheet,
                     [&controller] { controller.sendButtonClicked(); });
    QObject::connect(&sheet.cancelButton(), &QPushButton::clicked, &sheet,
                     [&controller] { controller.cancelButtonClicked(); });
    QObject::connect(&sheet, &QDialog::rejected, &sheet,
                     [&controller] { controller.cancelButtonClicked(); });
}

} // namespace media

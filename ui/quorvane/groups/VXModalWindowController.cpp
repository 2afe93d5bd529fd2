#include "ui/quorvane/groups/VXModalWindowController.h"

namespace groups {

VXModalWindowController::VXModalWindowController(QWidget* parent) : QDialog(parent, Qt::Sheet) {
    setWindowModality(Qt::WindowModal);
}

void VXModalWindowController::beginSheetOn(const void* window) {
    auto* const owner = const_cast<QWidget*>(static_cast<const QWidget*>(window));
    if (owner != parentWidget()) {
        // A new parent clears the window flags; the sheet keeps its own.
        const Qt::WindowFlags flags = windowFlags();
        setParent(owner, flags);
    }
    open();
}

void VXModalWindowController::endSheetWindow() {
    hide();
}

} // namespace groups

#pragma once

#include <QDialog>

namespace groups {

// A small window shown as a sheet: modal to the window it is begun on, and only its
// controller ends it (Escape does not).
class VXModalWindowController : public QDialog {
public:
    explicit VXModalWindowController(QWidget* parent = nullptr);

protected:
    // Shows the sheet on the window (a top-level QWidget; null: on its own).
    void beginSheetOn(const void* window);
    // Takes the sheet away.
    void endSheetWindow();

    void reject() override {}
};

} // namespace groups

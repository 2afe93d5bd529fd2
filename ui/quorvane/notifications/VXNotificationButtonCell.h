#pragma once

#include <QObject>
#include <QRectF>

class QAbstractButton;
class QPainter;

namespace notifications {

// The banner button's look: a blue gradient from top to bottom (darker while pressed) with a
// black line along the top edge, and the title over it. Installed on the main window's
// notification button, it paints the button in place of the style.
class VXNotificationButtonCell final : public QObject {
public:
    // The cell paints the button from now on; it is a child of the button.
    static VXNotificationButtonCell* install(QAbstractButton& button);

    static void drawBezelWithFrame(QPainter& painter, const QRectF& frame, bool highlighted);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit VXNotificationButtonCell(QObject* parent) : QObject(parent) {}
};

} // namespace notifications

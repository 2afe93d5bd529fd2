#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>

class QPainter;

namespace notifications {

class VXNotificationItem;

// Where a notification row's parts go in its frame: the icon beside the title on the first
// line, then the time and the description below, each as tall as its wrapped text.
struct VXNotificationCellGeometry {
    QRectF icon;
    QRectF title;
    QRectF timestamp;
    QRectF description;
    // The three texts plus 20.
    double height = 0;

    // measure(part, width) gives the height of part 0 (title), 1 (time) or 2 (description)
    // laid out at that width.
    [[nodiscard]] static VXNotificationCellGeometry
    compute(const QRectF& frame, const QSizeF& iconSize,
            const std::function<double(int part, double width)>& measure);
};

// Draws one row of the notification centre. Texts are drawn as plain text.
class VXNotificationCellView final {
public:
    explicit VXNotificationCellView(const VXNotificationItem& item) : item_(item) {}

    // Draws the row into the frame and returns the height it took. dark: the row's
    // background is dark (selected), where every text is white.
    double drawInteriorWithFrame(QPainter& painter, const QRectF& frame, bool dark) const;

    // The row's icon, from the application's pictures; null when it has none.
    [[nodiscard]] static QString iconResource(const QString& imageURL);

    [[nodiscard]] static QFont titleFont();
    [[nodiscard]] static QFont textFont();
    // Height of the text wrapped to the width.
    [[nodiscard]] static double measure(const QString& text, const QFont& font, double width);

private:
    const VXNotificationItem& item_;
};

} // namespace notifications

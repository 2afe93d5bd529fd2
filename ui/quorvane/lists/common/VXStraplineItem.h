#pragma once

#include <QImage>
#include <QString>

namespace lists {

// One item of a strapline: an optional picture and an optional text, with an importance that
// decides which items give way when the row is too narrow. A null text or image stands for
// none.
class VXStraplineItem {
public:
    VXStraplineItem() = default;
    VXStraplineItem(QString itemText, QImage itemImage, int itemImportance = 0)
        : text(std::move(itemText)), image(std::move(itemImage)), importance(itemImportance) {}

    // 1 when this item is the more important, -1 when the other is, 0 when equal.
    [[nodiscard]] int compareImportance(const VXStraplineItem& other) const;

    void setCalculatedVisibility(bool visible = true) { calculatedVisibility = visible; }

    QString text;
    QImage image;
    // The picture is drawn tinted with the text colour.
    bool colorizeImage = true;
    // Higher numbers stay visible longer.
    int importance = 0;
    // This item and every visible item after it sit at the far end of the strapline.
    bool rightAlign = false;
    // Vertical shift of the picture, in points.
    int imageOffsetY = 0;

    // Written by the layout: the item's whole width in points, and whether it is shown.
    int calculatedWidth = 0;
    bool calculatedVisibility = false;
};

} // namespace lists

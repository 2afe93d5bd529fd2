/*
 * Shows a shared strapline in a widget and acts as its delegate meanwhile. Each setter stores its
 * value and schedules a repaint, and paintEvent() then lays the strapline out afresh from the
 * current size, font and colours. Changing the strapline's items directly schedules nothing, so
 * whoever does that must ask for an update.
 */
#include "ui/quorvane/lists/common/VXStraplineView.h"

#include <QPaintEvent>
#include <QPainter>

namespace lists {
namespace {

constexpr int kLineHeight = 20;

} // namespace

VXStraplineView::VXStraplineView(QWidget* parent) : QWidget(parent) {}

VXStraplineView::~VXStraplineView() {
    // The strapline may outlive the view (a cell keeps it): it must not call a freed view.
    if (strapline_ != nullptr && strapline_->delegate == this) {
        strapline_->delegate = nullptr;
    }
}

void VXStraplineView::setStrapline(std::shared_ptr<VXStrapline> strapline) {
    // The delegate is cleared only while it is still this view, so another view that has since
    // taken over the strapline keeps its claim. This comes before the assignment, which may free
    // the old strapline.
    if (strapline_ != nullptr && strapline_ != strapline && strapline_->delegate == this) {
        strapline_->delegate = nullptr;
    }
    strapline_ = std::move(strapline);
    if (strapline_ != nullptr) {
        strapline_->delegate = this;
    }
    update();
}

void VXStraplineView::setTextAlignment(VXTextAlignment alignment) {
    textAlignment_ = alignment;
    update();
}

void VXStraplineView::setTextColor(std::optional<QColor> color) {
    textColor_ = std::move(color);
    update();
}

void VXStraplineView::setHighlightedTextColor(std::optional<QColor> color) {
    highlightedTextColor_ = std::move(color);
    update();
}

void VXStraplineView::setHighlighted(bool highlighted) {
    highlighted_ = highlighted;
    update();
}

VXStraplineAttributes VXStraplineView::textAttributes() const {
    VXStraplineAttributes attributes;
    attributes.font = font();
    if (highlighted_ && highlightedTextColor_.has_value()) {
        attributes.color = highlightedTextColor_;
    } else if (textColor_.has_value()) {
        attributes.color = textColor_;
    }
    if (textAlignment_ != VXTextAlignment::Left) {
        attributes.alignment = textAlignment_;
    }
    return attributes;
}

QSize VXStraplineView::sizeHint() const {
    // No width is asked for; the items adapt to whatever the widget is given.
    return {0, kLineHeight};
}

void VXStraplineView::paintEvent(QPaintEvent* /*event*/) {
    if (strapline_ == nullptr) {
        return;
    }
    QPainter painter(this);
    strapline_->drawWithFrame(painter, QRectF(rect()), textAttributes());
}

} // namespace lists

#pragma once

#include "ui/quorvane/lists/common/VXStrapline.h"

#include <QWidget>

#include <memory>

namespace lists {

// A widget that draws one strapline with its own font (the widget's) and colours.
class VXStraplineView final : public QWidget, public VXStraplineDelegate {
    Q_OBJECT

public:
    explicit VXStraplineView(QWidget* parent = nullptr);
    ~VXStraplineView() override;

    // Shows the strapline (null: none) and becomes its delegate; the one shown before is let
    // go and no longer points at the view.
    void setStrapline(std::shared_ptr<VXStrapline> strapline);
    [[nodiscard]] const std::shared_ptr<VXStrapline>& strapline() const { return strapline_; }

    void setTextAlignment(VXTextAlignment alignment);
    [[nodiscard]] VXTextAlignment textAlignment() const { return textAlignment_; }
    void setTextColor(std::optional<QColor> color);
    [[nodiscard]] const std::optional<QColor>& textColor() const { return textColor_; }
    void setHighlightedTextColor(std::optional<QColor> color);
    [[nodiscard]] const std::optional<QColor>& highlightedTextColor() const {
        return highlightedTextColor_;
    }
    void setHighlighted(bool highlighted);
    [[nodiscard]] bool highlighted() const { return highlighted_; }

    // What drawing uses: the widget's font, the highlighted colour when highlighted and set,
    // else the text colour when set, and the alignment unless it is left.
    [[nodiscard]] VXStraplineAttributes textAttributes() const;

    // One strapline line of the lists: 20 points high.
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<VXStrapline> strapline_;
    VXTextAlignment textAlignment_ = VXTextAlignment::Left;
    std::optional<QColor> textColor_;
    std::optional<QColor> highlightedTextColor_;
    bool highlighted_ = false;
};

} // namespace lists

#pragma once

#include "ui/common/VXMessagePack.h"

#include <QWidget>

#include <functional>
#include <memory>

class QLabel;

namespace webrequests {
class WRHTTPRequest;
} // namespace webrequests

namespace media {

// A tile with a selected state: a single click selects it, a double click is its action.
class VXCollectionItemView : public QWidget {
public:
    using QWidget::QWidget;

    [[nodiscard]] bool selected() const { return selected_; }
    // Plain accessor: the owner asks for the redraw.
    void setSelected(bool selected) { selected_ = selected; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // Nothing here; tiles that act on a double click say what.
    virtual void mouseDoubleClick() {}
    // Tells the grid that the tile was clicked, so that it becomes the selection.
    virtual void clicked() {}

private:
    bool selected_ = false;
};

// A pack's tile: its icon and name. The icon is loaded and decoded off the main thread for
// every tile afresh and reaches the tile on the main thread, only while it still shows that
// pack. An expired pack's icon is dimmed.
class VXMPMessagePacksView final : public VXCollectionItemView {
public:
    static constexpr int kWidth = 150;
    static constexpr int kHeight = 80;
    static constexpr int kIconSide = 48;

    // `chosen` gets the double-clicked pack, `selected` the tile clicked.
    VXMPMessagePacksView(std::function<void(const std::shared_ptr<ui::VXMessagePack>&)> chosen,
                         std::function<void(VXMPMessagePacksView*)> selected,
                         QWidget* parent = nullptr);
    ~VXMPMessagePacksView() override;

    void setItem(const std::shared_ptr<ui::VXMessagePack>& pack);
    [[nodiscard]] const std::shared_ptr<ui::VXMessagePack>& item() const { return item_; }

    [[nodiscard]] QString nameText() const;
    [[nodiscard]] bool hasIcon() const;
    [[nodiscard]] double iconAlpha() const;
    // Hands a decoded icon to the tile: shown only when the tile still shows the pack.
    void iconDecoded(const std::shared_ptr<ui::VXMessagePack>& pack, const QImage& icon);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClick() override;
    void clicked() override;

private:
    void loadIcon();
    void dropIconLoad();

    std::function<void(const std::shared_ptr<ui::VXMessagePack>&)> chosen_;
    std::function<void(VXMPMessagePacksView*)> selectedCallback_;
    std::shared_ptr<ui::VXMessagePack> item_;
    QLabel* iconView_ = nullptr;
    QLabel* nameField_ = nullptr;
    double iconAlpha_ = 1.0;
    std::shared_ptr<webrequests::WRHTTPRequest> iconRequest_;
};

// The tray's background: the picture "tray_bg.png" as a repeating pattern.
void drawTrayBackground(QWidget& widget, QPainter& painter);

} // namespace media

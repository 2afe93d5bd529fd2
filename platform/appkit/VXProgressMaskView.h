#pragma once

#include <QRect>
#include <QSize>
#include <QWidget>

class QGraphicsOpacityEffect;
class QPropertyAnimation;

namespace platform::appkit {

class ProgressSpinner;

// An overlay that dims what lies below it and spins a light progress indicator in its middle
// while something loads. It swallows mouse clicks, so that the covered controls cannot be
// used meanwhile.
class VXProgressMaskView final : public QWidget {
public:
    // Made at the parent's full size when a parent is given; hidden until shown.
    explicit VXProgressMaskView(QWidget* parent = nullptr);
    ~VXProgressMaskView() override;
    VXProgressMaskView(const VXProgressMaskView&) = delete;
    VXProgressMaskView& operator=(const VXProgressMaskView&) = delete;

    // The spinner's frame in a mask of the given size: 50 x 50, centred (whole points).
    [[nodiscard]] static QRect spinnerFrame(QSize maskSize);

    // The length of the fades.
    static constexpr int kFadeMs = 250;

    [[nodiscard]] ProgressSpinner* progressIndicator() const { return spinner_; }
    // The mask's opacity, from 0 to 1.
    [[nodiscard]] double alphaValue() const;

    // Starts at opacity 0, shows the mask and starts the spinner; the opacity becomes 1 at
    // once or fades in.
    void showAnimated(bool animated);
    // The opacity becomes 0 at once or fades out; the mask is hidden afterwards (on the next
    // turn of the main loop when not animated). The spinner keeps running. A show that comes
    // before the hiding keeps the mask shown.
    void hideAnimated(bool animated);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void setAlpha(double alpha);
    void fadeTo(double alpha);

    ProgressSpinner* spinner_ = nullptr;
    QGraphicsOpacityEffect* opacity_ = nullptr;
    QPropertyAnimation* fade_ = nullptr;
    // Counts shows, so that a hide scheduled before the latest show does nothing.
    unsigned generation_ = 0;
};

} // namespace platform::appkit

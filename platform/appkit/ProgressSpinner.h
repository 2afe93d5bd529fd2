/*
 * Declares a widget whose timer doubles as its animating flag, so no second flag can disagree with
 * it.
 */
#pragma once

#include <QBasicTimer>
#include <QColor>
#include <QWidget>

namespace platform::appkit {

// An indeterminate spinning progress indicator: twelve spokes, the brightest turning round.
class ProgressSpinner final : public QWidget {
public:
    explicit ProgressSpinner(QWidget* parent = nullptr);

    void startAnimation();
    void stopAnimation();
    [[nodiscard]] bool isAnimating() const { return timer_.isActive(); }

    void setColor(const QColor& colour);

    static constexpr int kSpokes = 12;

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    QBasicTimer timer_;
    QColor colour_{Qt::white};
    // Stays within 0 to 11 and picks the brightest spoke while the timer runs; stopping leaves it
    // as it is.
    int step_ = 0;
};

} // namespace platform::appkit

#include "platform/appkit/WindowPlacement.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace platform::appkit {

namespace {

// Set on a window once placed: later shows leave it where it is.
constexpr char kPlacedProperty[] = "qvWindowPlaced";
// How many cascade steps are tried before a spot is taken anyway.
constexpr int kCascadeTries = 32;
// Spots this close count as the same.
constexpr int kSameSpot = 4;

bool spotTaken(QPoint spot, const std::vector<QPoint>& taken) {
    return std::any_of(taken.begin(), taken.end(), [spot](QPoint other) {
        return std::abs(other.x() - spot.x()) <= kSameSpot &&
               std::abs(other.y() - spot.y()) <= kSameSpot;
    });
}

// The edges that the window manager draws around a shown window; none for one never shown.
QMargins frameMargins(const QWidget& window) {
    const QRect inner = window.geometry();
    const QRect outer = window.frameGeometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

bool isPlacedWindow(const QWidget& widget) {
    if (!widget.isWindow()) {
        return false;
    }
    switch (widget.windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet:
        return true;
    default:
        return false;
    }
}

} // namespace

QRect keepOnScreen(const QRect& frame, const QRect& available) {
    if (!available.isValid()) {
        return frame;
    }
    QRect kept(frame.topLeft(), frame.size().boundedTo(available.size()));
    kept.moveLeft(std::clamp(kept.left(), available.left(), available.right() - kept.width() + 1));
    kept.moveTop(std::clamp(kept.top(), available.top(), available.bottom() - kept.height() + 1));
    return kept;
}

QRect placeNewWindow(QSize frame, const QRect& anchor, const QRect& available,
                     const std::vector<QPoint>& taken) {
    QRect placed(QPoint(), available.isValid() ? frame.boundedTo(available.size()) : frame);
    const QRect over = anchor.isValid() ? anchor : available;
    placed.moveCenter(over.center());
    placed = keepOnScreen(placed, available);
    for (int step = 1; step <= kCascadeTries && spotTaken(placed.topLeft(), taken); ++step) {
        QRect next = placed.translated(WindowPlacer::kCascadeStep, WindowPlacer::kCascadeStep);
        if (available.isValid() && !available.contains(next)) {
            // Off the bottom or the right: the cascade starts again from the free area's corner.
            next.moveTopLeft(available.topLeft());
        }
        placed = keepOnScreen(next, available);
    }
    return placed;
}

WindowPlacer::WindowPlacer(Anchor anchor) : anchor_(std::move(anchor)) {
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->installEventFilter(this);
    }
}

WindowPlacer::~WindowPlacer() {
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->removeEventFilter(this);
    }
}

bool WindowPlacer::eventFilter(QObject* watched, QEvent* event) {
    // The show event comes before the window is mapped: a move now is where it appears.
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (isPlacedWindow(*widget) && !widget->property(kPlacedProperty).toBool()) {
            widget->setProperty(kPlacedProperty, true);
            place(*widget);
        }
    }
    return QObject::eventFilter(watched, event);
}

void WindowPlacer::place(QWidget& window) {
    QWidget* const anchor = anchor_ ? anchor_() : nullptr;
    if (&window == anchor && !window.testAttribute(Qt::WA_Moved)) {
        // The first window goes where the window manager puts it.
        return;
    }
    QWidget* over = window.parentWidget() != nullptr ? window.parentWidget()->window() : anchor;
    if (over == &window || (over != nullptr && !over->isVisible())) {
        over = (anchor != nullptr && anchor != &window && anchor->isVisible()) ? anchor : nullptr;
    }
    const QScreen* screen = over != nullptr ? over->screen() : window.screen();
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen == nullptr) {
        return;
    }
    const QRect available = screen->availableGeometry();
    // The new window has no frame yet: it will get one like the window it comes over.
    const QMargins margins = over != nullptr ? frameMargins(*over) : QMargins();
    const QSize frameSize = window.size().grownBy(margins);

    QRect frame;
    if (window.testAttribute(Qt::WA_Moved)) {
        frame = keepOnScreen(QRect(window.pos(), frameSize), available);
    } else {
        std::vector<QPoint> taken;
        for (QWidget* other : QApplication::topLevelWidgets()) {
            if (other != &window && other->isVisible() && isPlacedWindow(*other)) {
                taken.push_back(other->frameGeometry().topLeft());
            }
        }
        frame = placeNewWindow(frameSize, over != nullptr ? over->frameGeometry() : QRect(),
                               available, taken);
    }
    if (frame.size() != frameSize) {
        window.resize(frame.size().shrunkBy(margins).expandedTo(window.minimumSize()));
    }
    if (frame.topLeft() != window.pos() || !window.testAttribute(Qt::WA_Moved)) {
        window.move(frame.topLeft());
    }
}

} // namespace platform::appkit

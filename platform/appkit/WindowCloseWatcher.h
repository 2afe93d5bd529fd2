#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace platform::appkit {

// Tells of every top-level window of the application that closes: a close that was accepted
// and left the window hidden (or deleted it). A window only hidden, or one whose close was
// refused, is not reported. The report comes on the next turn of the main loop, after the
// window's own close handling, so that the receiver may drop the window's controller.
class WindowCloseWatcher final : public QObject {
public:
    // The argument is the closing window's identity; it may already be deleted.
    using Callback = std::function<void(const void* window)>;

    explicit WindowCloseWatcher(Callback callback);
    ~WindowCloseWatcher() override;
    WindowCloseWatcher(const WindowCloseWatcher&) = delete;
    WindowCloseWatcher& operator=(const WindowCloseWatcher&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void check(QPointer<QWidget> window, const void* identity);

    Callback callback_;
};

} // namespace platform::appkit

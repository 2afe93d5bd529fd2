#include "ui/quorvane/chat/WindowManager.h"

#include <QWidget>

namespace chat {

namespace {

// The request goes to the window system as it stands; whether it is honoured is its choice.
class DesktopWindowManager final : public WindowManager {
public:
    void showMinimised(QWidget& window) override {
        window.setWindowOpacity(0.0);
        window.showMinimized();
        window.setWindowOpacity(1.0);
    }
};

WindowManager* gShared = nullptr;

} // namespace

WindowManager& WindowManager::shared() {
    static DesktopWindowManager desktop;
    return gShared != nullptr ? *gShared : desktop;
}

void WindowManager::setShared(WindowManager* manager) {
    gShared = manager;
}

} // namespace chat

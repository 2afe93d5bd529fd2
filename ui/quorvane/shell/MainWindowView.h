#pragma once

#include "ui/quorvane/shell/MainWindowLayout.h"

#include <QSizeF>
#include <QString>

namespace shell {

class MainWindowPage;
class StatusBarView;

// What the main window's controller asks of its window.
class MainWindowView {
public:
    virtual ~MainWindowView() = default;

    // The content area and the status bar in it.
    [[nodiscard]] virtual QSizeF contentSize() const = 0;
    virtual StatusBarView& statusBarView() = 0;
    [[nodiscard]] virtual double statusBarHeight() const = 0;

    // Puts the page's view in the content area at the rectangle.
    virtual void addPage(int index, MainWindowPage& page, const QRectF& frame) = 0;
    virtual void setPageHidden(int index, bool hidden) = 0;

    [[nodiscard]] virtual int segmentCount() const = 0;
    virtual void selectSegment(int index) = 0;

    virtual void setStateButtonTitle(const QString& title) = 0;
    // Pops the presence menu of the user's account up below the state button.
    virtual void popUpPresenceMenu() = 0;

    [[nodiscard]] virtual QSizeF notificationButtonSize() const = 0;
    virtual void setNotificationButtonHidden(bool hidden) = 0;
    virtual void setNotificationButtonEnabled(bool enabled) = 0;
    // Moves the notification button and the pages to the layout in one animation.
    virtual void animateLayout(const MainWindowLayout& layout, int durationMs) = 0;

protected:
    MainWindowView() = default;
    MainWindowView(const MainWindowView&) = default;
    MainWindowView& operator=(const MainWindowView&) = default;
};

} // namespace shell

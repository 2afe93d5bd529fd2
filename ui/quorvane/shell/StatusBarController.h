#pragma once

#include "ui/quorvane/shell/ServerReachability.h"
#include "ui/quorvane/shell/StatusBarContent.h"

#include "core/api/ScopedSubscription.h"

namespace shell {

// What the status bar's controller asks of its view. Texts are shown as plain text.
class StatusBarView {
public:
    virtual ~StatusBarView() = default;
    virtual void show(const StatusBarContent& content) = 0;

protected:
    StatusBarView() = default;
    StatusBarView(const StatusBarView&) = default;
    StatusBarView& operator=(const StatusBarView&) = default;
};

// The status bar along the main window's bottom edge. It follows the connection state, the
// throttling, the unread count, the packet progress and the user's own account, and shows
// StatusBarContent for them.
class StatusBarController final {
public:
    // Subscribes, then updates once.
    explicit StatusBarController(StatusBarView& view);
    StatusBarController(const StatusBarController&) = delete;
    StatusBarController& operator=(const StatusBarController&) = delete;

    void update();

    [[nodiscard]] const StatusBarContent& content() const { return content_; }

    // The inputs as the core has them now.
    [[nodiscard]] static StatusBarInputs readInputs();

private:
    StatusBarView& view_;
    StatusBarContent content_;
    ServerReachability reachability_;
    api::ScopedSubscription connectionState_;
    api::ScopedSubscription throttleState_;
    api::ScopedSubscription unreadMessages_;
    api::ScopedSubscription unwrittenMessages_;
    api::ScopedSubscription historySync_;
    api::ScopedSubscription serviceChanged_;
    api::ScopedSubscription connectionProgress_;
};

} // namespace shell

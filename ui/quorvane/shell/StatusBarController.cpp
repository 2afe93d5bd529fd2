/*
 * Keeps the status bar in step with the core. Each subscription leads to the same update(), which
 * reads the inputs afresh, computes the content, stores it and hands it to the view. The handlers
 * pass no values along, so it does not matter which change woke them.
 */
#include "ui/quorvane/shell/StatusBarController.h"

#include "core/api/ApiServices.h"
#include "core/api/ApiVariables.h"

namespace shell {

namespace {

// A null field becomes an empty string, which is what the isEmpty() checks in
// StatusBarContent::compute() test for.
QString text(const char* value) {
    return QString::fromUtf8(value == nullptr ? "" : value);
}

} // namespace

StatusBarController::StatusBarController(StatusBarView& view) : view_(view) {
    connectionState_ = api::ScopedSubscription::Variable("connection.state", [this] { update(); });
    // Only a reason to look again; the status bar does not show the throttling.
    throttleState_ =
        api::ScopedSubscription::Variable("Connection/Throttling/Duration", [this] { update(); });
    unreadMessages_ = api::ScopedSubscription::Variable("messages.unread", [this] { update(); });
    unwrittenMessages_ =
        api::ScopedSubscription::Variable("messages.unwritten", [this] { update(); });
    historySync_ = api::ScopedSubscription::Variable("messages.sync.state", [this] { update(); });
    ServiceHandle* const mine = api::VX_GetMyService();
    serviceChanged_ = api::ScopedSubscription::Service(mine, [this] { update(); });
    api::VX_ReleaseService(mine);
    // The packet's total has no subscription of its own; it is read again together with the bytes
    // done on each update.
    connectionProgress_ =
        api::ScopedSubscription::Variable("Connection/PacketProgress/Done", [this] { update(); });
    update();
}

StatusBarInputs StatusBarController::readInputs() {
    StatusBarInputs inputs;
    inputs.connectionState = api::VX_GetVariableInt("connection.state");
    inputs.unreadMessages = static_cast<std::int32_t>(api::VX_GetVariableInt64("messages.unread"));
    inputs.unwrittenMessages = api::VX_GetVariableInt64("messages.unwritten");
    inputs.historySync = api::VX_GetVariableInt("messages.sync.state");
    inputs.progressTotal = api::VX_GetVariableInt("Connection/PacketProgress/Total");
    inputs.progressDone = api::VX_GetVariableInt("Connection/PacketProgress/Done");
    ServiceHandle* const mine = api::VX_GetMyService();
    VX_SERVICEDATA record{};
    api::VX_GetServiceInfo(mine, &record);
    // The strings are converted to QString before the handle is released, so the inputs hold no
    // pointers into the record.
    inputs.nickname = text(record.szNickName);
    inputs.userName = text(record.szUserName);
    inputs.statusMessage = text(record.szStatusMessage);
    inputs.onlineStatus = record.nOnlineStatus;
    api::VX_ReleaseService(mine);
    return inputs;
}

void StatusBarController::update() {
    StatusBarInputs inputs = readInputs();
    // The current state must be observed before unreachable() is asked, or the answer would lag
    // one update behind. readInputs() is static and cannot see reachability_, so serverUnreachable
    // is filled in here.
    reachability_.observe(inputs.connectionState);
    ServiceHandle* const mine = api::VX_GetMyService();
    VX_SERVICEDATA record{};
    api::VX_GetServiceInfo(mine, &record);
    api::VX_ReleaseService(mine);
    inputs.serverUnreachable = reachability_.unreachable() && record.nDesiredOnlineStatus != 0;
    content_ = StatusBarContent::compute(inputs);
    view_.show(content_);
}

} // namespace shell

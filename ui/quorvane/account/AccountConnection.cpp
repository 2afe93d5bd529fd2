/*
 * Reads the connection state afresh on each call, so callers should ask again before sending.
 */
#include "ui/quorvane/account/AccountConnection.h"

#include "core/api/ApiVariables.h"
#include "ui/common/ConnectionState.h"

namespace account {

bool serverTakesAccountChanges() {
    return ui::isConnectedState(api::VX_GetVariableInt("connection.state"));
}

} // namespace account

#include "ui/quorvane/account/AccountConnection.h"

#include "core/api/ApiVariables.h"

namespace account {

bool serverTakesAccountChanges() {
    switch (api::VX_GetVariableInt("connection.state")) {
    case 50:
    case 60:
    case 70:
    case 100:
        return true;
    default:
        return false;
    }
}

} // namespace account

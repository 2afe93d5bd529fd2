#include "core/quorvane/SqlTransaction.h"

#include "core/quorvane/SqlConnection.h"

#include <sqlite3.h>

namespace sql {

Transaction::Transaction(Connection& connection) : connection_(connection) {
    active_ = connection_.Execute("BEGIN") == SQLITE_OK;
}

Transaction::~Transaction() {
    if (active_) {
        connection_.Execute("ROLLBACK");
    }
}

int Transaction::Commit() {
    if (!active_) {
        return SQLITE_OK;
    }
    const int result = connection_.Execute("COMMIT");
    if (result == SQLITE_OK) {
        active_ = false;
    }
    return result;
}

} // namespace sql

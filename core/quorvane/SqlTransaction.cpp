#include "core/quorvane/SqlTransaction.h"

#include "core/quorvane/SqlConnection.h"

#include <sqlite3.h>

namespace sql {

Transaction::Transaction(Connection& connection) : connection_(connection) {
    // Inside a transaction under way (a batch) the statements simply join it.
    active_ = !connection_.InTransaction() && connection_.Begin() == SQLITE_OK;
}

Transaction::~Transaction() {
    if (active_) {
        connection_.Rollback();
    }
}

int Transaction::Commit() {
    if (!active_) {
        return SQLITE_OK;
    }
    const int result = connection_.Commit();
    if (result == SQLITE_OK) {
        active_ = false;
    }
    return result;
}

} // namespace sql

/*
 * Owns one SQLite handle and the order in which it is opened, used and closed. Open first closes
 * what was open, and Close finalizes the statements in statements_ before the handle goes. Begin,
 * Commit and Rollback share RunControl, which prepares each statement on first use and keeps it
 * for the next. Without an open handle the calls answer with a misuse code or an empty value
 * instead of reaching SQLite.
 */
#include "core/quorvane/SqlConnection.h"

#include <sqlite3.h>

#include <climits>

namespace sql {

Connection::~Connection() {
    Close();
}

int Connection::Open(const std::string& path, const char* vfs) {
    Close();
    sqlite3* db = nullptr;
    // One thread uses a connection (see the class), so SQLite need not lock the connection on
    // every call: without its mutex each bind, step and reset costs a lock and unlock less.
    const int result = sqlite3_open_v2(
        path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, vfs);
    if (result != SQLITE_OK) {
        // Copied before the close below, which frees the handle's own message text.
        openError_ = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(result);
        // A failed open may still hand back a handle that has to be closed.
        sqlite3_close(db);
        return result;
    }
    db_ = db;
    // Rises at each successful open and each close of an open handle, so a number noted earlier no
    // longer matches.
    ++generation_;
    openError_.clear();
    return SQLITE_OK;
}

void Connection::Close() {
    // Statements first: a connection with live statements would refuse to close and keep
    // the file open behind the caller's back.
    while (!statements_.empty()) {
        Statement* const statement = *statements_.begin();
        // Taken out before Finalize, so the set shrinks each round whatever Finalize does.
        statements_.erase(statements_.begin());
        statement->Finalize(false);
    }
    if (db_ != nullptr) {
        sqlite3_close(db_);
        db_ = nullptr;
        ++generation_;
        // Set only when a handle was open, so the message of a failed open survives a later Close.
        openError_ = "closed";
    }
}

bool Connection::IsReadOnly() const {
    // SQLite may open a write-protected file read-only despite the read-write flag, so a
    // successful Open does not tell this.
    return db_ != nullptr && sqlite3_db_readonly(db_, "main") == 1;
}

int Connection::Execute(const char* statements) {
    if (db_ == nullptr) {
        return SQLITE_MISUSE;
    }
    // Stops at the first statement that fails; those before it have already run.
    return sqlite3_exec(db_, statements, nullptr, nullptr, nullptr);
}

Statement Connection::Prepare(std::string_view text) {
    if (db_ == nullptr || text.size() > static_cast<std::size_t>(INT_MAX)) {
        return {};
    }
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, text.data(), static_cast<int>(text.size()), &stmt, nullptr) !=
        SQLITE_OK) {
        sqlite3_finalize(stmt);
        return {};
    }
    return Statement(this, stmt);
}

int Connection::RunControl(Statement& statement, const char* text) {
    if (db_ == nullptr) {
        return SQLITE_MISUSE;
    }
    if (!statement.IsPrepared()) {
        statement = Prepare(text);
        if (!statement.IsPrepared()) {
            return sqlite3_errcode(db_);
        }
    }
    const int result = statement.Step();
    // Reset makes the statement ready to run again; the step's result is taken first, as it is the
    // one to report.
    statement.Reset();
    return result == SQLITE_DONE ? SQLITE_OK : result;
}

int Connection::Begin() {
    return RunControl(begin_, "BEGIN");
}

int Connection::Commit() {
    return RunControl(commit_, "COMMIT");
}

int Connection::Rollback() {
    return RunControl(rollback_, "ROLLBACK");
}

bool Connection::InTransaction() const {
    // Asked of SQLite rather than tracked here, because some errors, such as a full disk, can roll
    // a transaction back on their own.
    return db_ != nullptr && sqlite3_get_autocommit(db_) == 0;
}

int Connection::Changes() const {
    return db_ != nullptr ? sqlite3_changes(db_) : 0;
}

std::int64_t Connection::TotalChanges() const {
    return db_ != nullptr ? sqlite3_total_changes64(db_) : 0;
}

sqlite3_file* Connection::LogFile() const {
    if (db_ == nullptr) {
        return nullptr;
    }
    sqlite3_file* log = nullptr;
    if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) != SQLITE_OK ||
        log == nullptr || log->pMethods == nullptr) {
        return nullptr;
    }
    // The file belongs to SQLite and must not be used after the connection closes.
    return log;
}

int Connection::SyncLog() {
    if (db_ == nullptr) {
        return SQLITE_MISUSE;
    }
    sqlite3_file* log = nullptr;
    const int found = sqlite3_file_control(db_, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log);
    if (found != SQLITE_OK) {
        return found;
    }
    // No log file is open, so there is nothing to sync, and that counts as success.
    if (log == nullptr || log->pMethods == nullptr) {
        return SQLITE_OK;
    }
    // Goes through the file's own methods, and so through the VFS the connection was opened with.
    return log->pMethods->xSync(log, SQLITE_SYNC_NORMAL | SQLITE_SYNC_DATAONLY);
}

std::string Connection::ErrorMessage() const {
    // SQLite's text describes the latest call on the handle, so it must be read before the next
    // one.
    return db_ != nullptr ? sqlite3_errmsg(db_) : openError_;
}

} // namespace sql

#pragma once

#include "core/quorvane/SqlStatement.h"

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_file;

namespace sql {

// One SQLite connection. Statements prepared on it register here, so that closing the
// connection finalises every one of them first: a statement can never outlive its
// connection, keep the old file open, or write into a file that has been replaced. Main
// thread only; not copyable or movable because statements point back to it.
class Connection final {
public:
    Connection() = default;
    // Closes the connection (finalising its statements).
    ~Connection();

    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens (creating it when missing) the database file for reading and writing; closes
    // whatever was open first. Returns SQLite's result code; on failure the connection stays
    // closed and ErrorMessage() tells why. `vfs`: the registered VFS to reach the file through;
    // null for the default.
    int Open(const std::string& path, const char* vfs = nullptr);

    // The handle, for what the class does not wrap (hooks, checkpoints); null while closed.
    [[nodiscard]] sqlite3* Handle() const { return db_; }

    // Finalises every statement prepared here, then closes. Closing a closed connection does
    // nothing. Every close or open starts a new generation.
    void Close();

    [[nodiscard]] bool IsOpen() const { return db_ != nullptr; }
    // True when the file could be opened for reading only.
    [[nodiscard]] bool IsReadOnly() const;

    // Changes with every Open and Close, so that holders of prepared statements can tell that
    // the file behind them has changed.
    [[nodiscard]] std::uint64_t Generation() const { return generation_; }

    // Runs statements without parameters (schema statements, transaction control). Returns
    // SQLite's result code; SQLITE_MISUSE when the connection is closed.
    int Execute(const char* statements);

    // Prepares one statement. The result is not prepared (IsPrepared() false) when the text
    // does not compile or the connection is closed; ErrorMessage() then tells why.
    [[nodiscard]] Statement Prepare(std::string_view text);

    // Transaction control through statements prepared once per opened file. Each returns
    // SQLite's result code; SQLITE_MISUSE when the connection is closed.
    int Begin();
    int Commit();
    int Rollback();
    // Whether a transaction is under way.
    [[nodiscard]] bool InTransaction() const;

    // Rows changed by the last completed INSERT, UPDATE or DELETE.
    [[nodiscard]] int Changes() const;
    // Rows changed since the connection opened, by every statement (undone ones included).
    [[nodiscard]] std::int64_t TotalChanges() const;

    // Brings what was committed to the write-ahead log onto the disk: one data sync of the
    // log file, through the file's own VFS. Nothing to do (SQLITE_OK) without an open log: a
    // file in rollback mode syncs at each commit. SQLITE_MISUSE when the connection is closed.
    int SyncLog();

    // The open write-ahead log's file, through its VFS; null without one (rollback mode, or
    // before the file was first read). Valid until the connection closes; another thread may
    // sync it (HistorySync), and nothing else.
    [[nodiscard]] sqlite3_file* LogFile() const;

    // The result code of the last step of a statement that failed (SQLITE_OK: none yet); what
    // rolled back after it does not change it.
    [[nodiscard]] int LastFailure() const { return lastFailure_; }

    // The connection's latest error, or the reason why it is closed.
    [[nodiscard]] std::string ErrorMessage() const;

private:
    friend class Statement;
    void Register(Statement* statement) { statements_.insert(statement); }
    void Unregister(Statement* statement) { statements_.erase(statement); }
    // Runs one of the transaction statements, preparing it on first use.
    int RunControl(Statement& statement, const char* text);

    sqlite3* db_ = nullptr;
    std::uint64_t generation_ = 0;
    // Why the last open failed, while closed.
    std::string openError_ = "not open";
    std::set<Statement*> statements_;
    int lastFailure_ = 0;
    // Finalised with the others when the connection closes, prepared again when next used.
    Statement begin_;
    Statement commit_;
    Statement rollback_;
};

} // namespace sql

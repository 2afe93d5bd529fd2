/*
 * Ties each sqlite3_stmt to one owning object and keeps the connection's set of statements
 * pointing at wherever that owner now lives. Callers bind, step, then rewind or reset before
 * binding again, because SQLite refuses to bind while a statement is mid-run. Without a handle, a
 * call answers SQLITE_MISUSE or does nothing.
 */
#include "core/quorvane/SqlStatement.h"

#include "core/quorvane/SqlConnection.h"

#include <sqlite3.h>

#include <utility>

namespace sql {

namespace {

// SQLite treats a null pointer as SQL NULL; an empty value needs a real address.
constexpr char kEmpty[1] = {};

} // namespace

Statement::Statement(Connection* connection, sqlite3_stmt* stmt)
    : connection_(connection), stmt_(stmt) {
    // Text that did not compile is not registered, yet connection_ stays set, so a Step() on it
    // still records SQLITE_MISUSE in lastFailure_.
    if (connection_ != nullptr && stmt_ != nullptr) {
        connection_->Register(this);
    }
}

Statement::~Statement() {
    Finalize(true);
}

Statement::Statement(Statement&& other) noexcept
    : connection_(std::exchange(other.connection_, nullptr)),
      stmt_(std::exchange(other.stmt_, nullptr)) {
    // The set holds addresses, so the entry must move too; otherwise the connection would be left
    // pointing at the emptied source.
    if (connection_ != nullptr) {
        connection_->Unregister(&other);
        connection_->Register(this);
    }
}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        Finalize(true);
        connection_ = std::exchange(other.connection_, nullptr);
        stmt_ = std::exchange(other.stmt_, nullptr);
        if (connection_ != nullptr) {
            connection_->Unregister(&other);
            connection_->Register(this);
        }
    }
    return *this;
}

// Passing false leaves the set alone, as erasing an entry would invalidate an iterator standing on
// it. Both pointers end up null, so a repeated call does nothing.
void Statement::Finalize(bool unregister) {
    if (stmt_ != nullptr) {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
    }
    if (unregister && connection_ != nullptr) {
        connection_->Unregister(this);
    }
    connection_ = nullptr;
}

int Statement::BindNull(int index) {
    return stmt_ != nullptr ? sqlite3_bind_null(stmt_, index) : SQLITE_MISUSE;
}

int Statement::BindInt64(int index, std::int64_t value) {
    return stmt_ != nullptr ? sqlite3_bind_int64(stmt_, index, value) : SQLITE_MISUSE;
}

int Statement::BindText(int index, std::string_view text) {
    if (stmt_ == nullptr) {
        return SQLITE_MISUSE;
    }
    const char* const data = text.empty() ? kEmpty : text.data();
    return sqlite3_bind_text64(stmt_, index, data, text.size(), SQLITE_STATIC, SQLITE_UTF8);
}

int Statement::BindBlob(int index, std::span<const std::uint8_t> bytes) {
    if (stmt_ == nullptr) {
        return SQLITE_MISUSE;
    }
    const void* const data = bytes.empty() ? static_cast<const void*>(kEmpty) : bytes.data();
    return sqlite3_bind_blob64(stmt_, index, data, bytes.size(), SQLITE_STATIC);
}

int Statement::Step() {
    const int result = stmt_ != nullptr ? sqlite3_step(stmt_) : SQLITE_MISUSE;
    // A later successful step does not clear the recorded failure.
    if (result != SQLITE_ROW && result != SQLITE_DONE && connection_ != nullptr) {
        connection_->lastFailure_ = result;
    }
    return result;
}

void Statement::Reset() {
    if (stmt_ != nullptr) {
        // The result is ignored: sqlite3_reset only repeats the error of the last step, which
        // Step() has already recorded.
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
}

void Statement::Rewind() {
    if (stmt_ != nullptr) {
        sqlite3_reset(stmt_);
    }
}

} // namespace sql

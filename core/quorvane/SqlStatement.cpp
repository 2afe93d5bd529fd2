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
    return stmt_ != nullptr ? sqlite3_step(stmt_) : SQLITE_MISUSE;
}

void Statement::Reset() {
    if (stmt_ != nullptr) {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
}

void Statement::Rewind() {
    if (stmt_ != nullptr) {
        sqlite3_reset(stmt_);
    }
}

bool Statement::IsNull(int column) const {
    return stmt_ == nullptr || sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

std::int64_t Statement::ColumnInt64(int column) const {
    return stmt_ != nullptr ? sqlite3_column_int64(stmt_, column) : 0;
}

std::size_t Statement::ColumnTextLength(int column) const {
    if (stmt_ == nullptr) {
        return 0;
    }
    const int length = sqlite3_column_bytes(stmt_, column);
    return length > 0 ? static_cast<std::size_t>(length) : 0;
}

std::string_view Statement::ColumnText(int column) const {
    if (stmt_ == nullptr) {
        return {};
    }
    const unsigned char* const text = sqlite3_column_text(stmt_, column);
    const int length = sqlite3_column_bytes(stmt_, column);
    if (text == nullptr || length <= 0) {
        return {};
    }
    return {reinterpret_cast<const char*>(text), static_cast<std::size_t>(length)};
}

std::span<const std::uint8_t> Statement::ColumnBlob(int column) const {
    if (stmt_ == nullptr) {
        return {};
    }
    const void* const bytes = sqlite3_column_blob(stmt_, column);
    const int length = sqlite3_column_bytes(stmt_, column);
    if (bytes == nullptr || length <= 0) {
        return {};
    }
    return {static_cast<const std::uint8_t*>(bytes), static_cast<std::size_t>(length)};
}

} // namespace sql

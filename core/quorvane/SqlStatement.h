#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace sql {

class Connection;

// A prepared statement that finalises itself: when it is destroyed, or before its connection
// closes, whichever comes first. Values travel only as bound parameters (numbered from 1).
// Texts and blobs are bound without copying: they must stay valid until the next Step() has
// run and Reset() has cleared them.
class Statement final {
public:
    // Not prepared.
    Statement() = default;
    ~Statement();

    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // False when the text did not compile, or once the connection has closed.
    [[nodiscard]] bool IsPrepared() const { return stmt_ != nullptr; }

    // Each returns SQLite's result code (SQLITE_MISUSE when not prepared).
    int BindNull(int index);
    int BindInt64(int index, std::int64_t value);
    // Bound as text, also when empty (never as NULL).
    int BindText(int index, std::string_view text);
    // Bound as a blob, also when empty (never as NULL).
    int BindBlob(int index, std::span<const std::uint8_t> bytes);

    // SQLITE_ROW, SQLITE_DONE or an error code; SQLITE_MISUSE when not prepared.
    int Step();

    // Rewinds the statement and clears its bindings, so that no pointer bound without copying
    // stays behind.
    void Reset();
    // Rewinds the statement and keeps its bindings, for a statement that has every parameter
    // bound again before each step (clearing them first would be work thrown away). A pointer
    // bound without copying stays behind but is never read again.
    void Rewind();

    // Columns of the current row, numbered from 0. Inline: a page of history reads a few
    // of them for every row.
    [[nodiscard]] bool IsNull(int column) const {
        return stmt_ == nullptr || sqlite3_column_type(stmt_, column) == SQLITE_NULL;
    }
    [[nodiscard]] std::int64_t ColumnInt64(int column) const {
        return stmt_ != nullptr ? sqlite3_column_int64(stmt_, column) : 0;
    }
    // The length of the value as text (SQLite converts numbers), without fetching it; 0 for
    // NULL.
    [[nodiscard]] std::size_t ColumnTextLength(int column) const {
        if (stmt_ == nullptr) {
            return 0;
        }
        const int length = sqlite3_column_bytes(stmt_, column);
        return length > 0 ? static_cast<std::size_t>(length) : 0;
    }
    // The value as text (SQLite converts numbers); empty for NULL.
    [[nodiscard]] std::string_view ColumnText(int column) const {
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
    // Valid until the next Step, Reset or destruction.
    [[nodiscard]] std::span<const std::uint8_t> ColumnBlob(int column) const {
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

private:
    friend class Connection;
    Statement(Connection* connection, sqlite3_stmt* stmt);

    // Finalises and leaves the connection's list (unless the connection is clearing it).
    void Finalize(bool unregister);

    Connection* connection_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
};

} // namespace sql

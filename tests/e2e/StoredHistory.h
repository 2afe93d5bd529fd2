#pragma once

// What the end-to-end history tests read back from the client's history file.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace connectiontest {

// The index at the start of every payload stored in the conversation tables of the file, in
// the order of the rows; read through the named VFS (the default one when null).
inline std::vector<long> storedIndices(const std::string& path, const char* vfs = nullptr) {
    std::vector<long> indices;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, vfs) != SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << path << ": " << sqlite3_errmsg(db);
        sqlite3_close(db);
        return indices;
    }
    std::vector<std::string> tables;
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT IN "
                       "('conversations', 'history')",
                       -1, &statement, nullptr);
    while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
        tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    }
    sqlite3_finalize(statement);
    for (const std::string& table : tables) {
        const std::string sql = "SELECT data FROM `" + table + "` ORDER BY rowid";
        sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
        while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
            const auto* data = static_cast<const char*>(sqlite3_column_blob(statement, 0));
            const std::string payload(data != nullptr ? data : "",
                                      static_cast<std::size_t>(sqlite3_column_bytes(statement, 0)));
            indices.push_back(std::strtol(payload.c_str(), nullptr, 10));
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return indices;
}

// What "PRAGMA integrity_check" says of the file, read through the named VFS.
inline std::string integrity(const std::string& path, const char* vfs = nullptr) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, vfs) != SQLITE_OK) {
        sqlite3_close(db);
        return "cannot open";
    }
    std::string said;
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr);
    while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
        said += reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return said;
}

// The reply of a server command, checked to start with "OK": what follows it.
inline std::string ok(const std::string& reply) {
    EXPECT_EQ(reply.substr(0, 2), "OK") << reply;
    return reply.size() > 3 ? reply.substr(3) : std::string();
}

} // namespace connectiontest

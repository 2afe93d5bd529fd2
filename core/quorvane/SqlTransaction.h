#pragma once

namespace sql {

class Connection;

// Opens a transaction for a scope: Commit() ends it; leaving the scope without committing
// rolls it back. When BEGIN fails (a closed connection, or a transaction already under way)
// the guard does nothing and IsActive() is false; the statements then run on their own.
class Transaction final {
public:
    explicit Transaction(Connection& connection);
    ~Transaction();

    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    [[nodiscard]] bool IsActive() const { return active_; }

    // Returns SQLite's result code of COMMIT; SQLITE_OK when nothing was begun. A failed
    // commit is rolled back.
    int Commit();

private:
    Connection& connection_;
    bool active_ = false;
};

} // namespace sql

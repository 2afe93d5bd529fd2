/*
 * Exercises the SQLite wrapper on a real database file in a temporary folder, mainly where
 * lifetimes meet: statements against their connection, bound text against the statement, and a
 * transaction against its scope. A connection has to be opened before it prepares or executes
 * anything; once it closes, its statements turn unprepared and answer SQLITE_MISUSE instead of
 * reaching SQLite. Whether the file was really let go is checked from outside, through the
 * process's open descriptors.
 */
#include "core/quorvane/SqlConnection.h"
#include "core/quorvane/SqlStatement.h"
#include "core/quorvane/SqlTransaction.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// How many of this process's file descriptors are open on the file.
int openDescriptors(const fs::path& file) {
    int count = 0;
    std::error_code error;
    // If the folder cannot be listed the iterator starts at its end and the count is 0, so a test
    // expecting 0 should first have seen 1 while the file was open.
    for (const fs::directory_entry& fd : fs::directory_iterator("/proc/self/fd", error)) {
        // A descriptor may be gone by the time its link is read; such an entry is skipped and does
        // not end the count.
        std::error_code readError;
        const fs::path target = fs::read_symlink(fd.path(), readError);
        // The link holds the path as the kernel resolved it, so a path that runs through a
        // symbolic link would not match. SQLite's journal has another name and is not counted.
        if (!readError && target == file) {
            ++count;
        }
    }
    return count;
}

class SqlTest : public ::testing::Test {
protected:
    [[nodiscard]] std::int64_t count(sql::Connection& db, const char* query) {
        // Result columns count from 0, while bound parameters count from 1.
        sql::Statement statement = db.Prepare(query);
        EXPECT_EQ(statement.Step(), SQLITE_ROW) << db.ErrorMessage();
        return statement.ColumnInt64(0);
    }

    // Must stay declared before path_, whose initialiser reads it.
    qvtest::TempFolder folder_{"qv-sql"};
    fs::path path_ = fs::path(folder_.path()) / "test.db3";
};

TEST_F(SqlTest, ClosingFinalisesEveryStatementAndReleasesTheFile) {
    sql::Connection db;
    ASSERT_EQ(db.Open(path_), SQLITE_OK);
    ASSERT_EQ(db.Execute("CREATE TABLE t (a)"), SQLITE_OK);
    sql::Statement insert = db.Prepare("INSERT INTO t (a) VALUES (?)");
    std::vector<sql::Statement> moved;
    // push_back moves the statement out of the temporary, so Close has to reach it where it lives
    // now, not where Prepare made it.
    moved.push_back(db.Prepare("SELECT a FROM t"));
    ASSERT_TRUE(insert.IsPrepared());
    ASSERT_TRUE(moved.back().IsPrepared());
    EXPECT_EQ(openDescriptors(path_), 1);
    const std::uint64_t generation = db.Generation();

    db.Close();

    // A live statement would have kept the connection, and the file, open.
    EXPECT_EQ(openDescriptors(path_), 0);
    EXPECT_FALSE(insert.IsPrepared());
    EXPECT_FALSE(moved.back().IsPrepared());
    EXPECT_EQ(insert.BindInt64(1, 5), SQLITE_MISUSE);
    EXPECT_EQ(insert.Step(), SQLITE_MISUSE);
    // The generation changes on closing, so a value remembered from before no longer matches.
    EXPECT_NE(db.Generation(), generation);
    EXPECT_FALSE(db.Prepare("SELECT 1").IsPrepared());
    EXPECT_EQ(db.Execute("SELECT 1"), SQLITE_MISUSE);
}

TEST_F(SqlTest, StatementsOutlivedByNothing) {
    // Statements destroyed after their connection, and a connection destroyed with live
    // statements: neither touches freed memory.
    sql::Statement late;
    {
        sql::Connection db;
        ASSERT_EQ(db.Open(path_), SQLITE_OK);
        // Assigned to a variable declared before the connection, the statement is destroyed after
        // it.
        late = db.Prepare("SELECT 1");
        ASSERT_TRUE(late.IsPrepared());
    }
    EXPECT_FALSE(late.IsPrepared());
    EXPECT_EQ(openDescriptors(path_), 0);
}

TEST_F(SqlTest, EmptyTextAndBlobAreValuesNotNull) {
    sql::Connection db;
    ASSERT_EQ(db.Open(path_), SQLITE_OK);
    ASSERT_EQ(db.Execute("CREATE TABLE t (a NOT NULL, b NOT NULL)"), SQLITE_OK);
    sql::Statement insert = db.Prepare("INSERT INTO t (a, b) VALUES (?, ?)");
    // An empty view has a null data pointer, which SQLite's own bind calls take as NULL. The NOT
    // NULL columns would then make the step fail.
    EXPECT_EQ(insert.BindText(1, std::string_view()), SQLITE_OK);
    EXPECT_EQ(insert.BindBlob(2, {}), SQLITE_OK);
    EXPECT_EQ(insert.Step(), SQLITE_DONE) << db.ErrorMessage();
    sql::Statement types = db.Prepare("SELECT typeof(a), typeof(b), length(a), length(b) FROM t");
    ASSERT_EQ(types.Step(), SQLITE_ROW);
    EXPECT_EQ(types.ColumnText(0), "text");
    EXPECT_EQ(types.ColumnText(1), "blob");
    EXPECT_EQ(types.ColumnInt64(2), 0);
    EXPECT_EQ(types.ColumnInt64(3), 0);
}

// The length without the text is the length of the text, also of a number SQLite turns into
// text; NULL and the empty text are both 0.
TEST_F(SqlTest, TextLengthIsTheLengthOfTheText) {
    sql::Connection db;
    ASSERT_EQ(db.Open(path_), SQLITE_OK);
    // The last two values contain a zero byte: a length that stopped there would give 0 instead of
    // 2 for the blob and 1 instead of 3 for the joined text.
    sql::Statement values =
        db.Prepare("SELECT NULL, '', 'abc', 12345, x'00ff', 'a' || char(0) || 'b'");
    ASSERT_EQ(values.Step(), SQLITE_ROW);
    for (int column = 0; column < 6; ++column) {
        EXPECT_EQ(values.ColumnTextLength(column), values.ColumnText(column).size()) << column;
    }
    EXPECT_EQ(values.ColumnTextLength(0), 0U);
    EXPECT_EQ(values.ColumnTextLength(3), 5U);
    EXPECT_EQ(values.ColumnTextLength(5), 3U);
}

TEST_F(SqlTest, ResetClearsBindings) {
    sql::Connection db;
    ASSERT_EQ(db.Open(path_), SQLITE_OK);
    ASSERT_EQ(db.Execute("CREATE TABLE t (a)"), SQLITE_OK);
    sql::Statement insert = db.Prepare("INSERT INTO t (a) VALUES (?)");
    {
        const std::string text = "gone after the step";
        insert.BindText(1, text);
        ASSERT_EQ(insert.Step(), SQLITE_DONE);
        // SQLite's own reset keeps the bindings, so they have to be cleared as well, before the
        // string goes out of scope.
        insert.Reset();
    }
    // Nothing bound any more: a second step writes NULL, not the text that has gone.
    ASSERT_EQ(insert.Step(), SQLITE_DONE);
    // Exactly one: the first row holds the text, the second the NULL.
    EXPECT_EQ(count(db, "SELECT count(*) FROM t WHERE a IS NULL"), 1);
}

TEST_F(SqlTest, TransactionRollsBackUnlessCommitted) {
    sql::Connection db;
    ASSERT_EQ(db.Open(path_), SQLITE_OK);
    ASSERT_EQ(db.Execute("CREATE TABLE t (a)"), SQLITE_OK);
    {
        sql::Transaction transaction(db);
        EXPECT_TRUE(transaction.IsActive());
        // The scope ends without a commit, so the row has to be gone afterwards.
        db.Execute("INSERT INTO t (a) VALUES (1)");
    }
    EXPECT_EQ(count(db, "SELECT count(*) FROM t"), 0);
    {
        sql::Transaction transaction(db);
        db.Execute("INSERT INTO t (a) VALUES (1)");
        // A commit makes the transaction inactive, so the end of the scope no longer undoes the
        // row.
        EXPECT_EQ(transaction.Commit(), SQLITE_OK);
        EXPECT_FALSE(transaction.IsActive());
    }
    EXPECT_EQ(count(db, "SELECT count(*) FROM t"), 1);

    sql::Connection closed;
    // On a closed connection no transaction begins, yet Commit reports success; only IsActive
    // tells the difference.
    sql::Transaction nothing(closed);
    EXPECT_FALSE(nothing.IsActive());
    EXPECT_EQ(nothing.Commit(), SQLITE_OK);
}

TEST_F(SqlTest, FailuresAreReportedNotHidden) {
    sql::Connection db;
    ASSERT_EQ(db.Open(path_), SQLITE_OK);
    sql::Statement bad = db.Prepare("SELEKT 1");
    EXPECT_FALSE(bad.IsPrepared());
    EXPECT_NE(db.ErrorMessage().find("syntax error"), std::string::npos) << db.ErrorMessage();
    EXPECT_EQ(bad.Step(), SQLITE_MISUSE);

    // A folder cannot be opened as a database. The connection counts as not open afterwards but
    // still has to offer the reason.
    sql::Connection folder;
    EXPECT_NE(folder.Open(folder_.path()), SQLITE_OK);
    EXPECT_FALSE(folder.IsOpen());
    EXPECT_FALSE(folder.ErrorMessage().empty());
}

} // namespace

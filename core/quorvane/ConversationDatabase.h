#pragma once

#include "core/libcommon/Singleton.h"
#include "core/quorvane/SqlConnection.h"

#include <string>

// The file "conversations.db3" that keeps the history of every conversation, and the one
// connection to it. Made and opened on first use and kept for the life of the process.
//
// A file that cannot be opened or is not a database (corrupt, unreadable, a folder in its
// place) is logged as an error and left untouched: the connection stays closed, so every
// statement fails to prepare, nothing is stored and nothing is read, and the client keeps
// running. Only Reset (the user deleting all history) removes the file.
class ConversationDatabase final : public fwk::Singleton<ConversationDatabase> {
public:
    static constexpr const char* kFileName = "conversations.db3";

    // Closes the connection.
    ~ConversationDatabase() override;

    // The folder (with or without a closing "/") of the database made next; an empty text
    // restores the default. Tests point it at a temporary folder before the first Instance.
    static void SetFolder(std::string folder);
    // The application's folder in the user's data folder: "$XDG_DATA_HOME/quorvane/", or
    // "~/.local/share/quorvane/" when XDG_DATA_HOME is unset or not absolute.
    [[nodiscard]] static std::string DefaultFolder();

    // The folder, ending in "/", followed by kFileName.
    [[nodiscard]] const std::string& Path() const { return path_; }

    [[nodiscard]] sql::Connection& Connection() { return connection_; }
    [[nodiscard]] bool IsOpen() const { return connection_.IsOpen(); }

    // Opens the file (creating the folder, mode 0700, and the file when missing) and makes
    // the table `conversations`. Returns SQLite's result code; on failure the connection
    // stays closed and the reason is logged.
    int Open();

    // Finalises every statement prepared on the connection (writers prepare theirs again
    // when next used), closes, deletes the file, and opens a new empty one.
    void Reset();

    // Finalises every statement and closes the connection.
    void Close();

private:
    friend class fwk::Singleton<ConversationDatabase>;
    ConversationDatabase();

    std::string path_;
    sql::Connection connection_;
};

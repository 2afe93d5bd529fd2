#include "core/quorvane/ConversationDatabase.h"

#include "support/logging/VxLog.h"

#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

constexpr const char* kCreateConversations = "CREATE TABLE IF NOT EXISTS `conversations`\n"
                                             "(\n"
                                             "id Text PRIMARY KEY NOT NULL,\n"
                                             "unread_count Integer NOT NULL\n"
                                             ")";

constexpr std::string_view kApplicationFolder = "quorvane/";

std::string& folderOverride() {
    static std::string folder;
    return folder;
}

std::string withSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') {
        folder.push_back('/');
    }
    return folder;
}

std::string homeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        return home;
    }
    if (const passwd* user = ::getpwuid(::getuid()); user != nullptr && user->pw_dir != nullptr) {
        return user->pw_dir;
    }
    return ".";
}

// Makes every missing folder of the path, private to the user.
void makeFolders(const std::string& folder) {
    for (std::size_t at = 1; at <= folder.size(); ++at) {
        if (at == folder.size() || folder[at] == '/') {
            const std::string part = folder.substr(0, at);
            if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
                VX_LOG(logging::kLogError, "Cannot create the folder %s: %s", part.c_str(),
                       std::strerror(errno));
                return;
            }
        }
    }
}

} // namespace

void ConversationDatabase::SetFolder(std::string folder) {
    folderOverride() = std::move(folder);
}

std::string ConversationDatabase::DefaultFolder() {
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/') {
        return withSlash(data) + std::string(kApplicationFolder);
    }
    return withSlash(homeFolder()) + ".local/share/" + std::string(kApplicationFolder);
}

ConversationDatabase::ConversationDatabase() {
    const std::string& folder = folderOverride();
    path_ = (folder.empty() ? DefaultFolder() : withSlash(folder)) + kFileName;
    Open();
}

ConversationDatabase::~ConversationDatabase() {
    Close();
}

int ConversationDatabase::Open() {
    makeFolders(path_.substr(0, path_.rfind('/')));
    int result = connection_.Open(path_);
    if (result == SQLITE_OK) {
        // The first statement is the first read of the file: a file that is not a database
        // shows here.
        result = connection_.Execute(kCreateConversations);
        if (result != SQLITE_OK) {
            VX_LOG(logging::kLogError,
                   "The conversation history %s cannot be used (%s); conversations are not "
                   "stored or shown until the file is repaired or removed",
                   path_.c_str(), connection_.ErrorMessage().c_str());
            connection_.Close();
            return result;
        }
        if (connection_.IsReadOnly()) {
            VX_LOG(logging::kLogError,
                   "The conversation history %s can only be read; new messages are not stored",
                   path_.c_str());
        }
        return SQLITE_OK;
    }
    VX_LOG(logging::kLogError,
           "The conversation history %s cannot be opened (%s); conversations are not stored "
           "or shown",
           path_.c_str(), connection_.ErrorMessage().c_str());
    return result;
}

void ConversationDatabase::Reset() {
    Close();
    // A journal left behind must not be played back into the new file.
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
        const std::string file = path_ + suffix;
        if (::unlink(file.c_str()) != 0 && errno != ENOENT) {
            VX_LOG(logging::kLogError, "Cannot delete %s: %s", file.c_str(), std::strerror(errno));
        }
    }
    Open();
}

void ConversationDatabase::Close() {
    connection_.Close();
}

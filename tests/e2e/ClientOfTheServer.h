#pragma once

// A protocol client of the test chat server in a program of its own (the client benchmarks,
// the history tests' helper client): the session's files in one folder, and the settings
// that sign it in.

#include "core/api/ApiSettings.h"
#include "core/api/Data.h"
#include "core/api/Setting.h"
#include "core/connection/ServerList.h"
#include "core/libcommon/Md5.h"
#include "session/SessionOptions.h"

#include <string>

namespace connectiontest {

// The session's settings and history in `folder`, with no loggers and only `parts`.
inline session::SessionOptions clientInFolder(const std::string& folder, session::CoreParts parts) {
    session::SessionOptions options;
    options.settingsFile = folder + "/settings.ini";
    options.folderRoot = folder;
    options.historyFolder = folder;
    options.addLoggers = false;
    options.parts = parts;
    return options;
}

// The client's settings: the server on loopback at `port`, signing in as `user`.
inline void pointClientAt(const std::string& port, const std::string& user,
                          const std::string& password) {
    vexilon::Data::Instance()
        ->GetSetting(ServerList::kSetting)
        ->SetString(("127.0.0.1:" + port).c_str());
    api::VX_SetSettingString("connection.user", user.c_str());
    api::VX_SetSettingString("connection.pswd", MD5HexDigest(password).c_str());
}

} // namespace connectiontest

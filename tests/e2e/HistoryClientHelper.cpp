// A client process for the history test: signs in to the test chat server on loopback as the
// given user, with its settings and conversation history in the given folder, and stores
// every message it receives, as the program does. It reports on standard output:
//   "SIGNED IN"   once the session is up,
//   "GOT <n>"     after every 20th complete message received.
// It runs until it is killed or its standard input closes.
//
// Arguments: <port> <folder> <user> <password>

#include "core/api/ApiSettings.h"
#include "core/api/Data.h"
#include "core/api/ScopedSubscription.h"
#include "core/api/Setting.h"
#include "core/client/VexilonClient.h"
#include "core/connection/ServerList.h"
#include "core/libcommon/Md5.h"
#include "session/ClientSession.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s <port> <folder> <user> <password>\n", argv[0]);
        return 2;
    }
    const std::string port = argv[1];
    const std::string folder = argv[2];
    QCoreApplication application(argc, argv);

    session::SessionOptions options;
    options.settingsFile = folder + "/settings.ini";
    options.folderRoot = folder;
    options.historyFolder = folder;
    options.addLoggers = false;
    options.parts = {session::CorePart::ConversationStore, session::CorePart::ProtocolClient};
    session::ClientSession session(options);

    vexilon::Data::Instance()
        ->GetSetting(ServerList::kSetting)
        ->SetString(("127.0.0.1:" + port).c_str());
    ServerList::Instance()->Reload();
    api::VX_SetSettingString("connection.user", argv[3]);
    api::VX_SetSettingString("connection.pswd", MD5HexDigest(argv[4]).c_str());

    long received = 0;
    auto complete = api::ScopedSubscription::Event("messages.new.complete", [&received] {
        if (++received % 20 == 0) {
            std::printf("GOT %ld\n", received);
            std::fflush(stdout);
        }
    });
    bool signedIn = false;
    auto state = api::ScopedSubscription::Variable("connection.state", [&signedIn] {
        if (!signedIn && VexilonClient::GetConnectionState() == 100) {
            signedIn = true;
            std::printf("SIGNED IN\n");
            std::fflush(stdout);
        }
    });

    // Standard input closing is the orderly way to stop.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&input] {
        char byte = 0;
        if (::read(STDIN_FILENO, &byte, 1) <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
        }
    });

    session.start();
    const int status = QCoreApplication::exec();
    complete.reset();
    state.reset();
    session.stop();
    return status;
}

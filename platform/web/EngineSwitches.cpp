#include "platform/web/EngineSwitches.h"

#include <QList>
#include <QtGlobal>

namespace web {

namespace {

constexpr char kFlagsVariable[] = "QTWEBENGINE_CHROMIUM_FLAGS";

// Peer content's scripts could otherwise open peer connections whose traffic (address
// gathering, relay requests) goes around both the pages' content policy and their request
// filter.
constexpr const char* kSwitches[] = {
    "--force-webrtc-ip-handling-policy=disable_non_proxied_udp",
    "--enforce-webrtc-ip-permission-check",
};

bool hasSwitch(const QList<QByteArray>& words, const QByteArray& name) {
    for (const QByteArray& word : words) {
        if (word == name || word.startsWith(name + '=')) {
            return true;
        }
    }
    return false;
}

} // namespace

QByteArray withEngineSwitches(const QByteArray& existing) {
    const QList<QByteArray> words = existing.simplified().split(' ');
    QByteArray flags = existing.trimmed();
    for (const char* added : kSwitches) {
        const QByteArray word(added);
        const qsizetype equals = word.indexOf('=');
        if (hasSwitch(words, equals < 0 ? word : word.left(equals))) {
            continue;
        }
        if (!flags.isEmpty()) {
            flags += ' ';
        }
        flags += word;
    }
    return flags;
}

void addEngineSwitches() {
    static bool done = false;
    if (done) {
        return;
    }
    done = true;
    qputenv(kFlagsVariable, withEngineSwitches(qgetenv(kFlagsVariable)));
}

} // namespace web

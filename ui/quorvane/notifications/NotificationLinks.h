#pragma once

#include <QString>
#include <QUrl>

#include <cstdint>

namespace notifications {

// Where a notification's link leads. Links come from the server, so only the program's two
// own forms and web pages are followed; anything else is logged and ignored.
struct NotificationLink {
    enum class Kind {
        None,         // empty, or refused
        Store,        // "quorvane://store...": the web store, signed in
        GroupProfile, // "quorvane://group/profile/<id>": the group's properties window
        Web,          // an http or https address
    };
    Kind kind = Kind::None;
    std::int64_t groupId = 0;
    QUrl url;

    // A group link needs a positive decimal id that fits; a web link an http or https
    // address with a host.
    [[nodiscard]] static NotificationLink parse(const QString& link);
};

} // namespace notifications

#pragma once

#include "platform/web/RendererWatchdog.h"
#include "ui/quorvane/peercontent/WithheldMessages.h"

#include <QString>

#include <memory>

namespace peercontent {

// What every window that shows content from other people shares: the messages held back for
// running away, and what the renderers' watchdogs share (the program's own memory, the
// renderers already ended). The chat logs and the message-pack tray reach it through their
// environments, by reference; the program makes one, tests make their own. Main thread only.
class PeerContentRoom final {
public:
    // The marks are kept in the file at `withheldPath` (read when first asked for); an empty
    // path keeps them for the room's life only.
    explicit PeerContentRoom(QString withheldPath);
    ~PeerContentRoom();
    PeerContentRoom(const PeerContentRoom&) = delete;
    PeerContentRoom& operator=(const PeerContentRoom&) = delete;

    [[nodiscard]] WithheldMessages& withheldMessages();
    [[nodiscard]] web::ProgramCosts& programCosts() { return costs_; }

private:
    QString withheldPath_;
    std::unique_ptr<WithheldMessages> withheld_;
    web::ProgramCosts costs_;
};

} // namespace peercontent

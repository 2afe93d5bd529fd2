/*
 * Makes a typed host and port the current chat server, leaving the current one alone when the text
 * does not parse.
 */
#include "ui/quorvane/account/ServerEntry.h"

#include "ui/common/ServerOverride.h"

namespace account {

bool applyServerOverride(std::string_view text, ServerEntry& servers) {
    const std::optional<ui::ServerOverride> parsed = ui::ServerOverride::parse(text);
    if (!parsed) {
        return false;
    }
    servers.setCurrentServer(parsed->host, parsed->port);
    return true;
}

} // namespace account

#include "ui/quorvane/shell/ServerReachability.h"

namespace shell {

namespace {

constexpr int kOffline = 0;
constexpr int kDialing = 10;
constexpr int kResolving = 20;
constexpr int kConnecting = 30;
constexpr int kRequestingProxy = 35;
constexpr int kReconnectPending = 130;

} // namespace

void ServerReachability::observe(int connectionState) {
    switch (connectionState) {
    case kDialing:
    case kResolving:
    case kConnecting:
    case kRequestingProxy:
        attempting_ = true;
        break;
    case kOffline:
    case kReconnectPending:
        // Closed while still on the way: nobody answered.
        if (attempting_) {
            unreachable_ = true;
        }
        attempting_ = false;
        break;
    default:
        // Registering, logging in, connected, resuming, logging out: the server answered.
        attempting_ = false;
        unreachable_ = false;
        break;
    }
}

} // namespace shell

#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <optional>

namespace webrequests {

// What every transfer of the library shares: the library's one-time set-up, one connection
// cache (with its DNS cache) for all run loops, and a record of the sockets that the
// transfers opened, so that a connection the pool gives up can be shut while it idles in the
// cache. Safe from any thread.
class WRCurl final {
public:
    WRCurl() = delete;

    // Sets the library up once; every transfer calls it first.
    static void ensureInitialised();

    // The share handle that every easy handle uses.
    [[nodiscard]] static CURLSH* share();

    // Installs the socket callbacks and the share handle on an easy handle.
    static void prepare(CURL* easy);

    // An easy handle for a transfer: one that an earlier transfer gave back, with every
    // option at its default as in a new handle, or a new one. Setting a handle up and
    // freeing it again costs more than a small request's own work.
    [[nodiscard]] static CURL* takeHandle();
    // Takes back a handle whose transfer is over (it is in no multi handle). It is kept for
    // the next transfer, its options reset, only when nothing of this transfer could show in
    // the next: a handle that noted a system error keeps it, so it is freed instead.
    static void giveBackHandle(CURL* easy);

    // A socket as the pool knows it: its number and the generation of that number, so that
    // a number the system handed out again is never mistaken for the old connection.
    struct SocketId {
        curl_socket_t socket = CURL_SOCKET_BAD;
        std::uint64_t generation = 0;
    };

    // The open socket with that number; none when it is closed.
    [[nodiscard]] static std::optional<SocketId> identify(curl_socket_t socket);

    // Shuts the connection down (both ways) when that socket is still open; the server sees
    // it closed at once and the cache drops it when it next looks at it.
    static void shutdown(const SocketId& id);

    // Sockets open now (tests).
    [[nodiscard]] static std::size_t openSockets();
};

} // namespace webrequests

#pragma once

#include "core/api/CommandRecords.h"

#include <QString>

#include <memory>

namespace ui {

// Fetches the tile cache's tiles from a tile server over HTTP, in place of the chat
// connection's "TILE" request: GET http://HOST/tiles/ZOOM/X/Y.png. A tile server's answer
// makes the request's response code 0, followed by the tile's arrival: its picture with the
// notices of the "Map-Notices" header ("," between them), or, for 404, its absence. Any other
// status, or no answer, is a failed request (the status, or -1) that the cache retries after
// its pause. Bind send() as the cache's transport; the answers reach the installed cache that
// sent the request, and nobody once it has gone. Main thread only.
class HttpTileTransport final {
public:
    static constexpr const char* kNoticesHeader = "Map-Notices";

    // host: "host" or "host:port".
    explicit HttpTileTransport(QString host);
    // Requests under way reach nobody after this.
    ~HttpTileTransport();
    HttpTileTransport(const HttpTileTransport&) = delete;
    HttpTileTransport& operator=(const HttpTileTransport&) = delete;

    void send(api::TileRequest& request);

private:
    struct Exchanges;

    QString host_;
    std::shared_ptr<Exchanges> exchanges_;
};

} // namespace ui

#pragma once

#include <QString>

#include <cstdint>

namespace shell {

// What the tile looks like right now.
struct DockTileState {
    bool connected = false;
    // The private unread count; empty for none.
    QString label;
    std::int32_t secondaryBadge = 0;

    friend bool operator==(const DockTileState&, const DockTileState&) = default;
};

// The application's tile on this platform (the tray icon and the window icons): shows what
// its content view draws.
class DockTile {
public:
    virtual ~DockTile() = default;
    virtual void display(const DockTileState& state) = 0;

protected:
    DockTile() = default;
    DockTile(const DockTile&) = default;
    DockTile& operator=(const DockTile&) = default;
};

} // namespace shell

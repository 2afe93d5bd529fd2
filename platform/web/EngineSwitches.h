#pragma once

#include <QByteArray>

namespace web {

// The switches the web engine reads from its environment when it starts: whatever is there
// already, with ours added. Nothing in the program uses peer-to-peer connections, so the engine
// sends none of their traffic but through a proxy, and gathers no local addresses for them.
[[nodiscard]] QByteArray withEngineSwitches(const QByteArray& existing);

// Puts withEngineSwitches into the environment; called before the application object exists
// (registerUrlSchemes does it). Later calls do nothing.
void addEngineSwitches();

} // namespace web

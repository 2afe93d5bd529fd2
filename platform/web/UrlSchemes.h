#pragma once

#include <QByteArray>

namespace web {

// The schemes our web views load from: our own pages and pictures ("quorvane-bundle"),
// pictures of image messages fetched over the chat connection ("quorvane-image"), bytes held
// in memory ("memory") and group statistics ("quorvane-vidizerir").
inline constexpr char kBundleScheme[] = "quorvane-bundle";
inline constexpr char kImageMessageScheme[] = "quorvane-image";
inline constexpr char kMemoryScheme[] = "memory";
inline constexpr char kVidizErirScheme[] = "quorvane-vidizerir";

// Declares the schemes to the web engine. The program calls it once in main, before it makes
// the application object (the engine reads the declarations when it starts), and sets the
// engine's switches with them (addEngineSwitches); later calls do nothing.
void registerUrlSchemes();

} // namespace web

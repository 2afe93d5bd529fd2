#pragma once

class QWebEngineSettings;

namespace web {

// Whether a page that shows content from other people runs scripts in its document.
enum class PeerPageScripts {
    // Only the program's own scripts run, in worlds of their own (the chat log's page).
    Off,
    // The document's own scripts run, under the engine-level controls below (a message pack's
    // entry page, which asks the user for values).
    On,
};

// The one set of engine settings of every page that shows content from other people or the
// server (the chat log, the frame measurer, the pack tray's entries, the group pages): no
// local files, no remote reach from local documents, no windows, clipboard, plug-ins, PDF
// viewer, screen capture, WebGL, full screen, drop navigation, name look-ups ahead, hyperlink
// pings or insecure content, and peer connections that show no private address.
void applyPeerPageSettings(QWebEngineSettings& settings, PeerPageScripts scripts);

} // namespace web

#include "platform/web/PeerPageSettings.h"

#include <QWebEngineSettings>

namespace web {

void applyPeerPageSettings(QWebEngineSettings& settings, PeerPageScripts scripts) {
    using S = QWebEngineSettings;
    settings.setAttribute(S::JavascriptEnabled, scripts == PeerPageScripts::On);
    for (const S::WebAttribute off :
         {S::JavascriptCanOpenWindows, S::JavascriptCanAccessClipboard, S::JavascriptCanPaste,
          S::AllowWindowActivationFromJavaScript, S::LocalContentCanAccessFileUrls,
          S::LocalContentCanAccessRemoteUrls, S::PluginsEnabled, S::PdfViewerEnabled,
          S::ScreenCaptureEnabled, S::WebGLEnabled, S::FullScreenSupportEnabled,
          S::NavigateOnDropEnabled, S::HyperlinkAuditingEnabled, S::AllowRunningInsecureContent,
          S::AllowGeolocationOnInsecureOrigins,
          // No names looked up ahead of a load the policies would refuse anyway.
          S::DnsPrefetchEnabled}) {
        settings.setAttribute(off, false);
    }
    // Should a peer connection ever be made despite the engine's switches, it shows no
    // private address.
    settings.setAttribute(S::WebRTCPublicInterfacesOnly, true);
}

} // namespace web

#include "platform/web/UrlSchemes.h"

#include "platform/web/EngineSwitches.h"

#include <QWebEngineUrlScheme>

namespace web {

namespace {

void declare(const char* name, QWebEngineUrlScheme::Syntax syntax,
             QWebEngineUrlScheme::Flags flags) {
    QWebEngineUrlScheme scheme(name);
    scheme.setSyntax(syntax);
    scheme.setFlags(flags);
    QWebEngineUrlScheme::registerScheme(scheme);
}

} // namespace

void registerUrlSchemes() {
    static bool done = false;
    if (done) {
        return;
    }
    done = true;
    // Every program with a web view comes through here before the engine starts: its switches
    // are settled at the same time.
    addEngineSwitches();
    // Our pages: an origin of their own (the host), allowed to load the other schemes.
    declare(kBundleScheme, QWebEngineUrlScheme::Syntax::Host,
            QWebEngineUrlScheme::LocalAccessAllowed | QWebEngineUrlScheme::CorsEnabled);
    // The others carry opaque paths ("quorvane-image://<encoded address>?thumb=1",
    // "memory://n<number>/<length>/<type>"), which must reach the handler as written.
    declare(kImageMessageScheme, QWebEngineUrlScheme::Syntax::Path, {});
    declare(kMemoryScheme, QWebEngineUrlScheme::Syntax::Path, {});
    declare(kVidizErirScheme, QWebEngineUrlScheme::Syntax::Path, QWebEngineUrlScheme::CorsEnabled);
}

} // namespace web

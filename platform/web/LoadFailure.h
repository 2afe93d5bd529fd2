#pragma once

#include <QString>
#include <QWebEngineLoadingInfo>

namespace platform::web {

// A sentence for the user about a page that did not load: what went wrong and what to do,
// in place of the web engine's own error name ("net::ERR_NAME_NOT_RESOLVED").
[[nodiscard]] QString loadFailureText(QWebEngineLoadingInfo::ErrorDomain domain, int code);

} // namespace platform::web

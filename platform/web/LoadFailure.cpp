#include "platform/web/LoadFailure.h"

#include <QCoreApplication>

namespace platform::web {

namespace {

QString tr(const char* text) {
    return QCoreApplication::translate("LoadFailure", text);
}

// The engine's network error numbers that mean the host was never reached: its name did not
// resolve, nobody answered, or this machine has no network.
bool unreachable(int code) {
    switch (code) {
    case -7:   // timed out
    case -21:  // network changed
    case -100: // connection closed
    case -101: // connection reset
    case -102: // connection refused
    case -104: // connection failed
    case -105: // name not resolved
    case -106: // internet disconnected
    case -109: // address unreachable
    case -118: // connection timed out
    case -130: // proxy connection failed
    case -137: // name resolution failed
        return true;
    default:
        return false;
    }
}

} // namespace

QString loadFailureText(QWebEngineLoadingInfo::ErrorDomain domain, int code) {
    switch (domain) {
    case QWebEngineLoadingInfo::DnsErrorDomain:
        return tr("The web host could not be reached. Check your network connection and try "
                  "again.");
    case QWebEngineLoadingInfo::CertificateErrorDomain:
        return tr("The web host's security certificate could not be trusted, so the page was "
                  "not loaded. Try again later.");
    case QWebEngineLoadingInfo::HttpStatusCodeDomain:
        return tr("The web host could not deliver the page (HTTP status %1). Try again later.")
            .arg(code);
    case QWebEngineLoadingInfo::HttpErrorDomain:
    case QWebEngineLoadingInfo::ConnectionErrorDomain:
    case QWebEngineLoadingInfo::InternalErrorDomain:
    case QWebEngineLoadingInfo::FtpErrorDomain:
    case QWebEngineLoadingInfo::NoErrorDomain:
        break;
    }
    if (unreachable(code)) {
        return tr("The web host could not be reached. Check your network connection and try "
                  "again.");
    }
    // Certificate errors are numbered -200 to -299.
    if (code <= -200 && code > -300) {
        return loadFailureText(QWebEngineLoadingInfo::CertificateErrorDomain, code);
    }
    return tr("The page could not be loaded. Check your network connection and try again.");
}

} // namespace platform::web

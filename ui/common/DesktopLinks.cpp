#include "ui/common/DesktopLinks.h"

#include "ui/common/AlertPresenter.h"
#include "ui/common/InstanceFolders.h"
#include "ui/common/LocalizedStrings.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>

#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ui {

namespace {

// Text inside an HTML attribute or element.
QByteArray htmlEscaped(const QByteArray& text) {
    QByteArray escaped;
    for (const char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            escaped += "&#39;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

// A script string literal: letters, digits and a few harmless marks as they are, every
// other byte as \u00XX, so that nothing can end the string or the script element.
QByteArray scriptString(const QByteArray& text) {
    QByteArray literal = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= '0' && byte <= '9') || c == '.' || c == '-' || c == '_' ||
                           c == '~' || c == ':' || c == '?' || c == '=' || c == '%' || c == '#';
        if (plain) {
            literal += c;
        } else {
            literal += "\\u00";
            literal += QByteArray::number(byte >> 4, 16);
            literal += QByteArray::number(byte & 0xF, 16);
        }
    }
    return literal + '"';
}

// Writes the bytes to a new file that only the owner may read; false when that fails.
bool writePrivateFile(const QString& path, const QByteArray& bytes) {
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t step =
            ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (step <= 0) {
            ::close(fd);
            ::unlink(QFile::encodeName(path).constData());
            return false;
        }
        written += step;
    }
    return ::close(fd) == 0;
}

QString defaultParent() {
    const QStringList parents = InstanceFolders::parents();
    // The runtime folder, when there is one, is the user's alone and lives in memory.
    return parents.size() > 1 ? parents[1] : parents[0];
}

} // namespace

DesktopLinks::DesktopLinks(Opener opener, QString parent, std::chrono::milliseconds pageLifetime)
    : opener_(std::move(opener)), parent_(std::move(parent)), pageLifetime_(pageLifetime) {
    if (!opener_) {
        opener_ = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    }
    if (parent_.isEmpty()) {
        parent_ = defaultParent();
    }
}

// QTemporaryDir removes the folder and the pages still in it.
DesktopLinks::~DesktopLinks() = default;

DesktopLinks& DesktopLinks::shared() {
    static DesktopLinks links;
    return links;
}

QString DesktopLinks::folder() const {
    return folder_ != nullptr ? folder_->path() : QString();
}

bool DesktopLinks::carriesPasswordDigest(const QUrl& url) {
    const QUrlQuery query(url);
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (key.compare(QLatin1String("md5"), Qt::CaseInsensitive) == 0 && !value.isEmpty()) {
            return true;
        }
    }
    return false;
}

QByteArray DesktopLinks::forwardingPage(const QUrl& url) {
    const QByteArray address = url.toEncoded(QUrl::FullyEncoded);
    const QByteArray attribute = htmlEscaped(address);
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n"
           "<meta name=\"referrer\" content=\"no-referrer\">\n"
           "<meta http-equiv=\"refresh\" content=\"0; url=" +
           attribute +
           "\">\n"
           "<script>location.replace(" +
           scriptString(address) +
           ");</script>\n"
           "<title>Quorvane</title></head>\n"
           "<body><p><a href=\"" +
           attribute + "\">Continue</a></p></body></html>\n";
}

QString DesktopLinks::writePage(const QUrl& url) {
    if (folder_ == nullptr) {
        auto made = std::make_unique<QTemporaryDir>(
            InstanceFolders::pattern(parent_, QStringLiteral("links")));
        if (!made->isValid()) {
            return {};
        }
        folder_ = std::move(made);
    }
    const QString path = folder_->path() + QStringLiteral("/link-") +
                         QString::number(QRandomGenerator::system()->generate64(), 16) +
                         QStringLiteral(".html");
    if (!writePrivateFile(path, forwardingPage(url))) {
        return {};
    }
    if (QCoreApplication::instance() != nullptr) {
        // Long enough for a browser that has to start first; the folder goes at exit anyway.
        QTimer::singleShot(pageLifetime_, QCoreApplication::instance(),
                           [path] { QFile::remove(path); });
    }
    return path;
}

QString DesktopLinks::shownAddress(const QUrl& url) {
    if (url.isLocalFile()) {
        return url.toLocalFile();
    }
    QUrl shown = url;
    if (carriesPasswordDigest(url)) {
        QUrlQuery query(url);
        for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
            if (key.compare(QLatin1String("md5"), Qt::CaseInsensitive) == 0) {
                query.removeAllQueryItems(key);
            }
        }
        shown.setQuery(query);
    }
    return shown.toDisplayString();
}

bool DesktopLinks::open(const QUrl& url) {
    if (handOver(url)) {
        return true;
    }
    // Where the desktop has no browser or launcher, Qt only writes to the console; the user
    // gets the address to take elsewhere.
    if (alerts_ != nullptr) {
        Alert alert;
        alert.message = url.isLocalFile() ? LocalizedString("Could not open the file")
                                          : LocalizedString("Could not open the link");
        alert.informativeText = shownAddress(url);
        alert.style = Alert::Style::Warning;
        alerts_->present(alert, {});
    }
    return false;
}

bool DesktopLinks::handOver(const QUrl& url) {
    if (!carriesPasswordDigest(url)) {
        return opener_(url);
    }
    const QString page = writePage(url);
    // Better not to open it than to show the digest to every local user.
    if (page.isEmpty()) {
        return false;
    }
    return opener_(QUrl::fromLocalFile(page));
}

bool openURLOnDesktop(const QUrl& url) {
    return DesktopLinks::shared().open(url);
}

} // namespace ui

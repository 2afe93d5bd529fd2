#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

class QTemporaryDir;

namespace ui {

class AlertPresenter;

// Hands addresses to the desktop's browser: the program's one way there. The desktop's opener
// gets its address in its argument list, which every local user can read; an address that
// carries the password digest (the web site's automatic sign-in link) goes there through a
// forwarding page instead: a file for the owner alone (0600, in a 0700 folder under the user's
// runtime folder or the temporary folder) that sends the browser on to the address. Each page
// is removed once the browser has had time to read it, and the folder when this object goes.
// Main thread only.
class DesktopLinks final {
public:
    // Hands a local file or a web address to the desktop; QDesktopServices by default.
    using Opener = std::function<bool(const QUrl& url)>;
    static constexpr std::chrono::milliseconds kPageLifetime{120000};

    // parent: where the private folder is made (the runtime folder, else the temporary one,
    // by default).
    explicit DesktopLinks(Opener opener = {}, QString parent = {},
                          std::chrono::milliseconds pageLifetime = kPageLifetime);
    ~DesktopLinks();
    DesktopLinks(const DesktopLinks&) = delete;
    DesktopLinks& operator=(const DesktopLinks&) = delete;

    // Opens the address; false when it could not be handed over, and then the user is told
    // through the alerts, when there are any.
    bool open(const QUrl& url);

    // Where a refused address is reported (the program's presenter); null: nowhere. Not owned.
    void setAlerts(AlertPresenter* alerts) { alerts_ = alerts; }

    // The address as the user may see and copy it: a local file as its path, a password
    // digest left out.
    [[nodiscard]] static QString shownAddress(const QUrl& url);

    // Whether the address carries a password digest (an "md5" pair in its query).
    [[nodiscard]] static bool carriesPasswordDigest(const QUrl& url);
    // The page that forwards the browser to the address.
    [[nodiscard]] static QByteArray forwardingPage(const QUrl& url);
    // The private folder (without "/" at the end); empty until the first page.
    [[nodiscard]] QString folder() const;

    // The program's own: made on first use, gone when the program ends.
    static DesktopLinks& shared();

private:
    [[nodiscard]] QString writePage(const QUrl& url);
    bool handOver(const QUrl& url);

    Opener opener_;
    QString parent_;
    std::chrono::milliseconds pageLifetime_;
    std::unique_ptr<QTemporaryDir> folder_;
    AlertPresenter* alerts_ = nullptr;
};

// Opens the address with the program's DesktopLinks.
bool openURLOnDesktop(const QUrl& url);

} // namespace ui

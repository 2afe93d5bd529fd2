#pragma once

#include "ui/common/VXTemporaryFile.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <QUrl>

#include <functional>
#include <memory>

namespace platform {
class SerialQueue;
} // namespace platform

namespace ui {
class AvatarPictureCache;
} // namespace ui

namespace peercontent {
class PeerContentRoom;
} // namespace peercontent

namespace chatlog {

class VoiceRx;

// What the log and its items take from the desktop: the clock and time zone their times are
// read in, the desktop's handler of addresses, the "JoinGroup" window, the voice player and
// the folders of thumbnails and previews. The program uses SystemChatLogEnvironment;
// tests put their own in its place.
class ChatLogEnvironment {
public:
    virtual ~ChatLogEnvironment() = default;

    [[nodiscard]] virtual QDateTime now() const = 0;
    [[nodiscard]] virtual QTimeZone timeZone() const = 0;

    // Hands an address to the desktop (browser or viewer). The log passes only addresses it
    // has checked (see isOpenableLink).
    virtual void openURL(const QUrl& url) = 0;
    // Opens the "JoinGroup" window with the name filled in and its join button pressed.
    virtual void openJoinGroupWindow(const QString& groupName) = 0;
    // A new voice message player; null when none can be made (no sound output).
    [[nodiscard]] virtual std::unique_ptr<VoiceRx> makeVoicePlayer() = 0;

    // Where thumbnails of linked pictures are cached (ends in "/").
    [[nodiscard]] virtual QString thumbnailCacheFolder() = 0;
    // A private folder (mode 0700) for pictures written out for preview (ends in "/"), removed
    // with its files when the environment goes; empty when it cannot be made.
    [[nodiscard]] virtual QString previewFolder() = 0;

    // Runs work away from the main thread, one piece at a time in the order given, and then
    // done (when set) on the main thread. Pictures from the wire are decoded this way, so a
    // large one never stalls the log. Work must not touch the log or its rows. This base runs
    // both at once on the calling thread, for environments that have no thread of their own.
    // Work that throws is reported and done runs all the same, finding no picture.
    virtual void runPictureWork(std::function<void()> work, std::function<void()> done);
    // Runs the cleaning of a rich message's markup the same way (away from the main thread,
    // then done on it). This base runs both at once on the calling thread.
    virtual void runMarkupWork(std::function<void()> work, std::function<void()> done);

    // Fetches a picture that a peer named on another host, because the user asked for it,
    // with the program's HTTP library; done runs once, later, on the main thread, with the
    // body of a successful answer (empty on any failure), at most kMaxFetchedPictureBytes.
    virtual void fetchPicture(const QUrl& url, std::function<void(const QByteArray&)> done);
    static constexpr qint64 kMaxFetchedPictureBytes = 16 * 1024 * 1024;

    // What the windows that show content from other people share (the messages held back
    // for running away, the watchdogs' measures). This base keeps a room of its own, in
    // memory, for the environment's life.
    [[nodiscard]] virtual peercontent::PeerContentRoom& peerContent();
    // The decoded avatars of the senders; the program's shared ones unless a test gives its
    // own.
    [[nodiscard]] virtual ui::AvatarPictureCache& avatarPictures();

protected:
    ChatLogEnvironment() = default;
    ChatLogEnvironment(const ChatLogEnvironment&) = default;
    ChatLogEnvironment& operator=(const ChatLogEnvironment&) = default;

private:
    std::shared_ptr<peercontent::PeerContentRoom> room_;
};

// Whether the log may hand the address to the desktop: http, https and the program's own
// "quorvane" scheme, with a host. "file:" and every other scheme are refused.
[[nodiscard]] bool isOpenableLink(const QUrl& url);

// The desktop: the system clock and zone, QDesktopServices, the caches folder of the api
// layer, a private folder under the temporary folder (removed with the environment, so at
// the latest when the program ends), and the voice player and "JoinGroup" window it is given
// (the voice and group libraries sit above this one).
class SystemChatLogEnvironment final : public ChatLogEnvironment {
public:
    using VoicePlayerFactory = std::function<std::unique_ptr<VoiceRx>()>;
    using JoinGroupOpener = std::function<void(const QString& groupName)>;

    // Without a factory voice messages are not played; without an opener a group link that
    // needs the "JoinGroup" window does nothing.
    explicit SystemChatLogEnvironment(VoicePlayerFactory makeVoicePlayer = {},
                                      JoinGroupOpener openJoinGroupWindow = {});
    ~SystemChatLogEnvironment() override;

    [[nodiscard]] QDateTime now() const override;
    [[nodiscard]] QTimeZone timeZone() const override;
    void openURL(const QUrl& url) override;
    void openJoinGroupWindow(const QString& groupName) override;
    [[nodiscard]] std::unique_ptr<VoiceRx> makeVoicePlayer() override;
    [[nodiscard]] QString thumbnailCacheFolder() override;
    [[nodiscard]] QString previewFolder() override;
    // On a serial queue of its own; done goes through the main queue. Pieces still waiting
    // when the environment goes are finished first; their done reaches a main loop that has
    // ended no more.
    void runPictureWork(std::function<void()> work, std::function<void()> done) override;
    void runMarkupWork(std::function<void()> work, std::function<void()> done) override;
    // The marks in the file "WithheldMessages" of the application's data folder.
    [[nodiscard]] peercontent::PeerContentRoom& peerContent() override;

    // The one the program's logs share.
    [[nodiscard]] static SystemChatLogEnvironment& shared();

private:
    VoicePlayerFactory makeVoicePlayer_;
    JoinGroupOpener openJoinGroupWindow_;
    ui::PrivateTemporaryFolder previewFolder_{QStringLiteral("preview")};
    std::unique_ptr<peercontent::PeerContentRoom> room_;
    // Last, so that it drains before the rest goes.
    std::unique_ptr<platform::SerialQueue> pictureQueue_;
};

} // namespace chatlog

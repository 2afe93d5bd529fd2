#pragma once

#include "core/api/ScopedSubscription.h"
#include "platform/foundation/TimerService.h"

namespace media {

// The message-pack panel of the tray as the tray drives it.
class MessagePackPanel {
public:
    virtual ~MessagePackPanel() = default;

    // Fetches the user's packs, from the cache unless `clear`.
    virtual void requestMessagePackListAndClearCache(bool clear) = 0;
    // 0 the pack list, 1 the entries of a pack.
    [[nodiscard]] virtual int selectedTabIndex() const = 0;

protected:
    MessagePackPanel() = default;
    MessagePackPanel(const MessagePackPanel&) = default;
    MessagePackPanel& operator=(const MessagePackPanel&) = default;
};

// What the tray needs of its chat window.
class MediaTrayHost {
public:
    virtual ~MediaTrayHost() = default;

    // Sizes the composer's text field to its text.
    virtual void resizeTextFieldToFit() = 0;
    [[nodiscard]] virtual int composerBarHeight() const = 0;
    // Lets the chat log end `height` points above the window's bottom edge, at once.
    virtual void resizeGutterToHeight(int height) = 0;
    // The text field, media button and emoticon button together.
    virtual void setComposerBarEnabled(bool enabled) = 0;

protected:
    MediaTrayHost() = default;
    MediaTrayHost(const MediaTrayHost&) = default;
    MediaTrayHost& operator=(const MediaTrayHost&) = default;
};

// The tray on screen: its two panels in one place and its slide under the composer bar.
class MediaTrayView {
public:
    virtual ~MediaTrayView() = default;

    [[nodiscard]] virtual int trayHeight() const = 0;
    // In one animation group, moves the tray and the composer bar to the origins (y measured
    // up from the bottom of the window's content); the group's duration in seconds.
    virtual double animateFrames(int trayOriginY, int composerBarOriginY) = 0;
    virtual void setEmoticonPanelHidden(bool hidden) = 0;
    // The panels' opacities, in one animation group when animated; the duration in seconds
    // (0 when set directly).
    virtual double setPanelAlphas(double packAlpha, double emoticonAlpha, bool animated) = 0;

protected:
    MediaTrayView() = default;
    MediaTrayView(const MediaTrayView&) = default;
    MediaTrayView& operator=(const MediaTrayView&) = default;
};

// The tray of a chat window that slides up from under the composer with the message packs
// (mode 1) or the emoticons (mode 2); mode 0 is closed. The media button toggles the packs,
// the emoticon button the emoticons; the button of the panel on show closes the tray. Main
// thread only.
class MediaTrayController final {
public:
    static constexpr int kClosed = 0;
    static constexpr int kMessagePacks = 1;
    static constexpr int kEmoticons = 2;

    // The timers, when given, must outlive the controller; by default the program's.
    MediaTrayController(MediaTrayHost& host, MediaTrayView& view, MessagePackPanel& packs,
                        platform::TimerService* timers = nullptr);
    ~MediaTrayController();
    MediaTrayController(const MediaTrayController&) = delete;
    MediaTrayController& operator=(const MediaTrayController&) = delete;

    [[nodiscard]] int mode() const { return mode_; }
    [[nodiscard]] bool isShowingMediaTray() const { return isShowingMediaTray_; }
    [[nodiscard]] bool messagePacksRequested() const { return messagePacksRequested_; }

    // The media button.
    void toggleMessagePacks();
    // The emoticon button.
    void toggleEmoticons();
    // The chat became read-only (the tray slides out) or writable (it slides in again for
    // mode 1 or 2); the mode itself survives.
    void updateForReadOnly(bool readOnly);
    // A pack was bought: the list is fetched afresh, once it has been asked for at all.
    void messagePackPurchasedNotification();

    // Returns the slide's duration; 0 and nothing else when the tray is in already.
    double slideInMediaTrayAnimated(bool animated);
    void slideOutMediaTrayAnimated(bool animated);
    void switchToEmoticonsAnimated(bool animated);
    double switchToMessagePacksAnimated(bool animated);

private:
    // Runs the work once after the delay, replacing any earlier one in the same slot.
    void after(platform::TimerId& slot, double seconds, std::function<void()> work);
    void cancel(platform::TimerId& slot);

    MediaTrayHost& host_;
    MediaTrayView& view_;
    MessagePackPanel& packs_;
    platform::TimerService& timers_;

    int mode_ = kClosed;
    bool isShowingMediaTray_ = false;
    bool messagePacksRequested_ = false;
    platform::TimerId gutterTimer_ = 0;
    platform::TimerId hideEmoticonsTimer_ = 0;
    platform::TimerId packListTimer_ = 0;
    // Declared last, so that they end first.
    api::ScopedSubscription clearCacheSubscription_;
    // "VXMessagePackPurchasedNotification": a pack was bought.
    api::ScopedSubscription purchasedSubscription_;
};

} // namespace media

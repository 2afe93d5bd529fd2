/*
 * Drives the tray of a chat window from two separate pieces of state: the mode, which says what
 * panel is wanted, and a flag, which says whether the tray is raised. They part when the chat
 * turns read-only, which lowers the tray but keeps the mode. A toggle sets the mode first and then
 * runs the slide and the panel switch. Work that must wait for an animation goes through after(),
 * which keeps one timer per purpose in a slot, so that a newer animation or the destructor can
 * withdraw it.
 */
#include "ui/quorvane/media/MediaTrayController.h"
#include "core/api/Events.h"

#include <cmath>
#include <utility>

namespace media {

namespace {

constexpr int kContentsPage = 1;

} // namespace

MediaTrayController::MediaTrayController(MediaTrayHost& host, MediaTrayView& view,
                                         MessagePackPanel& packs, platform::TimerService* timers)
    : host_(host), view_(view), packs_(packs),
      timers_(timers != nullptr ? *timers : platform::timers()),
      purchasedSubscription_(api::subscribe<api::events::MessagePackPurchased>(
          [this] { messagePackPurchasedNotification(); })) {}

// The timer callbacks hold a plain pointer to the controller, so none may stay pending past this
// point.
MediaTrayController::~MediaTrayController() {
    cancel(gutterTimer_);
    cancel(hideEmoticonsTimer_);
    cancel(packListTimer_);
}

void MediaTrayController::toggleMessagePacks() {
    if (mode_ == kMessagePacks) {
        mode_ = kClosed;
        slideOutMediaTrayAnimated(true);
        return;
    }
    // The old mode decides the look of the switch: coming from the emoticons the panels
    // cross-fade, coming from a closed tray they are set directly.
    const int oldMode = std::exchange(mode_, kMessagePacks);
    const double slide = slideInMediaTrayAnimated(true);
    const double fade = switchToMessagePacksAnimated(oldMode == kEmoticons);
    if (!messagePacksRequested_) {
        // Subscribed at the first opening, so a cache clearing before that causes no fetch.
        clearCacheSubscription_ = api::subscribe<api::events::NotificationClearCache>(
            [this] { packs_.requestMessagePackListAndClearCache(true); });
        // With a slide of 0.25 s the fetch waits 250 ms. When the tray is in already, the slide
        // returns 0 and the length of the cross-fade counts instead; if both are 0, after()
        // fetches at once.
        messagePacksRequested_ = true;
        // The list is fetched once the tray is in, so the request does not disturb the slide.
        after(packListTimer_, slide != 0.0 ? slide : fade,
              [this] { packs_.requestMessagePackListAndClearCache(false); });
    }
    // Closing on the entries page enabled the composer, so reopening on that page has to disable
    // it again.
    if (packs_.selectedTabIndex() == kContentsPage) {
        host_.setComposerBarEnabled(false);
    }
}

void MediaTrayController::toggleEmoticons() {
    if (mode_ == kEmoticons) {
        mode_ = kClosed;
        slideOutMediaTrayAnimated(true);
        return;
    }
    const int oldMode = std::exchange(mode_, kEmoticons);
    slideInMediaTrayAnimated(true);
    switchToEmoticonsAnimated(oldMode == kMessagePacks);
}

void MediaTrayController::updateForReadOnly(bool readOnly) {
    if (readOnly) {
        slideOutMediaTrayAnimated(true);
    } else if (mode_ == kMessagePacks || mode_ == kEmoticons) {
        slideInMediaTrayAnimated(true);
    }
}

void MediaTrayController::messagePackPurchasedNotification() {
    if (messagePacksRequested_) {
        packs_.requestMessagePackListAndClearCache(true);
    }
}

double MediaTrayController::slideInMediaTrayAnimated(bool /*animated*/) {
    if (isShowingMediaTray_) {
        return 0.0;
    }
    isShowingMediaTray_ = true;
    // Comes before the bar's height is read, so that the gutter counts the bar with its field
    // fitted to the text.
    host_.resizeTextFieldToFit();
    const int trayHeight = view_.trayHeight();
    const int gutter = host_.composerBarHeight() + trayHeight;
    // The composer bar rises on top of the tray.
    const double duration = view_.animateFrames(0, trayHeight);
    // A tray of 150 under a bar of 40 gives a gutter of 190, applied when the slide has ended.
    after(gutterTimer_, duration, [this, gutter] { host_.resizeGutterToHeight(gutter); });
    return duration;
}

void MediaTrayController::slideOutMediaTrayAnimated(bool /*animated*/) {
    if (!isShowingMediaTray_) {
        return;
    }
    isShowingMediaTray_ = false;
    // A slide-in still finishing must not raise the log again over the lowered composer.
    cancel(gutterTimer_);
    // An origin of minus the tray's height puts it just below the window's edge; the gutter below
    // shrinks at once, without waiting.
    view_.animateFrames(-view_.trayHeight(), 0);
    host_.resizeGutterToHeight(host_.composerBarHeight());
    // The entries page disabled the composer; with the tray gone nothing would enable it.
    if (packs_.selectedTabIndex() == kContentsPage) {
        host_.setComposerBarEnabled(true);
    }
}

void MediaTrayController::switchToEmoticonsAnimated(bool animated) {
    // A cross-fade to the packs still under way must not hide the panel shown now.
    cancel(hideEmoticonsTimer_);
    view_.setEmoticonPanelHidden(false);
    view_.setPanelAlphas(0.0, 1.0, animated);
}

double MediaTrayController::switchToMessagePacksAnimated(bool animated) {
    if (!animated) {
        cancel(hideEmoticonsTimer_);
        view_.setPanelAlphas(1.0, 0.0, false);
        view_.setEmoticonPanelHidden(true);
        return 0.0;
    }
    const double duration = view_.setPanelAlphas(1.0, 0.0, true);
    // The emoticons stay visible until the fade has ended; hidden earlier, they would vanish
    // instead of fading.
    after(hideEmoticonsTimer_, duration, [this] { view_.setEmoticonPanelHidden(true); });
    return duration;
}

void MediaTrayController::after(platform::TimerId& slot, double seconds,
                                std::function<void()> work) {
    // One slot holds one pending job: a newer one replaces the older even when it runs at once. A
    // delay of 0 or less runs the work before after() returns.
    cancel(slot);
    if (seconds <= 0.0) {
        work();
        return;
    }
    const auto ms = static_cast<std::uint32_t>(std::lround(seconds * 1000.0));
    // The slot is captured by reference, so it must be a member of the controller and not a local
    // variable.
    slot = timers_.start(ms, [this, &slot, work = std::move(work)]() mutable {
        // Cancelling the timer may free this callable, so its parts are taken out first.
        std::function<void()> job = std::move(work);
        MediaTrayController* const self = this;
        platform::TimerId& own = slot;
        // Empties the slot before the job runs, so that a job which starts a new timer in the same
        // slot keeps it.
        self->cancel(own);
        job();
    });
}

void MediaTrayController::cancel(platform::TimerId& slot) {
    // 0 marks an empty slot, which makes a repeated cancel harmless.
    if (slot != 0) {
        timers_.cancel(slot);
        slot = 0;
    }
}

} // namespace media

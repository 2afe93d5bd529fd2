/*
 * Tests the tray that slides in below the composer with either message packs or emoticons, and the
 * emoticon panel's list. One recorder plays the tray's host, view and pack panel, so a single log
 * shows the order of calls across all three. The recorder returns the lengths of the animations,
 * and the controller puts off later steps by that time on a fake timer, which the tests advance by
 * hand. Much of what is checked is that a step still waiting is dropped when the user changes
 * course.
 */
#include "core/api/ApiEvents.h"
#include "tests/support/FakeTimerService.h"
#include "tests/support/core/StoreFixture.h"
#include "ui/quorvane/media/EmoticonPanelController.h"
#include "ui/quorvane/media/MediaTrayController.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The expected entries follow from these values: the gutter is 44 with the tray out and 44 + 150 =
// 194 with it in, the slide ends after 250 ms and the fade after 200 ms.
constexpr int kTrayHeight = 150;
constexpr int kBarHeight = 44;
constexpr double kSlide = 0.25;
constexpr double kFade = 0.2;

// Everything the tray asks of its window, view and pack panel, in one log.
class TrayRecorder final : public media::MediaTrayHost,
                           public media::MediaTrayView,
                           public media::MessagePackPanel {
public:
    void resizeTextFieldToFit() override { log.push_back("fitText"); }
    [[nodiscard]] int composerBarHeight() const override { return kBarHeight; }
    void resizeGutterToHeight(int height) override {
        gutter = height;
        log.push_back("gutter " + std::to_string(height));
    }
    void setComposerBarEnabled(bool enabled) override {
        composerEnabled = enabled;
        log.push_back(enabled ? "composer on" : "composer off");
    }

    [[nodiscard]] int trayHeight() const override { return kTrayHeight; }
    double animateFrames(int trayOriginY, int composerBarOriginY) override {
        log.push_back("slide " + std::to_string(trayOriginY) + " " +
                      std::to_string(composerBarOriginY));
        // The controller learns from this value how long to wait before it moves the gutter.
        return kSlide;
    }
    void setEmoticonPanelHidden(bool hidden) override {
        emoticonsHidden = hidden;
        log.push_back(hidden ? "hide emoticons" : "show emoticons");
    }
    double setPanelAlphas(double packAlpha, double emoticonAlpha, bool animated) override {
        // The casts write the alphas as 0 or 1; to_string on a double would log 1.000000.
        log.push_back(std::string(animated ? "fade" : "alphas") + " " +
                      std::to_string(static_cast<int>(packAlpha)) + " " +
                      std::to_string(static_cast<int>(emoticonAlpha)));
        // A change without animation takes no time, so there is nothing for the controller to wait
        // for.
        return animated ? kFade : 0.0;
    }

    void requestMessagePackListAndClearCache(bool clear) override {
        log.push_back(clear ? "packs clear" : "packs");
    }
    [[nodiscard]] int selectedTabIndex() const override { return tab; }

    // Hands over the log and leaves it empty, so the next check sees only what came after.
    std::vector<std::string> take() { return std::exchange(log, {}); }

    std::vector<std::string> log;
    int gutter = 0;
    bool composerEnabled = true;
    bool emoticonsHidden = true;
    int tab = 0;
};

class MediaTrayTest : public qvtest::StoreFixture {
protected:
    TrayRecorder recorder_;
    qvtest::FakeTimerService timers_;
    // The recorder is passed three times, once for each role.
    media::MediaTrayController tray_{recorder_, recorder_, recorder_, &timers_};
};

TEST_F(MediaTrayTest, ButtonsMoveBetweenTheThreeModes) {
    struct Step {
        const char* button;
        int mode;
        bool in;
    };
    // Mode 0 is closed, 1 shows the packs and 2 the emoticons. Pressing the button of the panel on
    // show closes the tray; pressing the other one switches panels and keeps it in.
    const Step steps[] = {
        {"media", 1, true},    {"media", 0, false},    {"emoticon", 2, true}, {"media", 1, true},
        {"emoticon", 2, true}, {"emoticon", 0, false}, {"emoticon", 2, true},
    };
    for (const Step& step : steps) {
        if (std::string(step.button) == "media") {
            tray_.toggleMessagePacks();
        } else {
            tray_.toggleEmoticons();
        }
        // Long enough for a slide or a fade to finish, so each step starts from a settled tray.
        timers_.advance(1000);
        EXPECT_EQ(tray_.mode(), step.mode) << step.button;
        EXPECT_EQ(tray_.isShowingMediaTray(), step.in) << step.button;
        EXPECT_EQ(recorder_.gutter, kBarHeight + (step.in ? kTrayHeight : 0)) << step.button;
    }
}

TEST_F(MediaTrayTest, SlidingInRaisesTheComposerOnTheTrayAndMovesTheLogAfterTheSlide) {
    tray_.toggleEmoticons();
    // Positions are counted from the bottom: the tray comes to 0 and the composer stands on its
    // top edge at 150. The alphas are set without a fade, since no other panel was showing.
    EXPECT_THAT(recorder_.take(),
                ElementsAre("fitText", "slide 0 150", "show emoticons", "alphas 0 1"));
    // One millisecond before the end of the slide the gutter must not have moved.
    timers_.advance(249);
    EXPECT_THAT(recorder_.log, IsEmpty());
    timers_.advance(1);
    EXPECT_THAT(recorder_.take(), ElementsAre("gutter 194"));

    tray_.toggleEmoticons();
    // On the way out the gutter shrinks at once, without waiting for the slide.
    EXPECT_THAT(recorder_.take(), ElementsAre("slide -150 0", "gutter 44"));
}

TEST_F(MediaTrayTest, ClosingDuringTheSlideInLeavesTheLogAboveTheLoweredComposer) {
    tray_.toggleEmoticons();
    // Closes the tray while the gutter still waits for the slide. If that wait were not cancelled,
    // it would raise the gutter to 194 above a tray that has gone.
    tray_.toggleEmoticons();
    timers_.advance(1000);
    EXPECT_EQ(recorder_.gutter, kBarHeight);
    EXPECT_EQ(timers_.activeCount(), 0u);
}

TEST_F(MediaTrayTest, EmoticonsThenPacksCrossFadesWithoutSlidingOutAndIn) {
    tray_.toggleEmoticons();
    timers_.advance(1000);
    recorder_.take();
    tray_.toggleMessagePacks();
    EXPECT_THAT(recorder_.take(), ElementsAre("fade 1 0"));
    // The emoticons must stay visible while they fade out.
    EXPECT_FALSE(recorder_.emoticonsHidden);
    // The pack list waits for the fade; the emoticons hide once it is over.
    timers_.advance(200);
    EXPECT_THAT(recorder_.take(), ElementsAre("hide emoticons", "packs"));

    tray_.toggleEmoticons();
    // In this direction the panel is shown first, because a hidden one could not be seen fading
    // in.
    EXPECT_THAT(recorder_.take(), ElementsAre("show emoticons", "fade 0 1"));
}

TEST_F(MediaTrayTest, BackToEmoticonsDuringTheFadeKeepsThemShown) {
    tray_.toggleEmoticons();
    tray_.toggleMessagePacks();
    // The switch to the packs left a step waiting that hides the emoticons. Returning to them has
    // to drop it, or they would vanish while they are the panel in use.
    tray_.toggleEmoticons();
    timers_.advance(1000);
    EXPECT_FALSE(recorder_.emoticonsHidden);
}

TEST_F(MediaTrayTest, ThePackListIsRequestedOnceAfterTheSlideThenOnPurchaseAndCacheClearing) {
    api::VX_EmitEvent("VXMessagePackPurchasedNotification", nullptr);
    api::VX_EmitEvent("notification/received/clearcache", nullptr);
    // Before the packs have been asked for once, neither event causes a request.
    EXPECT_THAT(recorder_.take(), IsEmpty());

    tray_.toggleMessagePacks();
    EXPECT_THAT(recorder_.take(),
                ElementsAre("fitText", "slide 0 150", "alphas 1 0", "hide emoticons"));
    // The flag is set as soon as the packs are chosen, although the request itself waits for the
    // slide to end.
    EXPECT_TRUE(tray_.messagePacksRequested());
    timers_.advance(250);
    EXPECT_THAT(recorder_.take(), ElementsAre("gutter 194", "packs"));

    // Closes and reopens the tray three times; the list is already there, so none of these rounds
    // may ask for it again.
    for (int i = 0; i < 3; ++i) {
        tray_.toggleMessagePacks();
        tray_.toggleMessagePacks();
        timers_.advance(1000);
    }
    // The store announces a purchase by name.
    api::VX_EmitEvent("VXMessagePackPurchasedNotification", nullptr);
    api::VX_EmitEvent("notification/received/clearcache", nullptr);
    std::vector<std::string> requests;
    for (const std::string& entry : recorder_.take()) {
        // Keeps the requests and leaves out the slides and gutters of the rounds above. Just two
        // remain, one for each event, and both clear the cache.
        if (entry.starts_with("packs")) {
            requests.push_back(entry);
        }
    }
    EXPECT_THAT(requests, ElementsAre("packs clear", "packs clear"));
}

TEST_F(MediaTrayTest, TheEntriesPageDisablesTheComposerUntilTheTrayCloses) {
    // Tab 1 is the entries page, which turns the composer off.
    recorder_.tab = 1;
    tray_.toggleMessagePacks();
    EXPECT_FALSE(recorder_.composerEnabled);
    tray_.toggleEmoticons();
    // Switching panels is not enough to turn the composer on again; only closing the tray does
    // that.
    EXPECT_FALSE(recorder_.composerEnabled);
    tray_.toggleEmoticons();
    EXPECT_TRUE(recorder_.composerEnabled);
}

TEST_F(MediaTrayTest, AReadOnlyPeriodSlidesTheTrayOutAndKeepsTheMode) {
    tray_.toggleEmoticons();
    timers_.advance(1000);
    tray_.updateForReadOnly(true);
    EXPECT_FALSE(tray_.isShowingMediaTray());
    // The mode is kept while the tray is out, which lets it come back with the same panel when the
    // period ends.
    EXPECT_EQ(tray_.mode(), media::MediaTrayController::kEmoticons);
    EXPECT_EQ(recorder_.gutter, kBarHeight);
    tray_.updateForReadOnly(false);
    timers_.advance(1000);
    EXPECT_TRUE(tray_.isShowingMediaTray());
    EXPECT_EQ(recorder_.gutter, kBarHeight + kTrayHeight);

    // A tray that was not opened has nothing to slide out or bring back, so both changes must
    // leave the log empty.
    media::MediaTrayController closed{recorder_, recorder_, recorder_, &timers_};
    recorder_.take();
    closed.updateForReadOnly(false);
    closed.updateForReadOnly(true);
    EXPECT_THAT(recorder_.log, IsEmpty());
}

TEST(EmoticonPanel, OneEntryPerPictureInTheTablesOrderAndSelectionSendsItsCode) {
    const std::vector<std::pair<QString, QString>> dictionary = {{":)", "bundle://smile.png"},
                                                                 {":-)", "bundle://smile.png"},
                                                                 {":(", "bundle://sad.png"},
                                                                 {"(ninja)", "bundle://ninja.png"}};
    std::vector<QString> selected;
    // The first list sets the order. The code :-) is dropped because its picture already stands
    // under :), and (nope) because the dictionary has no picture for it, which leaves three
    // entries.
    media::EmoticonPanelController panel({"(ninja)", ":)", ":-)", "(nope)", ":("}, dictionary,
                                         [&](const QString& code) { selected.push_back(code); });
    std::vector<QString> codes;
    for (const chatlog::EmoticonModel& entry : panel.emoticons()) {
        codes.push_back(entry.code());
    }
    EXPECT_THAT(codes, ElementsAre("(ninja)", ":)", ":("));

    // No index and an index beyond the three entries send nothing. With 2 and 1 together a single
    // code is sent, that of entry 1.
    panel.selectionIndexesChanged({});
    panel.selectionIndexesChanged({7});
    panel.selectionIndexesChanged({2, 1});
    EXPECT_THAT(selected, ElementsAre(":)"));
}

TEST(EmoticonPanel, TheProgramsTableGivesEveryPickerCodeOnce) {
    media::EmoticonPanelController panel([](const QString&) {});
    // An empty list would pass the comparison below without checking anything.
    ASSERT_FALSE(panel.emoticons().empty());
    // Compares each pair once, so a picture listed under two codes is found wherever the two
    // stand.
    for (std::size_t i = 0; i < panel.emoticons().size(); ++i) {
        for (std::size_t j = i + 1; j < panel.emoticons().size(); ++j) {
            EXPECT_NE(panel.emoticons()[i].imageURL(), panel.emoticons()[j].imageURL());
        }
    }
}

} // namespace

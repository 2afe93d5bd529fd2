/*
 * Drives the camera sheet's controller and the real capture control with fake cameras, a fake view
 * and recorded alerts. A test opens the sheet, which starts a session on the selected device,
 * pushes frames in with deliver(), clicks, and then reads the view's flags, the composed messages
 * and the log of starts and stops. Frames come only when a test delivers them, so the time between
 * a start and its first frame can be checked too. The last test leaves the controller out and
 * feeds the control from a second thread.
 */
#include "tests/support/core/StoreFixture.h"
#include "tests/support/ui/PickerFakes.h"
#include "ui/common/AlertPresenter.h"
#include "ui/quorvane/media/CameraCaptureController.h"
#include "ui/quorvane/media/ImageCaptureControl.h"
#include "ui/quorvane/media/ImageProcessor.h"
#include "ui/quorvane/media/tests/FakeCamera.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageReader>

#include <atomic>
#include <thread>

namespace {

using ::testing::ElementsAre;

// What the live view shows, with the first-frame reports counted (from any thread).
class FakeDisplay final : public media::ImageCaptureDisplay {
public:
    // No method of the display clears this flag, so it tells that the spinner was asked for, not
    // that it is still turning.
    void showSpinner() override { spinner = true; }
    void frameDidArrive(bool first) override {
        ++frames;
        if (first) {
            ++firsts;
        }
    }
    void setHintText(const QString& text) override { hint = text; }

    bool spinner = false;
    std::atomic<int> frames{0};
    std::atomic<int> firsts{0};
    QString hint;
};

class FakeCameraView final : public media::CameraCaptureView {
public:
    FakeCameraView(media::CameraSource& cameras, ui::AlertPresenter& alerts)
        : control(cameras, display, alerts) {}

    void beginSheet(const void* window) override {
        state.sheetWindow = window;
        state.sheetShown = true;
    }
    void endSheet() override { state.sheetShown = false; }
    [[nodiscard]] const void* windowHandle() const override { return this; }
    [[nodiscard]] QImage image() const override { return state.image; }
    void setImage(const QImage& image) override { state.image = image; }
    void setSendButtonEnabled(bool enabled) override { state.sendEnabled = enabled; }
    [[nodiscard]] media::ImageCaptureControl& captureView() override { return control; }
    void setDeviceTitles(const QStringList& list) override {
        titles = list;
        // Filling the chooser selects its first entry, or -1 when there is none. A test that
        // changes the device sets selected itself and then calls captureDeviceChanged().
        selected = list.isEmpty() ? -1 : 0;
    }
    [[nodiscard]] int selectedDeviceIndex() const override { return selected; }
    void setCaptureViewVisible(bool visible) override { captureViewVisible = visible; }
    void setImageViewVisible(bool visible) override { imageViewVisible = visible; }
    void setCaptureButtonVisible(bool visible) override { captureButtonVisible = visible; }
    void setCaptureButtonEnabled(bool enabled) override { captureButtonEnabled = enabled; }
    void setDeviceChooserVisible(bool visible) override { chooserVisible = visible; }
    void setHintVisible(bool visible) override { hintVisible = visible; }
    void showNoCamera(const QString& text) override { noCamera = text; }

    mediatest::PickerViewState state;
    FakeDisplay display;
    // Declared after display, so that the display exists when the control is given it and is
    // destroyed after the control.
    media::ImageCaptureControl control;
    QStringList titles;
    int selected = -1;
    bool captureViewVisible = false;
    bool imageViewVisible = false;
    bool captureButtonVisible = false;
    bool captureButtonEnabled = false;
    bool chooserVisible = false;
    bool hintVisible = false;
    QString noCamera;
};

TEST(CameraFitting, FramesLargerThan640By480FitAlongTheSideThatOverflowsMore) {
    struct Case {
        QSize frame;
        QSize taken;
    };
    // The smaller of 640/width and 480/height is the factor, and it never enlarges. 800x480
    // overflows in width only: 640/800 = 0.8 gives 640x384. 640x600 overflows in height only:
    // 480/600 = 0.8 gives 512x480. 1000x1000 overflows both ways, 0.64 against 0.48, so the height
    // decides and gives 480x480. 320x240 stays as it is.
    const Case cases[] = {
        {{1280, 720}, {640, 360}}, {{640, 480}, {640, 480}},   {{720, 1280}, {270, 480}},
        {{320, 240}, {320, 240}},  {{1920, 1080}, {640, 360}}, {{800, 480}, {640, 384}},
        {{640, 600}, {512, 480}},  {{1000, 1000}, {480, 480}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(media::CameraCaptureController::fittedFrameSize(c.frame), c.taken)
            << c.frame.width() << "x" << c.frame.height();
    }
}

class CameraCaptureTest : public qvtest::StoreFixture {
protected:
    CameraCaptureTest() {
        // Set after the view and the controller are built: the list counts when the sheet is
        // presented, so a test may still change it before that.
        cameras_.devices = {{"cam0", "Built-in Camera"}, {"cam1", "USB Camera"}};
        controller_.setDelegate(&delegate_);
    }

    // Only its address is used, as the handle of the chat window; the fake view stores it and
    // never reads through it.
    const int chatWindow_ = 0;
    mediatest::FakeCameraSource cameras_;
    ui::RecordingAlertPresenter alerts_;
    FakeCameraView view_{cameras_, alerts_};
    mediatest::RecordingComposeDelegate delegate_;
    // Declared last, so that it is destroyed before the view, the cameras, the alerts and the
    // delegate that it was given.
    media::CameraCaptureController controller_{view_, cameras_, alerts_};
};

TEST_F(CameraCaptureTest, WithACameraTheSheetOpensLiveOnTheFirstDevice) {
    controller_.presentModalForWindow(&chatWindow_);
    EXPECT_TRUE(view_.state.sheetShown);
    EXPECT_THAT(view_.titles, ElementsAre("Built-in Camera", "USB Camera"));
    EXPECT_TRUE(controller_.inCaptureMode());
    EXPECT_THAT(*cameras_.log, ElementsAre("start cam0"));
    EXPECT_TRUE(view_.captureViewVisible);
    EXPECT_TRUE(view_.chooserVisible);
    EXPECT_TRUE(view_.hintVisible);
    EXPECT_FALSE(view_.imageViewVisible);
    // In live mode a click on the video takes the picture, so the capture button is hidden
    // although it is enabled. Send is enabled before any frame has come.
    EXPECT_FALSE(view_.captureButtonVisible);
    EXPECT_TRUE(view_.captureButtonEnabled);
    EXPECT_TRUE(view_.state.sendEnabled);
    EXPECT_EQ(view_.display.hint, "Click to capture");
    EXPECT_TRUE(view_.display.spinner);
}

TEST_F(CameraCaptureTest, WithoutACameraTheSheetOpensOnAnEmptyPictureWithNothingToSend) {
    cameras_.devices.clear();
    controller_.presentModalForWindow(&chatWindow_);
    EXPECT_FALSE(controller_.inCaptureMode());
    // An empty log shows that no session was even tried, since a failed start would be logged as
    // well.
    EXPECT_TRUE(cameras_.log->empty());
    EXPECT_TRUE(view_.imageViewVisible);
    EXPECT_FALSE(view_.captureViewVisible);
    EXPECT_FALSE(view_.captureButtonEnabled);
    EXPECT_FALSE(view_.state.sendEnabled);
}

TEST_F(CameraCaptureTest, AClickTakesTheLatestFrameFittedAndTheCaptureButtonGoesBackLive) {
    controller_.presentModalForWindow(&chatWindow_);
    // Two colours tell the frames apart: the click must take the later, blue one, while only the
    // earlier one is reported as the first of its session.
    ASSERT_TRUE(cameras_.deliver({1280, 720}, Qt::red));
    ASSERT_TRUE(cameras_.deliver({1280, 720}, Qt::blue));
    EXPECT_EQ(view_.display.firsts.load(), 1);

    view_.control.mouseDown();
    EXPECT_FALSE(controller_.inCaptureMode());
    // 1280x720 is halved to fit 640x480: the width needs the factor 0.5, the height only 0.67.
    EXPECT_EQ(view_.state.image.size(), QSize(640, 360));
    EXPECT_EQ(view_.state.image.pixelColor(10, 10), QColor(Qt::blue));
    EXPECT_TRUE(view_.state.sendEnabled);
    EXPECT_TRUE(view_.captureButtonVisible);
    EXPECT_FALSE(view_.control.isCapturing());
    // Taking the picture ends the session, so going back live has to start the camera a second
    // time.
    EXPECT_THAT(*cameras_.log, ElementsAre("start cam0", "stop cam0"));

    controller_.captureButtonClicked();
    EXPECT_TRUE(controller_.inCaptureMode());
    EXPECT_THAT(*cameras_.log, ElementsAre("start cam0", "stop cam0", "start cam0"));
    // A new session waits for its own first frame.
    EXPECT_TRUE(view_.control.GetCurrentFrame().isNull());
}

TEST_F(CameraCaptureTest, SendInLiveModeTakesTheCurrentFrameAndSendsItInOneStep) {
    controller_.presentModalForWindow(&chatWindow_);
    // 800x600 overflows both sides by the same factor, 0.8, so the sent picture must measure
    // exactly 640x480.
    ASSERT_TRUE(cameras_.deliver({800, 600}, Qt::green));
    controller_.sendButtonClicked();

    ASSERT_EQ(delegate_.composed.size(), 1u);
    EXPECT_EQ(delegate_.composed[0].type, "image/jpeg");
    QBuffer buffer;
    buffer.setData(delegate_.composed[0].payload);
    // The size is read from the encoded payload, so this checks what is really sent and not the
    // picture in the view.
    EXPECT_EQ(QImageReader(&buffer).size(), QSize(640, 480));
    EXPECT_FALSE(view_.state.sheetShown);
    EXPECT_FALSE(view_.control.isCapturing());
}

TEST_F(CameraCaptureTest, SendAfterGoingBackLiveSendsTheNewFrameNotTheOldPicture) {
    controller_.presentModalForWindow(&chatWindow_);
    ASSERT_TRUE(cameras_.deliver({320, 240}, Qt::red));
    controller_.captureImage();
    controller_.captureButtonClicked();
    // Both frames are small enough to stay unscaled and differ in size, so the size of the sent
    // picture alone tells which of them it was.
    ASSERT_TRUE(cameras_.deliver({160, 120}, Qt::blue));
    controller_.sendButtonClicked();

    ASSERT_EQ(delegate_.composed.size(), 1u);
    QBuffer buffer;
    buffer.setData(delegate_.composed[0].payload);
    EXPECT_EQ(QImageReader(&buffer).size(), QSize(160, 120));
}

TEST_F(CameraCaptureTest, ATakerOfPicturesGetsTheSnapshotItselfAndNoMessageIsMade) {
    std::vector<QImage> taken;
    controller_.setPictureTaken([&](const QImage& picture) {
        // The sheet and its camera are done by the time the picture arrives.
        EXPECT_FALSE(view_.state.sheetShown);
        EXPECT_FALSE(view_.control.isCapturing());
        taken.push_back(picture);
    });
    controller_.presentModalForWindow(&chatWindow_);
    // Nothing to take yet: the sheet stays.
    controller_.sendButtonClicked();
    EXPECT_TRUE(taken.empty());
    EXPECT_TRUE(view_.state.sheetShown);

    controller_.captureButtonClicked();
    ASSERT_TRUE(cameras_.deliver({1280, 720}, Qt::green));
    controller_.sendButtonClicked();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].size(), QSize(640, 360));
    // The exact colour can be compared because the picture is handed over as an image, not as the
    // JPEG that a message carries.
    EXPECT_EQ(taken[0].pixelColor(5, 5), QColor(Qt::green));
    EXPECT_TRUE(delegate_.composed.empty());
}

TEST_F(CameraCaptureTest, SwitchingCamerasEndsTheOldSessionBeforeTheNewOneStarts) {
    controller_.presentModalForWindow(&chatWindow_);
    view_.selected = 1;
    controller_.captureDeviceChanged();
    // With no device selected, the running session ends and none follows, so the log closes with
    // the stop of cam1.
    view_.selected = -1;
    controller_.captureDeviceChanged();
    EXPECT_THAT(*cameras_.log, ElementsAre("start cam0", "stop cam0", "start cam1", "stop cam1"));
}

TEST_F(CameraCaptureTest, ACameraThatCannotOpenIsReportedAndTheSheetStaysLiveWithoutVideo) {
    // The fake source refuses this id: it returns no session and gives its failure text, which the
    // alert must show unchanged.
    cameras_.failing = {"cam0"};
    controller_.presentModalForWindow(&chatWindow_);
    ASSERT_EQ(alerts_.alerts().size(), 1u);
    EXPECT_EQ(alerts_.alerts()[0].message, cameras_.failure);
    // Live mode and capturing are separate states: the controller stays in live mode while the
    // control has no session, and the spinner is not shown for a camera that never started.
    EXPECT_TRUE(controller_.inCaptureMode());
    EXPECT_FALSE(view_.control.isCapturing());
    EXPECT_FALSE(view_.display.spinner);
}

TEST_F(CameraCaptureTest, CancelEndsTheCaptureAndClosesTheSheet) {
    controller_.presentModalForWindow(&chatWindow_);
    controller_.cancelButtonClicked();
    EXPECT_FALSE(view_.state.sheetShown);
    EXPECT_FALSE(view_.control.isCapturing());
    // The stop is written by the session's destructor, so this line proves that the session was
    // really given up.
    EXPECT_THAT(*cameras_.log, ElementsAre("start cam0", "stop cam0"));
    EXPECT_TRUE(delegate_.composed.empty());
    // Ending twice is harmless.
    view_.control.EndCapture();
}

TEST(ImageCaptureControlTest, FramesFromTheCaptureThreadAreCopiedWholeUnderTheLock) {
    mediatest::FakeCameraSource cameras;
    cameras.devices = {{"cam0", "Camera"}};
    ui::RecordingAlertPresenter alerts;
    FakeDisplay display;
    media::ImageCaptureControl control(cameras, display, alerts);
    // The session must run before the thread starts, as deliver() hands nothing over without one.
    ASSERT_TRUE(control.SetCaptureDevice(cameras.devices[0]));

    // The capture thread keeps delivering until the main thread has read enough copies.
    std::atomic<bool> stop{false};
    // A plain int is enough: only the capture thread changes it, and the main thread reads it
    // after join().
    int delivered = 0;
    std::thread capture([&] {
        const Qt::GlobalColor colours[] = {Qt::red, Qt::green, Qt::blue};
        while (!stop) {
            cameras.deliver({64, 48}, colours[delivered % 3]);
            ++delivered;
        }
    });
    int taken = 0;
    while (taken < 500) {
        const QImage frame = control.GetCurrentFrame();
        // No frame has arrived yet; such rounds do not count towards the 500 copies.
        if (frame.isNull()) {
            continue;
        }
        ++taken;
        // Each copy is one whole frame: one colour from corner to corner.
        if (frame.pixel(0, 0) != frame.pixel(63, 47)) {
            // The loop is left without returning from the test, because the thread must still be
            // stopped and joined: destroying a joinable std::thread ends the program.
            ADD_FAILURE() << "torn frame";
            break;
        }
    }
    stop = true;
    capture.join();
    // The session outlives the thread, so each delivery reached the control and had to be
    // reported, just one of them as the first.
    EXPECT_EQ(display.frames.load(), delivered);
    EXPECT_EQ(display.firsts.load(), 1);
    control.EndCapture();
    // Ending the capture also drops the last frame, so no old picture can be taken afterwards.
    EXPECT_TRUE(control.GetCurrentFrame().isNull());
}

} // namespace

/*
 * Drives the media widgets through a real QApplication, with fakes for the camera, the position
 * source, the alerts and the compose delegates. A test opens a window for a chat window, feeds it
 * input by clipboard, key, click or fake device, then reads back both the widgets and what the
 * delegate or the device log recorded. Changes that arrive over the event loop are polled with
 * waitFor; the others are checked straight after the call. The clipboard, the environment
 * variables and the map host override are shared by the whole process, so a test sets what it
 * needs before it relies on it.
 */
#include "core/api/ApiContacts.h"
#include "platform/location/FakePositionSource.h"
#include "tests/support/Bindings.h"
#include "tests/support/PumpableMainQueue.h"
#include "tests/support/TestApplication.h"
#include "tests/support/core/ApiObjectsFixture.h"
#include "tests/support/core/StoreFixture.h"
#include "tests/support/ui/LocationSharingFakes.h"
#include "tests/support/ui/PickerFakes.h"
#include "ui/common/AlertPresenter.h"
#include "ui/common/ServiceHosts.h"
#include "ui/common/map/MapView.h"
#include "ui/quorvane/media/CameraCaptureWindow.h"
#include "ui/quorvane/media/EmoticonPanelController.h"
#include "ui/quorvane/media/EmoticonPanelView.h"
#include "ui/quorvane/media/ImageCaptureWidget.h"
#include "ui/quorvane/media/LocationSharingWindow.h"
#include "ui/quorvane/media/MediaTrayWidget.h"
#include "ui/quorvane/media/PhotoPickerWindow.h"
#include "ui/quorvane/media/PickerSheet.h"
#include "ui/quorvane/media/tests/FakeCamera.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <functional>
#include <thread>

namespace {

using ::testing::ElementsAre;

// Runs the event loop until the condition holds or two seconds pass.
bool waitFor(const std::function<bool()>& condition) {
    // The limit bounds a failing test: a condition that never comes true costs two seconds, not a
    // hang.
    const QDeadlineTimer deadline(2000);
    while (!condition() && !deadline.hasExpired()) {
        // Each pass handles events for at most 20 ms and then sleeps 5 ms, so animations and
        // posted calls advance without a busy loop.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    // Asked once more, so a condition that came true in the last pass still counts after the
    // deadline.
    return condition();
}

class MediaWidgetTest : public qvtest::StoreFixture {
protected:
    // Widgets may only be built once a QApplication exists, and the test bodies build theirs after
    // this constructor.
    MediaWidgetTest() { qvtest::testApplication<QApplication>(); }
};

TEST_F(MediaWidgetTest, EmoticonPanelListsThePicturesAndAClickPicksTheSameOneAgainAndAgain) {
    std::vector<QString> picked;
    media::EmoticonPanelController controller([&](const QString& code) { picked.push_back(code); });
    media::EmoticonPanelView view(controller);
    ASSERT_EQ(view.model()->rowCount(), static_cast<int>(controller.emoticons().size()));
    // Row 1 rather than row 0, so a view that always picked its first picture would fail.
    const QModelIndex second = view.model()->index(1, 0);
    EXPECT_EQ(second.data(Qt::ToolTipRole).toString(), controller.emoticons()[1].code());
    EXPECT_FALSE(second.data(Qt::DecorationRole).value<QImage>().isNull());

    // The selection is made by hand, because emitting clicked alone does not select as a mouse
    // click would. The last check then shows that the view clears it, which leaves the same
    // picture free to be picked again.
    view.selectionModel()->select(second, QItemSelectionModel::Select);
    emit view.clicked(second);
    emit view.clicked(second);
    EXPECT_THAT(picked,
                ElementsAre(controller.emoticons()[1].code(), controller.emoticons()[1].code()));
    EXPECT_FALSE(view.selectionModel()->hasSelection());
}

TEST_F(MediaWidgetTest, TraySlidesUnderTheComposerBarWhichRisesOnTopOfIt) {
    QWidget content;
    content.resize(400, 500);
    QWidget composerBar(&content);
    // The bar sits on the bottom edge of the content: 500 - 44 = 456.
    composerBar.setGeometry(0, 456, 400, 44);
    media::EmoticonPanelController emoticons([](const QString&) {});
    media::MediaTrayWidget tray(content, composerBar, nullptr, emoticons);

    // The arguments are the start and end offsets, here from closed to fully open. The call
    // returns before the move is over, so the positions are waited for.
    EXPECT_DOUBLE_EQ(tray.animateFrames(0, tray.trayHeight()), 0.25);
    // Open, the tray takes the bottom 150 pixels and starts at y 350; the bar of 44 ends where the
    // tray begins, at 500 - 150 - 44 = 306.
    ASSERT_TRUE(waitFor([&] { return composerBar.y() == 500 - 150 - 44; }));
    EXPECT_EQ(tray.geometry(), QRect(0, 350, 400, 150));

    tray.animateFrames(-tray.trayHeight(), 0);
    ASSERT_TRUE(waitFor([&] { return composerBar.y() == 456; }));
    // Closed, the tray starts at the lower edge of the content, where its parent clips it from
    // view.
    EXPECT_EQ(tray.y(), 500);

    // The first value is for the packs, the second for the emoticons. Without animation both apply
    // at once and the returned time is 0, while the animated call below needs a wait.
    EXPECT_DOUBLE_EQ(tray.setPanelAlphas(0.0, 1.0, false), 0.0);
    EXPECT_DOUBLE_EQ(tray.packAlpha(), 0.0);
    EXPECT_DOUBLE_EQ(tray.emoticonAlpha(), 1.0);
    tray.setPanelAlphas(1.0, 0.0, true);
    ASSERT_TRUE(waitFor([&] { return tray.emoticonAlpha() == 0.0; }));
    EXPECT_DOUBLE_EQ(tray.packAlpha(), 1.0);
}

TEST_F(MediaWidgetTest, PhotoPickerPastesFromTheClipboardAndSendsFromItsSheet) {
    QWidget chatWindow;
    ui::RecordingAlertPresenter alerts;
    mediatest::RecordingComposeDelegate delegate;
    media::PhotoPickerWindow picker(alerts);
    picker.controller().setDelegate(&delegate);
    // Shown without the file dialog, which would wait for the user.
    picker.controller().MediaPickerController::presentModalForWindow(
        static_cast<const QWidget*>(&chatWindow));
    // The checks below dereference the sheet, so a missing one has to end the test here.
    ASSERT_NE(picker.sheet(), nullptr);
    EXPECT_EQ(picker.sheet()->parentWidget(), &chatWindow);
    EXPECT_EQ(picker.sheet()->windowModality(), Qt::WindowModal);
    EXPECT_FALSE(picker.sheet()->sendButton().isEnabled());

    // Text is no picture: pasting it must leave Send disabled.
    QApplication::clipboard()->setText(QStringLiteral("just words"));
    picker.controller().paste();
    EXPECT_FALSE(picker.sheet()->sendButton().isEnabled());

    QImage photo(120, 90, QImage::Format_RGB32);
    photo.fill(Qt::darkCyan);
    QApplication::clipboard()->setImage(photo);
    picker.controller().paste();
    ASSERT_TRUE(picker.sheet()->sendButton().isEnabled());
    picker.sheet()->sendButton().click();
    ASSERT_EQ(delegate.composed.size(), 1u);
    // The pasted picture is raw RGB pixels, so the JPEG type shows that the picker encodes it
    // before it composes.
    EXPECT_EQ(delegate.composed[0].type, "image/jpeg");
    EXPECT_FALSE(picker.sheet()->isVisible());
}

TEST_F(MediaWidgetTest, ReturnInThePhotoPickerSendsEvenWithTheFocusOnCancel) {
    QWidget chatWindow;
    ui::RecordingAlertPresenter alerts;
    mediatest::RecordingComposeDelegate delegate;
    media::PhotoPickerWindow picker(alerts);
    picker.controller().setDelegate(&delegate);
    picker.controller().MediaPickerController::presentModalForWindow(
        static_cast<const QWidget*>(&chatWindow));
    media::PickerSheet& sheet = *picker.sheet();
    EXPECT_TRUE(sheet.sendButton().isDefault());
    // While Send waits for a picture, the focus lands on Cancel, as it does when the sheet
    // comes up; Return then does nothing rather than cancel.
    QFocusEvent focusIn(QEvent::FocusIn, Qt::TabFocusReason);
    // Qt can make a push button its dialog's default when focus comes in. Sending the event
    // directly tests this without needing an active window.
    QApplication::sendEvent(&sheet.cancelButton(), &focusIn);
    EXPECT_FALSE(sheet.cancelButton().isDefault());
    // The key goes to the sheet, not to a button, so it can only act through the default button,
    // and Send is still disabled.
    QTest::keyClick(&sheet, Qt::Key_Return);
    EXPECT_TRUE(sheet.isVisible());

    QImage photo(120, 90, QImage::Format_RGB32);
    photo.fill(Qt::darkCyan);
    QApplication::clipboard()->setImage(photo);
    picker.controller().paste();
    QTest::keyClick(&sheet, Qt::Key_Return);
    EXPECT_EQ(delegate.composed.size(), 1u);
    EXPECT_FALSE(sheet.isVisible());
}

TEST_F(MediaWidgetTest, ThePhotoPickersOpenDialogStartsInThePicturesFolderOrAtHome) {
    // Kept to be put back at the end, since the environment outlives this test.
    const QByteArray home = qgetenv("HOME");
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    qputenv("HOME", folder.path().toUtf8());
    // On Linux, Qt looks up the Pictures folder in a user-dirs file in the config folder.
    // Unsetting the variable moves that lookup under the temporary home, away from the settings of
    // whoever runs the test.
    qunsetenv("XDG_CONFIG_HOME");
    QWidget chatWindow;
    ui::RecordingAlertPresenter alerts;
    media::PhotoPickerWindow picker(alerts);
    // Presents the picker, reads the folder its file dialog opened in and dismisses the dialog
    // again. Without a dialog it returns an empty string, which matches neither expected path.
    const auto openedIn = [&] {
        picker.controller().presentModalForWindow(static_cast<const QWidget*>(&chatWindow));
        auto* const dialog = picker.sheet()->findChild<QFileDialog*>();
        const QString opened = dialog != nullptr ? dialog->directory().absolutePath() : QString();
        if (dialog != nullptr) {
            dialog->reject();
        }
        // Runs pending deleteLater calls now, so that a dialog disposed of that way is not found
        // again by the next call.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return opened;
    };
    EXPECT_EQ(openedIn(), QDir(folder.path()).absolutePath());
    ASSERT_TRUE(QDir(folder.path()).mkdir("Pictures"));
    EXPECT_EQ(openedIn(), QDir(folder.path() + "/Pictures").absolutePath());
    qputenv("HOME", home);
    // qgetenv gives an empty array for an unset variable, so an empty value means there is nothing
    // to restore.
    if (!config.isEmpty()) {
        qputenv("XDG_CONFIG_HOME", config);
    }
}

TEST_F(MediaWidgetTest, CameraSheetHidesTheSpinnerAtTheFirstFrameAndAClickTakesThePicture) {
    QWidget chatWindow;
    mediatest::FakeCameraSource cameras;
    cameras.devices = {{"cam0", "Camera"}};
    ui::RecordingAlertPresenter alerts;
    media::CameraCaptureWindow camera(cameras, alerts);
    camera.controller().presentModalForWindow(static_cast<const QWidget*>(&chatWindow));
    EXPECT_TRUE(camera.liveView().isSpinnerVisible());

    // The frame comes from a second thread, and the join ends that thread before the event loop is
    // pumped. The wait then covers whatever still has to reach the view on the main thread.
    std::thread([&] { cameras.deliver({1280, 720}, Qt::yellow); }).join();
    ASSERT_TRUE(waitFor([&] { return !camera.liveView().isSpinnerVisible(); }));

    camera.liveView().resize(320, 240);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&camera.liveView(), &press);
    EXPECT_FALSE(camera.controller().inCaptureMode());
    // The frame of 1280 x 720 is halved on both sides to 640 x 360, which keeps its shape.
    EXPECT_EQ(camera.image().size(), QSize(640, 360));
    EXPECT_TRUE(camera.sheet()->sendButton().isEnabled());
    // Taking the picture also stops the camera, before the sheet is cancelled.
    EXPECT_THAT(*cameras.log, ElementsAre("start cam0", "stop cam0"));
    // Cancelled while the fake camera and the alerts still exist, ahead of their destruction at
    // the end of the scope.
    camera.controller().cancelButtonClicked();
}

TEST_F(MediaWidgetTest, CameraSheetWithoutACameraSaysSoInThePicturesPlace) {
    QWidget chatWindow;
    mediatest::FakeCameraSource cameras;
    ui::RecordingAlertPresenter alerts;
    media::CameraCaptureWindow camera(cameras, alerts);
    camera.controller().presentModalForWindow(static_cast<const QWidget*>(&chatWindow));
    EXPECT_FALSE(camera.controller().inCaptureMode());
    const QLabel& frame = camera.sheet()->imageView();
    // isVisibleTo asks whether the label would show if the sheet does, so the result does not
    // depend on the chat window, which is never shown here.
    EXPECT_TRUE(frame.isVisibleTo(camera.sheet()));
    EXPECT_EQ(frame.text(), "No camera was found. Connect a camera, then open this window again.");
    EXPECT_FALSE(camera.sheet()->sendButton().isEnabled());
    camera.controller().cancelButtonClicked();
}

// The location sheet on screen, over fake position sources; the user's own contact is Alice.
class LocationSheetWidgetTest : public qvtest::ApiObjectsFixture {
protected:
    LocationSheetWidgetTest() {
        qvtest::testApplication<QApplication>();
        // Nothing listens there: the map asks no host outside this machine for its ground.
        ui::ServiceHosts::setStaticMapHostOverride(QStringLiteral("127.0.0.1:1"));
        me = makeContact(2001);
        VX_CONTACTDATA record{};
        // The flags name the fields that the update reads; only the nickname is set.
        record.uFlags = VX_CONTACTDATA::kNickname;
        record.szNickname = "Alice";
        api::VX_UpdateContact(me, &record, true);
        sheet_ = std::make_unique<media::LocationSharingWindow>(&sources_);
        sheet_->controller().setDelegate(&delegate_);
    }
    ~LocationSheetWidgetTest() override {
        // Reset by hand so that the window and its map are gone before the host override is
        // lifted. Left to the members, they would still exist when the override is cleared.
        sheet_.reset();
        ui::ServiceHosts::setStaticMapHostOverride(QString());
    }

    // The map's picture request reports through the main queue.
    qvtest::PumpableMainQueue mainQueue_;
    // Declared after the queue it binds, so it is undone before the queue is destroyed.
    qvtest::ScopedMainQueue binding_{mainQueue_};
    platform::location::FakePositionSources sources_;
    mediatest::RecordingLocationDelegate delegate_;
    // Holds pointers to the sources and the delegate, so it must go before them.
    std::unique_ptr<media::LocationSharingWindow> sheet_;
};

TEST_F(LocationSheetWidgetTest, TheLabelGivesWayToTheMapWithTheOwnMarkerAndSendCloses) {
    QWidget chatWindow;
    chatWindow.show();
    media::LocationSharingSheet& sheet = *sheet_->sheet();
    sheet_->controller().presentModalForWindow(&chatWindow);
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(sheet.parentWidget(), &chatWindow);
    EXPECT_EQ(sheet.windowModality(), Qt::WindowModal);
    EXPECT_FALSE(sheet.label().isHidden());
    EXPECT_EQ(sheet.label().text(), QStringLiteral("Scanning for local information..."));
    EXPECT_TRUE(sheet.mapView().isHidden());
    EXPECT_FALSE(sheet.sendButton().isEnabled());

    // Latitude, longitude and accuracy. The checks follow without a wait, so the sheet has to
    // react within this call.
    sources_.last()->push(53.5547, 9.9963, 10.0);
    EXPECT_TRUE(sheet.label().isHidden());
    EXPECT_FALSE(sheet.mapView().isHidden());
    EXPECT_TRUE(sheet.sendButton().isEnabled());
    ui::MapView& map = sheet.mapView();
    ASSERT_EQ(map.markerCount(), 1);
    EXPECT_EQ(map.marker(0).title, QStringLiteral("Alice"));
    EXPECT_DOUBLE_EQ(map.marker(0).latitude, 53.5547);
    EXPECT_DOUBLE_EQ(map.marker(0).accuracy, 10.0);
    EXPECT_FALSE(map.marker(0).picture.isNull()) << "the blue contact marker";
    EXPECT_EQ(map.selectedMarker(), 0);
    EXPECT_NEAR(map.centerLatitude(), 53.5547, 1e-9);
    EXPECT_NEAR(map.centerLongitude(), 9.9963, 1e-9);

    sheet.sendButton().click();
    ASSERT_EQ(delegate_.composed.size(), 1U);
    EXPECT_EQ(delegate_.composed[0].type, "text/loc_link");
    EXPECT_FALSE(sheet.isVisible());
    // Sending has to stop the device as well as close the sheet.
    EXPECT_FALSE(sources_.last()->updating());

    // Escape is Cancel: the sheet closes and the device stops.
    sheet_->controller().presentModalForWindow(&chatWindow);
    // last() is asked again after the second presentation rather than kept from the first.
    EXPECT_TRUE(sources_.last()->updating());
    // QDialog calls reject() for the Escape key, so this takes the same path.
    sheet.reject();
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_FALSE(sources_.last()->updating());
    // Still the one message from the first round: cancelling composes nothing.
    EXPECT_EQ(delegate_.composed.size(), 1U);
}

} // namespace

/*
 * Drives the picture well and the identity page with made-up Qt events and checks what they show,
 * pass on and refuse. The first fixture holds a bare 128 by 128 well with a recording delegate, so
 * pixels can be read at known points. The second puts the page into the account editor window,
 * loads it from a service record, and follows pictures from the picture taker or a drop to the
 * well and the identity controller. Most events go straight to the widget; the real cursor is
 * moved as well where the outcome depends on where the pointer rests.
 */
#include "ui/quorvane/account/tests/AccountFixture.h"

#include "core/api/ApiServices.h"
#include "core/api/Records.h"
#include "tests/support/FakeWebApiClient.h"
#include "tests/support/HandmadePNG.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestApplication.h"
#include "ui/quorvane/account/IdentityPageController.h"
#include "ui/quorvane/account/IdentityPageWidget.h"
#include "ui/quorvane/account/PictureFile.h"
#include "ui/quorvane/account/PictureTakerSheet.h"
#include "ui/quorvane/account/ProfilePageController.h"
#include "ui/quorvane/account/ServiceEditWindowView.h"
#include "ui/quorvane/account/VXEditableImageView.h"
#include "ui/quorvane/media/CameraSource.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEnterEvent>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

namespace {

using account::VXEditableImageView;

// QImage leaves new pixels uninitialised, so the fill is what makes each one the given colour.
QImage filled(int side, QColor colour) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

// Records what the view asks of its delegate. It owns the menu and hands out a plain pointer, so
// the menu lives as long as the delegate does.
class MenuDelegate final : public account::VXEditableImageViewDelegate {
public:
    // A null event is how the view says that the menu was asked for from the keyboard. Each
    // request is counted, whether or not the menu then opens.
    [[nodiscard]] QMenu* imageViewMenuForEvent(VXEditableImageView& /*view*/,
                                               QMouseEvent* event) override {
        ++asked;
        byKeyboard = event == nullptr;
        return menu.get();
    }
    // Text is appended, so both the number and the order of forwarded keys can be checked
    // afterwards.
    void imageViewRecievedKeyDownEvent(VXEditableImageView& /*view*/, QKeyEvent* event) override {
        keys += event->text();
    }
    // Claims the small letter x alone, which leaves other letters to show that unclaimed keys are
    // held back.
    [[nodiscard]] bool sendAndSwallowKeyDownEventsForKey(QChar key) override {
        return key == QLatin1Char('x');
    }
    QString keys;
    // Made once the application is.
    std::unique_ptr<QMenu> menu;
    int asked = 0;
    // Describes the latest request only, while the count above runs over the whole test.
    bool byKeyboard = false;
};

// Reports an empty device list and refuses to start a session, so the results do not depend on the
// cameras of the machine running the tests.
class NoCameras final : public media::CameraSource {
public:
    [[nodiscard]] std::vector<media::CameraDevice> videoInputDevices() const override { return {}; }
    [[nodiscard]] std::unique_ptr<media::CaptureSession>
    startSession(const media::CameraDevice& /*device*/, FrameHandler /*frames*/,
                 QString& error) override {
        error = QStringLiteral("no camera");
        return nullptr;
    }
};

class EditableImageViewTest : public ::testing::Test {
protected:
    EditableImageViewTest() {
        // Qt needs the application object before any widget exists, so this comes before the menu
        // and the view are made.
        qvtest::testApplication<QApplication>();
        delegate_.menu = std::make_unique<QMenu>();
        view_ = std::make_unique<VXEditableImageView>();
        // The pixel positions in the tests rely on this size: the centre is (64, 64), and
        // distances from the right and bottom edges count back from 128.
        view_->setFixedSize(128, 128);
        view_->setDelegate(&delegate_);
        view_->setImage(filled(128, Qt::red));
        // Collects a copy of each picture the view reports as dropped. Pictures set through
        // setImage are not expected here, so the list starts empty.
        view_->setImageDropped([this](const QImage& image) { dropped_.push_back(image); });
        view_->show();
    }
    // A menu left open by a failed assertion is closed while the view and the delegate still
    // exist.
    ~EditableImageViewTest() override { delegate_.menu->close(); }

    // Sends the enter event without moving the real cursor. Tests that depend on the pointer's
    // actual position have to set it themselves.
    void hover() {
        QEnterEvent enter(QPointF(64, 64), QPointF(64, 64), QPointF(64, 64));
        QApplication::sendEvent(view_.get(), &enter);
    }
    // Drags a picture over the view and drops it; whether the drop was taken.
    bool drop(const QImage& image) {
        // Both drag events keep just a pointer to this data, so it has to outlive them.
        QMimeData data;
        data.setImageData(image);
        // The enter goes first, as in a real drag, which lets the view judge the data before the
        // drop arrives.
        QDragEnterEvent enter(QPoint(64, 64), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(view_.get(), &enter);
        QDropEvent dropped(QPointF(64, 64), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view_.get(), &dropped);
        return dropped.isAccepted();
    }
    // Renders the widget itself rather than reading the screen. Pixel positions equal view points
    // as long as the device pixel ratio is 1.
    [[nodiscard]] QImage drawn() { return view_->grab().toImage(); }

    std::unique_ptr<VXEditableImageView> view_;
    MenuDelegate delegate_;
    std::vector<QImage> dropped_;
};

TEST_F(EditableImageViewTest, AnyClickOpensTheDelegatesMenuButNotWhenDisabled) {
    QTest::mouseClick(view_.get(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
    EXPECT_EQ(delegate_.asked, 1);
    EXPECT_TRUE(delegate_.menu->isVisible());
    // Closed in between, so that the next visibility check proves the right click opened the menu
    // and does not see the one left from the left click.
    delegate_.menu->close();
    QTest::mouseClick(view_.get(), Qt::RightButton, Qt::NoModifier, QPoint(40, 40));
    EXPECT_TRUE(delegate_.menu->isVisible());
    delegate_.menu->close();

    view_->setEnabled(false);
    QTest::mouseClick(view_.get(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
    EXPECT_FALSE(delegate_.menu->isVisible());
    // Still two, one for each click while enabled: a disabled view does not even ask the delegate.
    EXPECT_EQ(delegate_.asked, 2);
}

TEST_F(EditableImageViewTest, OnlyKeysTheDelegateClaimsReachIt) {
    // Four keys are typed and two are claimed, so a and b must leave no trace in the recorded
    // text.
    QTest::keyClicks(view_.get(), "axbx");
    EXPECT_EQ(delegate_.keys, "xx");
    view_->setEnabled(false);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    // Sent straight to the disabled view. The key is one the delegate would claim, so the
    // unchanged text shows that being disabled is what stops it.
    QApplication::sendEvent(view_.get(), &press);
    EXPECT_EQ(delegate_.keys, "xx");
}

TEST_F(EditableImageViewTest, ADroppedPictureReplacesTheOneShownUnlessDisabled) {
    // The refusal is tried first, while the red picture is still there to prove that nothing was
    // replaced.
    view_->setEnabled(false);
    EXPECT_FALSE(drop(filled(40, Qt::green)));
    EXPECT_EQ(view_->image().pixelColor(0, 0), QColor(Qt::red));
    EXPECT_TRUE(dropped_.empty());

    view_->setEnabled(true);
    // The same drop succeeds once enabled, so the refusal above came from the disabled state and
    // not from the data.
    EXPECT_TRUE(drop(filled(40, Qt::green)));
    // The view keeps the picture at its own 40 by 40 and does not store it scaled to the 128 point
    // view.
    EXPECT_EQ(view_->image().size(), QSize(40, 40));
    EXPECT_EQ(view_->image().pixelColor(0, 0), QColor(Qt::green));
    ASSERT_EQ(dropped_.size(), 1U);
    EXPECT_EQ(dropped_[0].size(), QSize(40, 40));
}

TEST_F(EditableImageViewTest, HoveringDarkensTheInsetBandAndCutsTheHintUnlessDisabled) {
    const QImage plain = drawn();
    // This point lies well inside the band and away from the hint, so later changes here come from
    // the shading alone.
    ASSERT_EQ(plain.pixelColor(20, 20), QColor(Qt::red));

    hover();
    EXPECT_TRUE(view_->isHovering());
    const QImage hovered = drawn();
    // Black at 40 % over red, 7 points in from every edge; the edge itself as it was.
    const QColor band = hovered.pixelColor(20, 20);
    // Red at 255 under 40 % black keeps 60 %, which is 153. The tolerance of 2 allows for rounding
    // in the blending.
    EXPECT_NEAR(band.red(), 153, 2);
    EXPECT_EQ(band.green(), 0);
    // Both points lie outside the band: 5 is less than the inset of 7, and 122 is past 128 - 7 =
    // 121. They must match the drawing made before the hover.
    EXPECT_EQ(hovered.pixelColor(5, 64), plain.pixelColor(5, 64));
    EXPECT_EQ(hovered.pixelColor(64, 122), plain.pixelColor(64, 122));
    // The hint, 12 points from the right and bottom edges, cuts through picture and band.
    const QSize hint(11, 8);
    // Works out to (110, 110): 128 - 12 - 5 - 1 across, with 11 / 2 rounded down to 5, and 128 -
    // 12 - 8 + 2 down. That is the middle of the hint's width, two rows below its top.
    const QPoint hintPoint(128 - 12 - hint.width() / 2 - 1, 128 - 12 - hint.height() + 2);
    const QColor cut = hovered.pixelColor(hintPoint);
    EXPECT_NE(cut, band) << cut.name().toStdString();
    // Picture and band both have no green at all, so a clear green share means that neither of
    // them is what shows here.
    EXPECT_GT(cut.green(), 100) << cut.name().toStdString();

    // A disabled well draws its picture alone (its frame in the disabled colours).
    view_->setEnabled(false);
    // No leave event has been sent since the hover, so disabling alone has to take away the band
    // and the hint.
    const QImage disabled = drawn();
    EXPECT_EQ(disabled.pixelColor(20, 20), QColor(Qt::red));
    EXPECT_EQ(disabled.pixelColor(hintPoint), QColor(Qt::red));
}

TEST_F(EditableImageViewTest, APictureIsDrawnInsideTheBandItsAspectKept) {
    // Four times as wide as high, so the width decides the scale and space must remain above and
    // below the picture.
    QImage wide(400, 100, QImage::Format_ARGB32_Premultiplied);
    wide.fill(Qt::red);
    view_->setImage(wide);
    const QImage plain = drawn();
    // 114 points wide (the band's width) and a quarter of that high, centred.
    EXPECT_EQ(plain.pixelColor(8, 64), QColor(Qt::red));
    // The band runs from 7 to 121 across. Columns 8 and 119 are just inside the picture, columns 5
    // and 123 just outside it.
    EXPECT_EQ(plain.pixelColor(119, 64), QColor(Qt::red));
    EXPECT_NE(plain.pixelColor(5, 64), QColor(Qt::red));
    EXPECT_NE(plain.pixelColor(123, 64), QColor(Qt::red));
    // The drawn height is 114 / 4 = 28.5, centred on 64, so the picture spans about 49.75 to
    // 78.25. Row 52 is inside; rows 46 and 82 are not.
    EXPECT_EQ(plain.pixelColor(64, 52), QColor(Qt::red));
    EXPECT_NE(plain.pixelColor(64, 46), QColor(Qt::red));
    EXPECT_NE(plain.pixelColor(64, 82), QColor(Qt::red));

    // The band shades all of the picture.
    hover();
    const QImage hovered = drawn();
    EXPECT_NE(hovered.pixelColor(8, 64), QColor(Qt::red));
    EXPECT_EQ(hovered.pixelColor(5, 64), plain.pixelColor(5, 64));
}

TEST_F(EditableImageViewTest, TheMenuTakesTheHintAwayUntilThePointerIsSeenAgain) {
    view_->activateWindow();
    hover();
    ASSERT_TRUE(view_->isHovering());
    // Opening the menu ends the hover state although the test sends no leave event.
    QTest::mouseClick(view_.get(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
    ASSERT_TRUE(delegate_.menu->isVisible());
    EXPECT_FALSE(view_->isHovering());

    // The pointer went elsewhere while the menu had it; had it stayed, the hint comes back.
    QCursor::setPos(view_->mapToGlobal(QPoint(400, 400)));
    // Closing the menu makes the view look at where the pointer is now. (400, 400) is outside the
    // 128 point view, so the hint stays away.
    delegate_.menu->close();
    EXPECT_FALSE(view_->isHovering());
    // Activation happens asynchronously, and the hint depends on the window being active, so the
    // second half waits for it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(view_.get()));
    QCursor::setPos(view_->mapToGlobal(QPoint(64, 64)));
    QTest::mouseClick(view_.get(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
    // This time the cursor rests at (64, 64), inside the view, so closing the menu brings the hint
    // back without a new enter event.
    delegate_.menu->close();
    EXPECT_TRUE(view_->isHovering());
}

TEST_F(EditableImageViewTest, TabReachesTheWellAndSpaceOrReturnOpensItsMenu) {
    EXPECT_TRUE((view_->focusPolicy() & Qt::TabFocus) != 0);
    // Qt reports the main Return key and the keypad's Enter as different keys, so both are tried
    // beside Space.
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
        QTest::keyClick(view_.get(), key);
        EXPECT_TRUE(delegate_.menu->isVisible()) << key;
        EXPECT_TRUE(delegate_.byKeyboard);
        // Closed on each round, so that the next key has to open the menu itself.
        delegate_.menu->close();
    }
    EXPECT_EQ(delegate_.asked, 3);
    view_->setEnabled(false);
    QTest::keyClick(view_.get(), Qt::Key_Space);
    EXPECT_FALSE(delegate_.menu->isVisible());
}

// The identity page on its controller, as the account window shows it.
class IdentityViewTest : public accounttest::AccountFixture {
protected:
    // Builds the page in the order it depends on: the service record first, then the controller
    // and window, then the view and its pages, and the loading of the identity last, when there
    // are fields to fill.
    IdentityViewTest() {
        qvtest::testApplication<QApplication>();
        VX_SERVICEDATA record{};
        // The flags name the four fields filled in below; the rest of the record stays zero.
        record.uFlags = VX_SERVICEDATA::kNickName | VX_SERVICEDATA::kStatusMessage |
                        VX_SERVICEDATA::kOnlineStatus | VX_SERVICEDATA::kDesiredOnlineStatus;
        record.szNickName = "Alice";
        record.szStatusMessage = "Out for lunch";
        record.nOnlineStatus = 1;
        record.nDesiredOnlineStatus = 1;
        api::VX_UpdateService(service_, &record);

        controller_ = makeWindow();
        window_ = std::make_unique<account::ServiceEditWindowView>(*controller_, profile_);
        page_ = new account::IdentityPageWidget(identity_, cameras_, alerts_, [this] { ++saves_; });
        // The window's tab widget becomes the page's parent and deletes it. The page pointer kept
        // here owns nothing and is valid just as long as the window is.
        window_->setPage(account::kIdentityPage, page_);
        // The controller gets its view before it is woken, so the window is in place when the
        // pages are announced.
        controller_->setView(window_.get());
        controller_->awakeFromNib(account::ServiceEditWindowView::builtPages());
        identity_.loadIdentity();
        window_->show();
    }
    // The menu is closed while the page still exists, and the controller lets go of the window
    // before the window is destroyed. The window goes before the controller because it was built
    // on a reference to it.
    ~IdentityViewTest() override {
        page_->wellMenu().close();
        controller_->setView(nullptr);
        window_.reset();
        controller_.reset();
    }

    qvtest::TempFolder folder_{"qv-identity"};
    NoCameras cameras_;
    // The service is passed as a function, so the controller reads the fixture's current handle
    // whenever it asks.
    account::IdentityPageController identity_{[this] { return service_; }, cameras_};
    // The profile page the window builds, never shown here.
    qvtest::FakeWebApiClient webApi_;
    account::ProfilePageController profile_{alerts_, webApi_};
    std::unique_ptr<account::ServiceEditController> controller_;
    std::unique_ptr<account::ServiceEditWindowView> window_;
    account::IdentityPageWidget* page_ = nullptr;
    int saves_ = 0;
};

TEST_F(IdentityViewTest, ThePageIsTheEditorsFirstTabWithTheAccountsValues) {
    EXPECT_EQ(window_->tabs().widget(0), page_);
    EXPECT_EQ(window_->page(account::kIdentityPage), page_);
    EXPECT_TRUE(page_->isVisible());
    EXPECT_EQ(page_->nicknameField().text(), "Alice");
    EXPECT_EQ(page_->statusField().text(), "Out for lunch");
    // The record written by the constructor names no picture, yet the well is expected to show
    // one.
    EXPECT_FALSE(page_->imageWell().image().isNull());
    // The click has to travel from the button to the callback given to the page's constructor,
    // which does the counting.
    QTest::mouseClick(&page_->saveButton(), Qt::LeftButton);
    EXPECT_EQ(saves_, 1);
}

TEST_F(IdentityViewTest, TypedAndPastedTextIsFilteredInTheField) {
    QLineEdit& nickname = page_->nicknameField();
    nickname.setFocus();
    nickname.setCursorPosition(2);
    // Sends one non-ASCII character as the text of a key press, the way an input method or an
    // unusual layout may deliver it.
    QTest::sendKeyEvent(QTest::Click, &nickname, Qt::Key_unknown, QString::fromUtf8("\xE2\x98\x85"),
                        Qt::NoModifier);
    EXPECT_EQ(nickname.text(), "Alice");
    // Filtering must also leave the cursor where it was; had it moved to the end, the x typed next
    // would give "Alicex" and not "Alxice".
    EXPECT_EQ(nickname.cursorPosition(), 2);
    QTest::keyClicks(&nickname, "x");
    EXPECT_EQ(nickname.text(), "Alxice");

    QLineEdit& status = page_->statusField();
    status.selectAll();
    // Inserting over a selection replaces it, as pasting does. Of the 200 characters, 128 remain.
    status.insert(QString(200, QLatin1Char('s')));
    EXPECT_EQ(status.text(), QString(128, QLatin1Char('s')));
    // The controller must hold the shortened text too, not the text as it was inserted.
    EXPECT_EQ(identity_.statusMessage(), QString(128, QLatin1Char('s')));
}

TEST_F(IdentityViewTest, TheWellsMenuOpensThePictureTakerWhoseCancelChangesNothing) {
    const QImage before = page_->imageWell().image();
    QTest::mouseClick(&page_->imageWell(), Qt::LeftButton);
    QMenu& menu = page_->wellMenu();
    ASSERT_TRUE(menu.isVisible());
    EXPECT_EQ(menu.title(), "Editable Image View Context Menu");
    ASSERT_EQ(menu.actions().size(), 1);
    EXPECT_EQ(menu.actions()[0]->text(), QString::fromUtf8("Edit Icon\xE2\x80\xA6"));
    // Triggering an action from code does not close the menu it belongs to, so the menu is closed
    // separately.
    menu.actions()[0]->trigger();
    menu.close();

    account::PictureTakerSheet* taker = page_->pictureTaker();
    ASSERT_NE(taker, nullptr);
    EXPECT_TRUE(taker->isVisible());
    // The taker starts out with the well's present picture, which is why cancelling has something
    // to fall back on.
    EXPECT_EQ(taker->outputImage(), before);
    EXPECT_FALSE(taker->cameraButton().isVisible()); // no camera here
    // The blue picture exists in the taker alone until Set is pressed, so Cancel can drop it
    // without touching the well.
    taker->showPicture(filled(64, Qt::blue));
    QTest::mouseClick(&taker->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(taker->isVisible());
    EXPECT_FALSE(identity_.identityNewAvatarImage());
    EXPECT_EQ(page_->imageWell().image(), before);

    // Opens the sheet again after the cancel. The pointer taken above is still used, so the page
    // has to reuse the same sheet.
    identity_.editIcon();
    taker->showPicture(filled(64, Qt::blue));
    QTest::mouseClick(&taker->setButton(), Qt::LeftButton);
    EXPECT_TRUE(identity_.identityNewAvatarImage());
    EXPECT_EQ(page_->imageWell().image().pixelColor(1, 1), QColor(Qt::blue));

    // A picture file; anything else leaves the picture shown. Clear and Set leave an empty
    // well.
    identity_.editIcon();
    const QString folder = QString::fromStdString(folder_.path());
    ASSERT_TRUE(filled(30, Qt::yellow).save(folder + "/face.png"));
    // A file that cannot be read returns false and leaves the blue picture, so a bad choice does
    // not lose the one already there.
    EXPECT_FALSE(taker->loadFile(folder + "/missing.png"));
    EXPECT_EQ(taker->outputImage().pixelColor(1, 1), QColor(Qt::blue));
    EXPECT_TRUE(taker->loadFile(folder + "/face.png"));
    // The picture keeps the file's own 30 by 30 size.
    EXPECT_EQ(taker->outputImage().size(), QSize(30, 30));

    // Clearing affects the sheet; the well becomes empty when Set then passes on the null picture.
    QTest::mouseClick(&taker->clearButton(), Qt::LeftButton);
    QTest::mouseClick(&taker->setButton(), Qt::LeftButton);
    EXPECT_TRUE(page_->imageWell().image().isNull());
}

TEST_F(IdentityViewTest, TheHintGoesWhileAnotherWindowIsActiveAndComesBackWithThePointer) {
    VXEditableImageView& well = page_->imageWell();
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    // The real cursor is placed over the well besides the event sent below, because the last check
    // depends on the pointer still resting there.
    QCursor::setPos(well.mapToGlobal(QPoint(64, 64)));
    QEnterEvent enter(QPointF(64, 64), QPointF(64, 64), QPointF(64, 64));
    QApplication::sendEvent(&well, &enter);
    ASSERT_TRUE(well.isHovering());

    // A sheet or dialog takes over: the well hears of no leaving, yet the hint goes.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_FALSE(well.isHovering());

    // It goes; the pointer is still over the well, which shows the hint again.
    other.hide();
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    // No second enter event is sent, so the well must have looked at the pointer itself when its
    // window became active again.
    EXPECT_TRUE(well.isHovering());
}

TEST_F(IdentityViewTest, APictureThatCannotBeUsedIsRefusedAloudAndChangesNothing) {
    identity_.editIcon();
    account::PictureTakerSheet* const taker = page_->pictureTaker();
    ASSERT_NE(taker, nullptr);
    taker->showPicture(filled(64, Qt::blue));
    const QString folder = QString::fromStdString(folder_.path());
    // Larger than any picture the well needs (a sparse file: nothing is written).
    QFile huge(folder + "/huge.png");
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    // One byte over the limit is the smallest size that has to be refused.
    ASSERT_TRUE(huge.resize(account::PictureFile::kMaxFileBytes + 1));
    huge.close();

    EXPECT_FALSE(taker->loadFile(huge.fileName()));
    // The count is asserted before the entry is read, since reading from an empty list would be
    // undefined.
    ASSERT_EQ(alerts_.alerts().size(), 1U);
    EXPECT_EQ(alerts_.alerts()[0].message, "This picture cannot be used.");
    EXPECT_EQ(alerts_.alerts()[0].informativeText,
              "The picture is too large. Choose a smaller picture.");
    // The alert belongs to the picture taker while that is open, not to the window behind it.
    EXPECT_EQ(alerts_.alerts()[0].sheetWindow, static_cast<const QWidget*>(taker));
    EXPECT_EQ(taker->outputImage().pixelColor(1, 1), QColor(Qt::blue));

    // A picture file dropped on the well is refused the same way.
    QTest::mouseClick(&taker->cancelButton(), Qt::LeftButton);
    QMimeData data;
    // The data carries a file address and no image, so the well has to load the file and meets the
    // same size limit.
    data.setUrls({QUrl::fromLocalFile(huge.fileName())});
    QDragEnterEvent enter(QPoint(64, 64), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&page_->imageWell(), &enter);
    QDropEvent dropped(QPointF(64, 64), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&page_->imageWell(), &dropped);
    ASSERT_EQ(alerts_.alerts().size(), 2U);
    EXPECT_EQ(alerts_.alerts()[1].message, "This picture cannot be used.");
    // Neither attempt may mark a new picture, or a later save would treat the refused file as
    // chosen.
    EXPECT_FALSE(identity_.identityNewAvatarImage());
}

TEST_F(IdentityViewTest, ReturnPressesSetOnceAPictureIsThere) {
    identity_.editIcon();
    account::PictureTakerSheet* const taker = page_->pictureTaker();
    ASSERT_NE(taker, nullptr);
    // A null picture means there is nothing to set, so Return must not be bound to Set yet.
    taker->showPicture(QImage());
    EXPECT_FALSE(taker->setButton().isDefault());
    // A file was chosen: the focus is back on Choose File, and Return sets the picture.
    taker->showPicture(filled(64, Qt::blue));
    EXPECT_TRUE(taker->setButton().isDefault());
    // A focused push button normally answers Return itself, so focus on this button is the hard
    // case: Return could open the file chooser again.
    taker->chooseButton().setFocus();
    QTest::keyClick(&taker->chooseButton(), Qt::Key_Return);
    EXPECT_FALSE(taker->isVisible());
    // No file dialog below the sheet proves that Return went to Set and not to the focused button.
    EXPECT_EQ(taker->findChild<QFileDialog*>(), nullptr);
    EXPECT_TRUE(identity_.identityNewAvatarImage());
    EXPECT_EQ(page_->imageWell().image().pixelColor(1, 1), QColor(Qt::blue));
}

TEST_F(IdentityViewTest, TheFileChooserOpensInThePicturesFolderOrAtHome) {
    // Environment variables belong to the whole process, so the old values are kept to be put back
    // for the tests that follow.
    const QByteArray home = qgetenv("HOME");
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    const QString folder = QString::fromStdString(folder_.path());
    qputenv("HOME", folder.toUtf8());
    // With this unset, Qt looks for the user's folder settings below HOME, which now points to the
    // test's own folder. The real user's Pictures setting therefore cannot affect the result.
    qunsetenv("XDG_CONFIG_HOME");
    identity_.editIcon();
    account::PictureTakerSheet* const taker = page_->pictureTaker();
    ASSERT_NE(taker, nullptr);
    // Opens the chooser, notes its folder and dismisses it again. It yields an empty string if no
    // dialog appeared, which then fails the comparison.
    const auto chooserFolder = [&] {
        QTest::mouseClick(&taker->chooseButton(), Qt::LeftButton);
        // Found as a child of the sheet. This works because the click returns while the dialog is
        // still open.
        auto* const chooser = taker->findChild<QFileDialog*>();
        const QString opened = chooser != nullptr ? chooser->directory().absolutePath() : QString();
        if (chooser != nullptr) {
            chooser->reject();
        }
        // Carries out pending deferred deletions now, so the second call cannot find the first
        // call's dialog.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return opened;
    };
    EXPECT_EQ(chooserFolder(), QDir(folder).absolutePath());
    ASSERT_TRUE(QDir(folder).mkdir("Pictures"));
    // The folder was made after the first opening, so the place has to be looked up anew each time
    // the chooser opens.
    EXPECT_EQ(chooserFolder(), QDir(folder + "/Pictures").absolutePath());
    qputenv("HOME", home);
    // If there was no value before, the variable stays unset rather than being set to an empty
    // one.
    if (!config.isEmpty()) {
        qputenv("XDG_CONFIG_HOME", config);
    }
}

} // namespace

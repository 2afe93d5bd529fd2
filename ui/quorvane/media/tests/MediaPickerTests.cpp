/*
 * Tests the photo picker with its window, pasteboard, alerts and encoder replaced by fakes. A
 * picture comes in from the file panel or the pasteboard and switches sending on; Send reduces it,
 * passes one message to the delegate and closes the sheet. A picture that cannot be reduced, or a
 * file that cannot be read, raises an alert instead. The encoder's fixed length decides whether a
 * send succeeds.
 */
#include "tests/support/TempFolder.h"
#include "tests/support/core/StoreFixture.h"
#include "tests/support/ui/PickerFakes.h"
#include "ui/common/AlertPresenter.h"
#include "ui/quorvane/media/ImageProcessor.h"
#include "ui/quorvane/media/PhotoPickerController.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QImageReader>
#include <QImageWriter>

namespace {

using ::testing::ElementsAre;

// Fits at once, or never.
class FixedEncoder final : public media::ImageEncoder {
public:
    // The length is the same for every size and quality, so shrinking never helps: 100 bytes pass
    // at the first attempt, and one byte over the limit fails at all of them.
    explicit FixedEncoder(qsizetype length) : length_(length) {}
    QImage redraw(const QImage& image, int width, int height) const override {
        return image.scaled(width, height);
    }
    QByteArray encode(const QImage& /*image*/, double /*quality*/) const override {
        return QByteArray(length_, 'x');
    }

private:
    qsizetype length_;
};

class PhotoPickerTest : public qvtest::StoreFixture {
protected:
    // The length is a parameter so that a derived fixture can choose an encoder whose output does
    // not fit.
    explicit PhotoPickerTest(qsizetype encodedLength = 100)
        : encoder_(encodedLength), picker_(view_, alerts_, pasteboard_, &encoder_) {
        picker_.setDelegate(&delegate_);
    }

    QImage photo() const {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::blue);
        return image;
    }

    const int chatWindow_ = 0;
    mediatest::FakePhotoPickerView view_;
    mediatest::FakePasteboard pasteboard_;
    ui::RecordingAlertPresenter alerts_;
    mediatest::RecordingComposeDelegate delegate_;
    FixedEncoder encoder_;
    // Declared after the fakes and the encoder because it is built with references to them, and
    // members are made in the order of declaration.
    media::PhotoPickerController picker_;
    qvtest::TempFolder folder_{"qv-media"};
};

TEST_F(PhotoPickerTest, PresentingShowsTheSheetWithSendingOffAndOpensThePanelForFiveTypes) {
    picker_.presentModalForWindow(&chatWindow_);
    // The sheet has to be up before the panel opens, since the panel belongs to it.
    EXPECT_THAT(view_.state.calls, ElementsAre("beginSheet", "openPanel"));
    EXPECT_EQ(view_.state.sheetWindow, &chatWindow_);
    EXPECT_FALSE(view_.state.sendEnabled);
    EXPECT_THAT(view_.panelTypes, ElementsAre("jpg", "jpeg", "gif", "png", "tiff"));
}

TEST_F(PhotoPickerTest, OnlyAConfirmedLocalFileWithAPictureIsShown) {
    const QString path = QString::fromStdString(folder_.path()) + "/photo.png";
    ASSERT_TRUE(QImageWriter(path).write(photo()));
    // The name ends in .png but the content is text, so the file has to be judged by what it
    // holds.
    const QString text = QString::fromStdString(folder_.path()) + "/notes.png";
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
    }
    picker_.presentModalForWindow(&chatWindow_);

    struct Case {
        const char* what;
        // The panel's answer: 1 for a confirmed choice, 0 for a cancelled one.
        int result;
        QUrl url;
    };
    const Case ignored[] = {
        {"cancelled", 0, QUrl::fromLocalFile(path)},
        {"web address", 1, QUrl("https://example.com/photo.png")},
        {"not a picture", 1, QUrl::fromLocalFile(text)},
    };
    // These cases run before the good file; once a picture is shown, an ignored one could no
    // longer be told by an empty view.
    for (const Case& c : ignored) {
        view_.panelDone(c.result, c.url);
        EXPECT_TRUE(view_.state.image.isNull()) << c.what;
        EXPECT_FALSE(view_.state.sendEnabled) << c.what;
    }
    view_.panelDone(1, QUrl::fromLocalFile(path));
    EXPECT_EQ(view_.state.image.size(), QSize(64, 48));
    EXPECT_TRUE(view_.state.sendEnabled);
}

TEST_F(PhotoPickerTest, PasteTakesAPictureAtItsPixelSizeAndIgnoresText) {
    picker_.presentModalForWindow(&chatWindow_);
    // The fake pasteboard holds no picture yet, so pasting must change nothing.
    picker_.paste();
    EXPECT_TRUE(view_.state.image.isNull());
    EXPECT_FALSE(view_.state.sendEnabled);

    QImage retina(200, 100, QImage::Format_RGB32);
    retina.fill(Qt::green);
    retina.setDevicePixelRatio(2.0);
    pasteboard_.image = retina;
    picker_.paste();
    // The ratio of 2.0 is dropped on pasting. Had it been kept, the 200 x 100 pixels would measure
    // only 100 x 50 here.
    EXPECT_EQ(view_.state.image.deviceIndependentSize(), QSizeF(200, 100));
    EXPECT_TRUE(view_.state.sendEnabled);
}

TEST_F(PhotoPickerTest, SendingHandsOneImageMessageToTheDelegateAndCloses) {
    picker_.presentModalForWindow(&chatWindow_);
    pasteboard_.image = photo();
    picker_.paste();
    // Empties the log of the calls made by presenting, so the check below sees only what sending
    // did.
    view_.state.calls.clear();
    picker_.sendButtonClicked();

    ASSERT_EQ(delegate_.composed.size(), 1u);
    EXPECT_EQ(delegate_.lastPicker, &picker_);
    EXPECT_EQ(delegate_.composed[0].type, "image/jpeg");
    // The encoder's bytes must reach the message unchanged.
    EXPECT_EQ(delegate_.composed[0].payload, QByteArray(100, 'x'));
    EXPECT_TRUE(delegate_.composed[0].complete);
    EXPECT_THAT(view_.state.calls, ElementsAre("endSheet"));
    // The picture is cleared on closing, so it does not turn up when the sheet is used again.
    EXPECT_TRUE(view_.state.image.isNull());
    EXPECT_TRUE(alerts_.alerts().empty());
}

class UnfittablePhotoPickerTest : public PhotoPickerTest {
protected:
    // One byte above the limit is the smallest length that is refused.
    UnfittablePhotoPickerTest() : PhotoPickerTest(media::ImageProcessor::kMaxBytes + 1) {}
};

TEST_F(UnfittablePhotoPickerTest, APictureThatCannotBeReducedRaisesFailedOnThePickerAndStaysOpen) {
    picker_.presentModalForWindow(&chatWindow_);
    pasteboard_.image = photo();
    picker_.paste();
    picker_.sendButtonClicked();

    EXPECT_TRUE(delegate_.composed.empty());
    ASSERT_EQ(alerts_.alerts().size(), 1u);
    const ui::Alert& alert = alerts_.alerts()[0];
    EXPECT_EQ(alert.message, "Failed");
    EXPECT_EQ(alert.informativeText, "The image couldn't be reformatted.");
    EXPECT_THAT(alert.buttons, ElementsAre("OK"));
    // The alert is attached to the picker and not to the chat window, because the picker's sheet
    // is still open on top of it.
    EXPECT_EQ(alert.sheetWindow, &view_);
    EXPECT_TRUE(view_.state.sheetShown);
    // The picture stays as well, so the user can choose another or cancel.
    EXPECT_FALSE(view_.state.image.isNull());
}

TEST_F(PhotoPickerTest, CancelClearsThePictureAndClosesWithoutSending) {
    picker_.presentModalForWindow(&chatWindow_);
    pasteboard_.image = photo();
    picker_.paste();
    picker_.cancelButtonClicked();
    EXPECT_TRUE(delegate_.composed.empty());
    EXPECT_FALSE(view_.state.sheetShown);
    EXPECT_TRUE(view_.state.image.isNull());
    // Reused for the next picture: sending starts off again.
    picker_.presentModalForWindow(&chatWindow_);
    EXPECT_FALSE(view_.state.sendEnabled);
}

// A photo larger than the picture reader decodes whole (here under a lowered limit, as a
// 48-megapixel photo is under Qt's own) is shrunk while it is read and offered for sending;
// a file that is no picture says so.
TEST_F(PhotoPickerTest, ALargePhotoIsShrunkWhileReadAndAnUnreadableFileSaysSo) {
    const QString path = QString::fromStdString(folder_.path()) + "/large.jpg";
    QImage large(2400, 1800, QImage::Format_RGB32);
    large.fill(Qt::darkCyan);
    ASSERT_TRUE(QImageWriter(path).write(large));
    const QString text = QString::fromStdString(folder_.path()) + "/notes.jpg";
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
    }
    // The limit is shared by the whole process, so the old value is kept and put back for the
    // tests that follow.
    const int before = QImageReader::allocationLimit();
    // The limit is in megabytes. Eight of them hold 2,097,152 pixels of four bytes, while this
    // photo has 2400 * 1800 = 4,320,000, so it cannot be decoded whole.
    QImageReader::setAllocationLimit(8);
    // A destructor puts the limit back even when a failed ASSERT leaves the test early.
    struct Restore {
        int limit;
        ~Restore() { QImageReader::setAllocationLimit(limit); }
    } restore{before};

    picker_.presentModalForWindow(&chatWindow_);
    view_.panelDone(1, QUrl::fromLocalFile(text));
    EXPECT_TRUE(view_.state.image.isNull());
    EXPECT_FALSE(view_.state.sendEnabled);
    // The file was confirmed by the user, so failing to read it has to be reported and not passed
    // over in silence.
    ASSERT_EQ(alerts_.alerts().size(), 1u);
    EXPECT_EQ(alerts_.alerts()[0].message, "Failed");
    EXPECT_EQ(alerts_.alerts()[0].informativeText, "The image couldn't be read.");
    EXPECT_EQ(alerts_.alerts()[0].sheetWindow, &view_);

    view_.panelDone(1, QUrl::fromLocalFile(path));
    // The next larger step, six eighths, would be 1800 x 1350 and need 9,720,000 bytes, more than
    // the 8,388,608 allowed. The size expected here needs 1499 * 1124 * 4 = 6,739,504.
    ASSERT_FALSE(view_.state.image.isNull());
    // Five eighths fit the 2 megapixels that 8 MB hold.
    EXPECT_EQ(view_.state.image.size(), QSize(1499, 1124));
    EXPECT_TRUE(view_.state.sendEnabled);
    picker_.sendButtonClicked();
    EXPECT_EQ(delegate_.composed.size(), 1u);
    // Still the one alert from the text file: neither reading the large photo nor sending it added
    // another.
    EXPECT_EQ(alerts_.alerts().size(), 1u);
}

} // namespace

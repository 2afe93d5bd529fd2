/*
 * Tests the user's own nickname, status text and picture, from typing or choosing them to the
 * commands sent for them. The first tests call the picture preparation, the file reader and the
 * text filter directly. The fixture then drives an IdentityPageController: it fills the service
 * record, answers SetIdentity, SetAvatar and GetMyHandle itself, and gathers the requests in sent_
 * while FakeIdentityView gathers what is shown. A test that needs the user's own contact calls
 * knowOwnContact before loadIdentity. The last two tests go through the window and the doubles of
 * the base fixture instead.
 */
#include "ui/quorvane/account/tests/AccountFixture.h"

#include "core/api/ApiContacts.h"
#include "core/api/ApiEvents.h"
#include "core/api/ApiFunctions.h"
#include "core/api/ApiServices.h"
#include "core/api/CommandRecords.h"
#include "core/api/Contact.h"
#include "core/api/FunctionNames.h"
#include "core/api/Records.h"
#include "platform/foundation/Paths.h"
#include "tests/support/Bindings.h"
#include "tests/support/HandmadePNG.h"
#include "tests/support/PumpableMainQueue.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestApplication.h"
#include "tests/support/ui/CountingAvatarPictures.h"
#include "ui/common/ImageUtilities.h"
#include "ui/quorvane/account/AvatarPreparation.h"
#include "ui/quorvane/account/IdentityPageController.h"
#include "ui/quorvane/account/PictureFile.h"
#include "ui/quorvane/media/CameraSource.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using account::AvatarPreparation;
using account::IdentityField;
using account::IdentityPageController;

// One flat colour packs into a very small PNG, which the test with real encodings relies on to
// stay under the size limit.
QImage picture(int width, int height, QColor colour = QColor(30, 120, 200)) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

// A picture that no encoder shrinks much: every pixel differs from its neighbours.
QImage noise(int width, int height, bool transparent) {
    // This format is not premultiplied, so clear pixels keep their random colour under alpha 0. A
    // conversion that merely dropped the alpha would then show noise where white is expected.
    QImage image(width, height, QImage::Format_ARGB32);
    // The fixed seed gives the same picture on every run, so its encoded size does not wander
    // around the limit.
    quint32 state = 12345;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The generator needs unsigned arithmetic, which wraps modulo 2^32. The colours are
            // taken from bit 8 upwards because the lowest bits of such a generator repeat after a
            // few steps.
            state = state * 1103515245U + 12345U;
            // With a width of 300 and transparent set, columns 0 to 149 are clear and 150 to 299
            // opaque.
            const int alpha = transparent && x < width / 2 ? 0 : 255;
            image.setPixel(x, y,
                           qRgba(static_cast<int>((state >> 8) & 0xFF),
                                 static_cast<int>((state >> 16) & 0xFF),
                                 static_cast<int>((state >> 24) & 0xFF), alpha));
        }
    }
    return image;
}

QImage decode(const QByteArray& bytes, QByteArray* format = nullptr) {
    QBuffer buffer;
    buffer.setData(bytes);
    // The buffer need not be opened first: QImageReader opens a closed device for reading by
    // itself.
    QImageReader reader(&buffer);
    // The format has to be asked before read(), since the reader reports an empty format once the
    // image has been consumed.
    if (format != nullptr) {
        *format = reader.format();
    }
    return reader.read();
}

// An encoder whose PNG has the length the test sets; it notes what it is asked.
class StubEncoder final : public account::AvatarEncoder {
public:
    [[nodiscard]] QImage redraw(const QImage& image, int width, int height) const override {
        // The size is noted before anything is drawn, so an empty list proves that preparation
        // stopped before it reached the encoder.
        redrawn.emplace_back(width, height);
        (void)image;
        return picture(width, height);
    }
    [[nodiscard]] QByteArray png(const QImage& /*image*/) const override {
        // Filled with 'p', where jpeg() uses 'j', so a test can tell from the bytes alone which
        // encoding was chosen.
        return QByteArray(pngLength, 'p');
    }
    [[nodiscard]] QByteArray jpeg(const QImage& /*image*/, double quality) const override {
        // An entry here also shows that JPEG was tried at all; tests of the PNG path expect the
        // list to stay empty.
        qualities.push_back(quality);
        return QByteArray(10, 'j');
    }

    // The default lies well below the 32768 bytes at which preparation turns to JPEG, so the
    // fixture's tests get PNG bytes.
    qsizetype pngLength = 100;
    // The encoder's methods are const, so the notes they take must be mutable.
    mutable std::vector<QSize> redrawn;
    mutable std::vector<double> qualities;
};

class NoCameras final : public media::CameraSource {
public:
    // The list is empty until a test adds a device, which is how one double covers both having a
    // camera and having none.
    [[nodiscard]] std::vector<media::CameraDevice> videoInputDevices() const override {
        return devices;
    }
    [[nodiscard]] std::unique_ptr<media::CaptureSession>
    startSession(const media::CameraDevice& /*device*/, FrameHandler /*frames*/,
                 QString& error) override {
        // A session fails even for a listed device; the tests need the list of devices and no
        // frames.
        error = QStringLiteral("no camera");
        return nullptr;
    }
    std::vector<media::CameraDevice> devices;
};

TEST(AvatarPreparationTest, TheLongerSideComesDownTo480InWholeNumbers) {
    struct Case {
        QSizeF size;
        QSize sent;
    };
    // Sizes are cut to whole numbers, not rounded: 1000 x 333 scales by 0.48 to 480 x 159.84 and
    // is sent as 480 x 159. Smaller pictures are not enlarged. A side that shrinks below one pixel
    // is held at 1, as 10000 x 10 gives 480 x 0.48 and so 480 x 1. A source side that is under one
    // pixel to begin with, as in 0.5 x 300, gives an empty size.
    const Case cases[] = {
        {{1000, 500}, {480, 240}},  {{500, 1000}, {240, 480}},
        {{480, 480}, {480, 480}},   {{481, 481}, {480, 480}},
        {{300, 200}, {300, 200}},   {{1000, 333}, {480, 159}},
        {{480.9, 99.7}, {480, 99}}, {{10000, 10}, {480, 1}},
        {{10, 10000}, {1, 480}},    {{0, 0}, {}},
        {{0.5, 300}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AvatarPreparation::sentSize(c.size), c.sent)
            << c.size.width() << "x" << c.size.height();
    }
}

TEST(AvatarPreparationTest, PngUnder32KiBElseJpegAtThreeQuarters) {
    struct Case {
        qsizetype pngLength;
        bool jpeg;
    };
    // 32767 bytes is the longest PNG that is kept, and 32768 already turns to JPEG. A length of 0
    // means that no PNG came out, so it goes to JPEG too, although it is below the limit.
    for (const Case c : {Case{32767, false}, Case{32768, true}, Case{0, true}, Case{1, false}}) {
        StubEncoder encoder;
        encoder.pngLength = c.pngLength;
        const QByteArray sent = AvatarPreparation::prepare(picture(1000, 500), encoder);
        // One entry means one redraw: the JPEG fallback does not scale the picture a second time.
        EXPECT_EQ(encoder.redrawn, std::vector<QSize>{QSize(480, 240)});
        if (c.jpeg) {
            EXPECT_EQ(sent, QByteArray(10, 'j')) << c.pngLength;
            EXPECT_EQ(encoder.qualities, std::vector<double>{0.75});
        } else {
            EXPECT_EQ(sent.size(), c.pngLength);
            EXPECT_TRUE(encoder.qualities.empty()) << c.pngLength;
        }
    }
    // No picture, nothing to encode.
    StubEncoder encoder;
    // A null image gives empty bytes, and the check below shows that the encoder was not even
    // asked to redraw.
    EXPECT_TRUE(AvatarPreparation::prepare(QImage(), encoder).isEmpty());
    EXPECT_TRUE(encoder.redrawn.empty());
}

TEST(AvatarPreparationTest, RealEncodingsAndTransparencyOnWhite) {
    qvtest::testApplication<QGuiApplication>();
    QByteArray format;
    // A plain picture stays a small PNG at the sent size.
    const QImage small = decode(AvatarPreparation::prepare(picture(1000, 500)), &format);
    EXPECT_EQ(format, "png");
    EXPECT_EQ(small.size(), QSize(480, 240));

    // Noise does not fit into 32 KiB as PNG: JPEG, with the clear half laid on white.
    const QByteArray bytes = AvatarPreparation::prepare(noise(300, 300, true));
    // FF D8 are the two bytes a JPEG stream starts with. On failure the first eight bytes are
    // printed as hex.
    ASSERT_TRUE(bytes.startsWith("\xFF\xD8")) << bytes.left(8).toHex().toStdString();
    const QImage jpeg = decode(bytes, &format);
    EXPECT_EQ(format, "jpeg");
    // At 300 x 300 the picture is already within 480, so its size must be unchanged.
    ASSERT_EQ(jpeg.size(), QSize(300, 300));
    // Column 60 lies deep in the clear half, which ends at 149, so the noise beyond the edge does
    // not bleed into this pixel through the JPEG blocks. The bound of 240 leaves room for the loss
    // in compression.
    const QColor clear = jpeg.pixelColor(60, 150);
    EXPECT_GE(clear.red(), 240);
    EXPECT_GE(clear.green(), 240);
    EXPECT_GE(clear.blue(), 240);
}

TEST(PictureFileTest, OnlyPicturesWithinBoundsAreReadAndEveryRefusalSaysWhy) {
    qvtest::testApplication<QGuiApplication>();
    using Status = account::PictureFile::Status;
    const qvtest::TempFolder folder{"qv-picture-file"};
    const QString root = QString::fromStdString(folder.path());
    // Returns the full path, so that a file can be written right inside the table of cases. The
    // QFile closes, and so flushes, when the lambda returns, before the reader opens the path.
    const auto write = [&](const char* name, const QByteArray& bytes) {
        QFile file(root + "/" + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        return file.fileName();
    };
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture(30, 20, Qt::green).save(&buffer, "PNG");
    QFile sparse(root + "/sparse.png");
    ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
    // Resizing sets the length without writing the bytes, so the file is one byte over the limit
    // at little cost.
    ASSERT_TRUE(sparse.resize(account::PictureFile::kMaxFileBytes + 1));
    sparse.close();

    struct Case {
        QString path;
        Status status;
    };
    const Case cases[] = {
        {write("face.png", png), Status::Read},
        {sparse.fileName(), Status::TooLarge},
        // A few bytes that declare 100000 x 100000 pixels.
        {write("bomb.png", qvtest::handmadePNG(100000, 100000, "x")), Status::TooLarge},
        {write("notes.png", "plain text, not a picture"), Status::Unreadable},
        {write("empty.png", QByteArray()), Status::Unreadable},
        {root + "/missing.png", Status::Unreadable},
        {root, Status::Unreadable},
    };
    for (const Case& c : cases) {
        // The target starts as a 5 x 5 picture, so a refused read that touched it would show.
        // After a refusal the caller's image must be as it was.
        QImage read = picture(5, 5, Qt::red);
        EXPECT_EQ(account::PictureFile::read(c.path, read), c.status) << c.path.toStdString();
        EXPECT_EQ(read.size(), c.status == Status::Read ? QSize(30, 20) : QSize(5, 5));
    }
    // The folder merely lends an address to pass as the window; the last check compares the
    // pointer.
    const ui::Alert large = account::PictureFile::refusal(Status::TooLarge, &folder);
    const ui::Alert unreadable = account::PictureFile::refusal(Status::Unreadable, nullptr);
    // Both refusals share the headline, and the reason is told in the informative text, which must
    // differ.
    EXPECT_EQ(large.message, unreadable.message);
    EXPECT_NE(large.informativeText, unreadable.informativeText);
    EXPECT_EQ(large.sheetWindow, &folder);
}

TEST(IdentityTypingTest, RestrictedCharactersGoAndTextIsCutAtWholeCharacters) {
    struct Case {
        QString typed;
        QString kept;
    };
    // The limit is 128 bytes of UTF-8, not characters, so these prefixes end just short of it:
    // 127, 126 and 126 bytes.
    const QString a127(127, QLatin1Char('a'));
    const QString a126(126, QLatin1Char('a'));
    const QString euro42(42, QChar(0x20AC)); // 126 bytes
    const QString grin = QString::fromUtf8("\xF0\x9F\x98\x80");
    // A character that would cross the limit goes as a whole. 127 bytes plus a two-byte letter
    // makes 129 and is cut back to 127; 126 plus the four-byte emoji makes 130 and is cut to 126.
    // 42 euro signs and "ab" make exactly 128 and stay. Stars, the circled i and the two
    // private-use characters are removed, while the emoji is allowed.
    const Case cases[] = {
        {QStringLiteral("Alice"), QStringLiteral("Alice")},
        {QString::fromUtf8("\xE2\x98\x85"
                           "Star\xE2\x98\x86"
                           "s\xE2\x8B\x86"),
         QStringLiteral("Stars")},
        {QString::fromUtf8("i\xE2\x93\x98"
                           "nfo") +
             QChar(0xE000) + QChar(0xF8FF),
         QStringLiteral("info")},
        {QStringLiteral("Smile ") + grin, QStringLiteral("Smile ") + grin},
        {QString(200, QLatin1Char('x')), QString(128, QLatin1Char('x'))},
        {QString(128, QLatin1Char('x')), QString(128, QLatin1Char('x'))},
        {a127 + QString::fromUtf8("\xC3\xA9"), a127},
        {a126 + grin, a126},
        {euro42 + QChar(0x20AC), euro42},
        {euro42 + QStringLiteral("ab"), euro42 + QStringLiteral("ab")},
        // Stripping comes first: a star does not use up the budget.
        {QString::fromUtf8("\xE2\x98\x85") + QString(128, QLatin1Char('y')),
         QString(128, QLatin1Char('y'))},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IdentityPageController::keptFieldText(c.typed), c.kept) << c.typed.toStdString();
    }
}

// Records what the controller shows.
class FakeIdentityView final : public account::IdentityPageView {
public:
    // Texts are appended rather than overwritten, so a test can see that the controller left a
    // field alone as well as what it last wrote.
    void showNickname(const QString& text) override { nicknames.push_back(text); }
    void showStatusMessage(const QString& text) override { statuses.push_back(text); }
    void showAvatar(const QImage& image) override {
        avatar = image;
        ++avatarsShown;
    }
    // The controller asks the view for this height; the tests expect a loaded contact picture to
    // come out as a square of that side.
    [[nodiscard]] int avatarWellHeight() const override { return wellHeight; }
    [[nodiscard]] bool avatarWellShown() const override { return wellShown; }
    // Nothing is opened here. The test plays the user's part and calls pictureTakerDidEnd itself.
    void beginPictureTaker(const QImage& input, bool cameraAvailable) override {
        takerInput = input;
        takerCamera = cameraAvailable;
        ++takersBegun;
    }

    std::vector<QString> nicknames;
    std::vector<QString> statuses;
    QImage avatar;
    int avatarsShown = 0;
    int wellHeight = 96;
    bool wellShown = true;
    QImage takerInput;
    bool takerCamera = false;
    int takersBegun = 0;
};

// The controller on the user's own account, with the client's commands answered here.
class IdentityPageTest : public accounttest::AccountFixture {
protected:
    // The service record is filled and the commands are registered before any test body runs, so
    // loadIdentity finds the texts and a save finds its handlers.
    IdentityPageTest() {
        qvtest::testApplication<QGuiApplication>();
        VX_SERVICEDATA record{};
        // The flags name the fields of the record that are filled in.
        record.uFlags = VX_SERVICEDATA::kNickName | VX_SERVICEDATA::kStatusMessage;
        record.szNickName = "Alice";
        record.szStatusMessage = "Out for lunch";
        api::VX_UpdateService(service_, &record);
        // The names are made for this service, and the fixture itself is handed over as context,
        // which is how the static handlers get back to sent_ and me_.
        api::VX_RegisterFunction(api::ServiceFunctionName(service_, "SetIdentity").c_str(),
                                 &IdentityPageTest::SetIdentity, this);
        api::VX_RegisterFunction(api::ServiceFunctionName(service_, "SetAvatar").c_str(),
                                 &IdentityPageTest::SetAvatar, this);
        api::VX_RegisterFunction(api::ServiceFunctionName(service_, "GetMyHandle").c_str(),
                                 &IdentityPageTest::GetMyHandle, this);
        page_.setView(&identityView_);
        // 100 is one of the states in which saving is accepted, so tests about other things are
        // not refused for the connection.
        setConnectionState(100);
    }
    ~IdentityPageTest() override {
        // The view is detached before anything else is torn down.
        page_.setView(nullptr);
        // The registrations hold a pointer to this fixture, so they must go before it does. A
        // command registered in the constructor has to be listed here too.
        for (const char* command : {"SetIdentity", "SetAvatar", "GetMyHandle"}) {
            api::VX_UnregisterFunction(api::ServiceFunctionName(service_, command).c_str());
        }
        api::VX_ReleaseContact(me_);
    }

    // The user's own contact as the client knows it once signed in.
    void knowOwnContact() {
        VX_CONTACTDATA record{};
        record.uFlags = VX_CONTACTDATA::kService | VX_CONTACTDATA::kContactId |
                        VX_CONTACTDATA::kOnlineStatus | VX_CONTACTDATA::kDeviceType;
        record.hService = service_;
        // The test with an avatar file on disk names that file "2001", so the two must change
        // together. The other contact in these tests is 2002.
        record.contactId = 2001;
        record.nOnlineStatus = 0; // offline: no greying with the status left out
        record.nDeviceType = 4;
        me_ = api::VX_CreateContact(&record);
    }

    // One record serves both commands, and the fields a command does not carry stay empty.
    struct Sent {
        std::string command;
        std::string nickname;
        std::string status;
        QByteArray bytes;
        bool group = false;
    };

    // The texts are copied into sent_, so the tests do not depend on how long the request lives.
    static std::size_t SetIdentity(void* context, void* argument) {
        const auto& request = *static_cast<const api::IdentityRequest*>(argument);
        static_cast<IdentityPageTest*>(context)->sent_.push_back(
            {"SetIdentity", request.nickname, request.statusMessage, {}, false});
        return 1;
    }
    static std::size_t SetAvatar(void* context, void* argument) {
        const auto& request = *static_cast<const api::SetAvatarRequest*>(argument);
        // This QByteArray constructor copies the given length of bytes. For the group, no more is
        // kept than whether one was named, as the user's own picture must go without.
        static_cast<IdentityPageTest*>(context)->sent_.push_back(
            {"SetAvatar",
             {},
             {},
             QByteArray(static_cast<const char*>(request.bytes), request.length),
             request.group != nullptr});
        return 1;
    }
    // The contact's address travels as the number a command returns. While me_ is null the answer
    // is 0, which is how the tests play the time before sign-in.
    static std::size_t GetMyHandle(void* context, void* /*argument*/) {
        return reinterpret_cast<std::size_t>(static_cast<IdentityPageTest*>(context)->me_);
    }

    // The names come in the order of sending, so comparing the list checks the order and the
    // absence of further commands at once.
    [[nodiscard]] std::vector<std::string> commands() const {
        std::vector<std::string> names;
        for (const Sent& sent : sent_) {
            names.push_back(sent.command);
        }
        return names;
    }

    // page_ is given cameras_ and encoder_, so both are declared before it: members are built in
    // this order and destroyed in reverse.
    NoCameras cameras_;
    StubEncoder encoder_;
    FakeIdentityView identityView_;
    // The service is passed as a function, so the page reads service_ when it calls it and not a
    // value captured here.
    IdentityPageController page_{[this] { return service_; }, cameras_, &encoder_};
    // Null until knowOwnContact runs.
    Q::Contact* me_ = nullptr;
    std::vector<Sent> sent_;
};

TEST_F(IdentityPageTest, LoadFillsTheFieldsAndThePersonPictureBeforeSignIn) {
    page_.loadIdentity();
    EXPECT_EQ(identityView_.nicknames, std::vector<QString>{"Alice"});
    EXPECT_EQ(identityView_.statuses, std::vector<QString>{"Out for lunch"});
    EXPECT_EQ(page_.nickname(), "Alice");
    // Filling the well on load must not count as a change by the user, or the next save would send
    // the picture.
    EXPECT_FALSE(page_.identityNewAvatarImage());
    const QImage person = ui::ImageUtilities::imageNamed("contact_person.png", false);
    ASSERT_FALSE(person.isNull());
    EXPECT_EQ(identityView_.avatar, person);
}

TEST_F(IdentityPageTest, LoadShowsTheOwnContactsPictureAtTheWellsHeightUndecorated) {
    // This has to come before the load, which asks GetMyHandle for the contact.
    knowOwnContact();
    page_.loadIdentity();
    ASSERT_FALSE(identityView_.avatar.isNull());
    EXPECT_EQ(identityView_.avatar.deviceIndependentSize(), QSizeF(96, 96));
    // Offline, yet in colour: the status leaves the picture alone. The contact picture (44
    // points, centred) has a blue ground.
    const QColor ground = identityView_.avatar.pixelColor(30, 48);
    // A greyed picture would have nearly equal red and blue, so a clear lead of blue proves the
    // colour. 44 points centred in 96 cover 26 to 70, which takes in the pixel at 30, 48.
    EXPECT_GT(ground.blue(), ground.red() + 60) << ground.name().toStdString();
    // The pixel at 10, 10 lies outside that square and must stay clear: no frame or background is
    // drawn.
    EXPECT_EQ(identityView_.avatar.pixelColor(10, 10).alpha(), 0);
}

TEST_F(IdentityPageTest, TypingKeepsFieldsFreeOfRestrictedCharactersAndWithin128Bytes) {
    page_.loadIdentity();
    // The load has already shown "Alice"; clearing the list leaves just what typing causes.
    identityView_.nicknames.clear();
    // Pasted at once: the field shows the cut text straight away.
    EXPECT_EQ(page_.textDidChange(IdentityField::Nickname, QString(200, QLatin1Char('n'))),
              QString(128, QLatin1Char('n')));
    EXPECT_EQ(identityView_.nicknames, std::vector<QString>{QString(128, QLatin1Char('n'))});
    EXPECT_EQ(page_.nickname(), QString(128, QLatin1Char('n')));
    // Text that needs nothing is left to the field as it stands.
    EXPECT_EQ(page_.textDidChange(IdentityField::StatusMessage, "At home"), "At home");
    // The one entry is from the load. Text that is already acceptable is not written back to the
    // field.
    EXPECT_TRUE(identityView_.statuses.size() == 1);
    page_.textDidChange(IdentityField::StatusMessage, QString::fromUtf8("Gaming \xE2\x98\x85"));
    // The space before the removed star stays: filtering does not trim.
    EXPECT_EQ(identityView_.statuses.back(), "Gaming ");
    EXPECT_EQ(page_.statusMessage(), "Gaming ");
}

TEST_F(IdentityPageTest, SaveSendsTheIdentityAndNoPictureThatDidNotChange) {
    knowOwnContact();
    page_.loadIdentity();
    // The literal is split because a hex escape takes in as many hex digits as follow, and the c
    // and e after \xAF would be read as part of it.
    page_.textDidChange(IdentityField::Nickname, QString::fromUtf8("Al\xC3\xAF"
                                                                   "ce"));
    page_.saveIdentity();
    ASSERT_EQ(commands(), std::vector<std::string>{"SetIdentity"});
    EXPECT_EQ(sent_[0].nickname, "Al\xC3\xAF"
                                 "ce");
    // The status text was not edited, yet it goes along: the command carries both fields.
    EXPECT_EQ(sent_[0].status, "Out for lunch");
    // With an unchanged picture the encoder is not asked at all, so a plain save costs no image
    // work.
    EXPECT_TRUE(encoder_.redrawn.empty());
}

TEST_F(IdentityPageTest, ACancelledTakerChangesNothingAndATakenPictureIsSentPrepared) {
    page_.loadIdentity();
    const QImage shown = identityView_.avatar;
    page_.editIcon();
    EXPECT_EQ(identityView_.takersBegun, 1);
    EXPECT_EQ(identityView_.takerInput, shown);
    EXPECT_FALSE(identityView_.takerCamera);

    // Any result but kPictureTakerOK drops the picture handed over with it, so the 50 x 50 red one
    // must leave no trace.
    page_.pictureTakerDidEnd(0, picture(50, 50, Qt::red));
    EXPECT_FALSE(page_.identityNewAvatarImage());
    EXPECT_EQ(page_.avatar(), shown);

    page_.pictureTakerDidEnd(IdentityPageController::kPictureTakerOK, picture(1000, 500));
    EXPECT_TRUE(page_.identityNewAvatarImage());
    // The well gets the picture at full size; it is scaled down to 480 x 240 when it is saved.
    EXPECT_EQ(identityView_.avatar.size(), QSize(1000, 500));
    page_.saveIdentity();
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    ASSERT_EQ(commands(), (std::vector<std::string>{"SetIdentity", "SetAvatar"}));
    EXPECT_EQ(encoder_.redrawn, std::vector<QSize>{QSize(480, 240)});
    EXPECT_EQ(sent_[1].bytes, QByteArray(100, 'p'));
    EXPECT_FALSE(sent_[1].group);
}

TEST_F(IdentityPageTest, AClearedOrHiddenWellSendsNoPicture) {
    page_.loadIdentity();
    page_.clearIcon();
    // Clearing counts as a change, but with no image there is nothing to send, so the save below
    // carries the texts alone.
    EXPECT_TRUE(page_.identityNewAvatarImage());
    EXPECT_TRUE(identityView_.avatar.isNull());
    page_.saveIdentity();
    EXPECT_EQ(commands(), std::vector<std::string>{"SetIdentity"});

    // A picture dropped on a well that is not shown is not sent either.
    page_.avatarDropped(picture(60, 60));
    identityView_.wellShown = false;
    page_.saveIdentity();
    EXPECT_EQ(commands(), (std::vector<std::string>{"SetIdentity", "SetIdentity"}));
    identityView_.wellShown = true;
    // The save with the hidden well did not use up the change: once the well is shown again, the
    // same picture goes out.
    page_.saveIdentity();
    EXPECT_EQ(commands().back(), "SetAvatar");
}

TEST_F(IdentityPageTest, ALoadForgetsTheChangeAndTheCameraIsOfferedWhereThereIsOne) {
    page_.loadIdentity();
    page_.avatarDropped(picture(60, 60));
    // A second load starts afresh and drops the picture that was put in but not saved.
    page_.loadIdentity();
    EXPECT_FALSE(page_.identityNewAvatarImage());
    page_.saveIdentity();
    EXPECT_EQ(commands(), std::vector<std::string>{"SetIdentity"});

    // The device is added after the page was built and loaded, so the page must look for cameras
    // when the taker is launched.
    cameras_.devices.push_back({"cam0", "Built-in Camera"});
    page_.launchPictureTaker();
    EXPECT_TRUE(identityView_.takerCamera);
}

TEST_F(IdentityPageTest, TheWellFollowsTheOwnContactUntilTheUserPutsInAPicture) {
    knowOwnContact();
    page_.loadIdentity();
    // Counting from here leaves out what the load itself has shown.
    const int shown = identityView_.avatarsShown;

    // Another contact's change leaves the well alone; the own contact's (its picture came
    // into the cache, say) shows the picture again.
    VX_CONTACTDATA other{};
    other.uFlags = VX_CONTACTDATA::kService | VX_CONTACTDATA::kContactId;
    other.hService = service_;
    other.contactId = 2002;
    Q::Contact* const bob = api::VX_CreateContact(&other);
    api::VX_EmitEvent("contact.changed", static_cast<Q::Contactable*>(bob));
    EXPECT_EQ(identityView_.avatarsShown, shown);
    api::VX_EmitEvent("contact.changed", static_cast<Q::Contactable*>(me_));
    // Exactly one more showing: a single change must not draw the well twice.
    EXPECT_EQ(identityView_.avatarsShown, shown + 1);
    EXPECT_EQ(identityView_.avatar.deviceIndependentSize(), QSizeF(96, 96));

    // The user's own choice stays.
    page_.avatarDropped(picture(60, 60));
    api::VX_EmitEvent("contact.changed", static_cast<Q::Contactable*>(me_));
    // A refresh from the contact would have brought back the 96-point picture, so 60 x 60 shows
    // that the dropped one was kept.
    EXPECT_EQ(identityView_.avatar.size(), QSize(60, 60));
    EXPECT_EQ(page_.avatar().size(), QSize(60, 60));
    api::VX_ReleaseContact(bob);
}

TEST_F(IdentityPageTest, TheOwnAvatarIsDecodedOnceAwayFromTheMainThread) {
    // Work meant for the main thread waits in this queue until pump() is called, so the test
    // decides when a finished decode reaches the page.
    qvtest::PumpableMainQueue main;
    const qvtest::ScopedMainQueue bound(main);
    const qvtest::TempFolder root("qv-identity-avatar");
    // The override is global. It is set before the avatar file is written and before the page
    // looks for it, and is cleared at the end so that later tests do not get this folder.
    platform::Paths::SetRootOverride(root.path());
    VX_SERVICEDATA account{};
    account.uFlags = VX_SERVICEDATA::kUserName;
    account.szUserName = "demo";
    api::VX_UpdateService(service_, &account);
    // The record is read back for szHash, which is needed to place the avatar file for this
    // account.
    api::VX_GetServiceInfo(service_, &account);
    ASSERT_FALSE(qvtest::CountingAvatarPictures::writeAvatarFile(
                     account.szHash, "2001", qvtest::CountingAvatarPictures::png(200, 200, Qt::red))
                     .isEmpty());
    qvtest::CountingAvatarPictures pictures;
    FakeIdentityView view;
    {
        // A second page is built here because the fixture's page_ was made without the counting
        // cache.
        IdentityPageController page([this] { return service_; }, cameras_, &encoder_,
                                    pictures.cache());
        page.setView(&view);
        knowOwnContact();
        page.loadIdentity();
        // The load does not wait for the file: the decoded red picture is not there yet, and the
        // well shows something else.
        EXPECT_NE(view.avatar.pixelColor(48, 48), QColor(Qt::red));
        // Both steps are needed in this order: first the decode finishes away from the main
        // thread, then the pump hands its result to the page.
        pictures.waitForDecodes();
        main.pump();
        EXPECT_EQ(view.avatar.pixelColor(48, 48), QColor(Qt::red));

        // Five changes with an unchanged file must be served from the cache. Waiting again below
        // gives a needless decode the time to run and be counted.
        for (int change = 0; change < 5; ++change) {
            api::VX_EmitEvent("contact.changed", static_cast<Q::Contactable*>(me_));
        }
        pictures.waitForDecodes();
        main.pump();
        EXPECT_EQ(view.avatar.pixelColor(48, 48), QColor(Qt::red));
        page.setView(nullptr);
    }
    EXPECT_EQ(pictures.decodes(), 1);
    EXPECT_EQ(pictures.decodesOnMainThread(), 0);
    platform::Paths::SetRootOverride({});
}

TEST_F(IdentityPageTest, NothingIsSentWhileTheServerTakesNoChanges) {
    struct Case {
        int state;
        bool saves;
    };
    // Of the states tried, those from 50 to 100 accept a save, while those up to 40 and from 120
    // on refuse it.
    const Case cases[] = {{0, false}, {10, false}, {40, false},  {50, true},   {60, true},
                          {70, true}, {100, true}, {120, false}, {130, false}, {140, false}};
    page_.loadIdentity();
    // The picture is dropped once for all the rounds. SetAvatar is expected in every accepted one,
    // so neither a refused nor a finished save forgets the change.
    page_.avatarDropped(picture(60, 60));
    for (const Case c : cases) {
        // Emptied each round, so a refusal is checked against an empty list and not against the
        // commands of the round before.
        sent_.clear();
        setConnectionState(c.state);
        EXPECT_EQ(page_.saveIdentity(), c.saves) << c.state;
        const std::vector<std::string> expected =
            c.saves ? std::vector<std::string>{"SetIdentity", "SetAvatar"}
                    : std::vector<std::string>{};
        EXPECT_EQ(commands(), expected) << c.state;
    }
}

TEST_F(IdentityPageTest, SaveButtonSavesIdentityAndProfileThenClosesWhateverTheProfileSays) {
    // The profile's refusal must neither keep the window open nor raise an alert; the identity's
    // success decides.
    pages_.profileSaves = false;
    auto window = makeWindow();
    window->onIdentitySaveButton();
    EXPECT_EQ(pages_.identitySaved, 1);
    EXPECT_EQ(pages_.profileSaved, 1);
    EXPECT_EQ(view_.closed, 1);
    EXPECT_TRUE(alerts_.alerts().empty());
}

TEST_F(IdentityPageTest, SaveButtonOfflineSaysSoAndKeepsTheWindowOpen) {
    pages_.identitySaves = false;
    auto window = makeWindow();
    window->onIdentitySaveButton();
    // The identity is saved first, and its refusal stops the rest: the profile is not tried and
    // the window does not close, so the typed text is not lost.
    EXPECT_EQ(pages_.profileSaved, 0);
    EXPECT_EQ(view_.closed, 0);
    ASSERT_EQ(alerts_.alerts().size(), 1U);
    const ui::Alert& alert = alerts_.alerts()[0];
    EXPECT_EQ(alert.message, "Not Connected");
    EXPECT_EQ(alert.informativeText, "Cannot save your identity.");
    EXPECT_EQ(alert.buttons, QStringList{"OK"});
}

} // namespace

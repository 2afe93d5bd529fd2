/*
 * Checks the rows of the chat log from the outside: a test makes contacts and messages in the data
 * store, adds the messages to the view and reads the resulting elements from the page kept in
 * memory. Clicks and load reports of the page are played through the bridge. Thumbnails take two
 * steps that a test must drive in order, first advancing the fake timers so that the work is
 * queued, then running the picture work so that its result reaches the row. The avatar tests
 * instead wait for decodes and pump a main queue, and the tests of the system environment use its
 * real work queue and preview folder.
 */
#include "ui/quorvane/chatlog/tests/ChatLogFixture.h"

#include "core/api/ApiContacts.h"
#include "core/api/ApiGroups.h"
#include "core/api/ApiMessages.h"
#include "core/api/ApiServices.h"
#include "core/api/ApiSettings.h"
#include "core/api/ApiStore.h"
#include "core/api/ApiVariables.h"
#include "core/api/Contact.h"
#include "core/api/Group.h"
#include "core/api/Message.h"
#include "core/libcommon/Md5.h"
#include "platform/dispatch/MainThread.h"
#include "platform/foundation/Paths.h"
#include "platform/web/MemoryURLProtocol.h"
#include "tests/support/Bindings.h"
#include "tests/support/HandmadePNG.h"
#include "tests/support/PumpableMainQueue.h"
#include "tests/support/TaskFailures.h"
#include "tests/support/ui/CountingAvatarPictures.h"
#include "ui/common/AnimatedImage.h"
#include "ui/common/GifImage.h"
#include "ui/common/ServiceHosts.h"
#include "ui/quorvane/chatlog/ChatLogImageItems.h"
#include "ui/quorvane/chatlog/ChatLogVoiceEventItems.h"
#include "ui/quorvane/chatlog/FetchedThumbnails.h"
#include "ui/quorvane/chatlog/VXStyledTextParser.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <sys/stat.h>

#include <thread>

namespace qvtest {
namespace {

class ChatLogItemsTest : public ChatLogFixture {
protected:
    // Loading in the constructor puts the history indicator in row 0 before a test starts, so the
    // first message a test adds is row 1.
    ChatLogItemsTest() { loadPage(); }

    template <class T>
    T& item(std::size_t row) {
        // Throws when the row does not exist or holds an item of another type, so a wrong index
        // fails the test instead of reading a wrong object.
        return dynamic_cast<T&>(*view->items().at(row));
    }
    // Gives "(none)" when the row has no element of the class, so that a comparison fails with a
    // readable text instead of following a null pointer.
    QString text(std::size_t row, const char* cls) {
        const ui::DomNode* node = page.row(row).firstElementWithClass(cls);
        return node ? node->innerText() : QStringLiteral("(none)");
    }
    // A plain blue picture of the given size as PNG bytes, made in memory. Tests tell their
    // pictures apart by size.
    static QByteArray png(int width, int height) {
        QImage picture(width, height, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        return bytes;
    }
};

TEST_F(ChatLogItemsTest, TheUsersOwnMessageReadBackFromTheHistoryIsNamedAsHisAccount) {
    // Read back from the history, his message comes from his own contact, which the server
    // never describes: no nickname, no user name.
    VX_CONTACTDATA blank;
    blank.uFlags = VX_CONTACTDATA::kNickname | VX_CONTACTDATA::kUsername;
    blank.szNickname = "";
    blank.szUsername = "";
    // With both names of the contact emptied, "Myself" can come only from the account's own
    // record, which the fixture filled with the same nickname.
    api::VX_UpdateContact(me, &blank, false);
    Q::Contact* ann = makeContact(7, "Ann");
    view->addMessage(makeMessage(me, ann, "text/plain", "stored reply"));
    EXPECT_EQ(text(1, "nickname"), "Myself");
}

// The time is the message's local time, one minute before the fixed clock of 15:30. The second
// half changes a message that is already shown and expects its row to follow without being added
// again.
TEST_F(ChatLogItemsTest, BubbleShowsNameTimeAndProgress) {
    Q::Contact* ann = makeContact(7, "Ann");
    view->addMessage(makeMessage(ann, ann, "text/plain", "hi"));
    EXPECT_EQ(text(1, "nickname"), "Ann");
    EXPECT_EQ(text(1, "timestamp"), "15:29");
    EXPECT_TRUE(page.row(1).className().startsWith(QStringLiteral("message receiver")));

    // The user's own message while it is being acknowledged.
    Q::Message* mine = makeMessage(nullptr, ann, "text/plain", QByteArray(1000, 'x'), 0);
    view->addMessage(mine);
    EXPECT_EQ(text(2, "nickname"), "Myself");
    EXPECT_TRUE(page.row(2).className().startsWith(QStringLiteral("message sender")));
    VX_MESSAGEDATA acked;
    acked.uFlags = VX_MESSAGEDATA::kAcked;
    // makeMessage left all 1000 bytes acknowledged. Setting the count back to 250 gives 250 / 1000
    // = 25%, and at 1000 of 1000 the time takes the place of the progress.
    acked.out_cbAcked = 250;
    api::VX_UpdateMessage(mine, &acked);
    EXPECT_EQ(text(2, "timestamp"), "25%");
    acked.out_cbAcked = 1000;
    api::VX_UpdateMessage(mine, &acked);
    EXPECT_EQ(text(2, "timestamp"), "15:29");
}

TEST_F(ChatLogItemsTest, MeLinesAreNotParsed) {
    Q::Contact* ann = makeContact(7, "Ann");
    view->addMessage(makeMessage(ann, ann, "text/plain", "/me waves :) www.x.com"));
    // "/meh" begins with the same three characters but is no such line, so it goes through the
    // normal parsing and its smiley becomes an img element. In the first message both the smiley
    // and the web address stay plain text.
    view->addMessage(makeMessage(ann, ann, "text/plain", "/meh :)"));
    const ui::DomNode* line = page.row(1).firstElementWithClass("messageText");
    EXPECT_EQ(line->className(), QStringLiteral("messageText me"));
    EXPECT_EQ(line->innerHTML(), QStringLiteral("* waves :) www.x.com *"));
    EXPECT_TRUE(page.row(2)
                    .firstElementWithClass("messageText")
                    ->innerHTML()
                    .contains(QStringLiteral("<img ")));
}

// A message far longer than the log shows at once (a peer may send 16 MiB) is shown from its
// beginning, cut with a visible mark, and its row stays small whatever the message's size.
TEST_F(ChatLogItemsTest, AMessageTooLongToShowIsCutWithAMark) {
    Q::Contact* ann = makeContact(7, "Ann");
    const std::size_t limit = chatlog::kMaxShownMessageBytes;
    // Repeats the piece until the size is reached and cuts the overshoot, which is always shorter
    // than one piece; the extra room reserved covers it.
    const auto repeated = [](const QByteArray& piece, std::size_t size) {
        QByteArray bytes;
        bytes.reserve(static_cast<qsizetype>(size + piece.size()));
        while (static_cast<std::size_t>(bytes.size()) < size) {
            bytes += piece;
        }
        bytes.truncate(static_cast<qsizetype>(size));
        return bytes;
    };
    // 16 << 20 is 16777216 bytes of brackets that open and are not closed. The next payload is as
    // long but mixes smileys, an address and a closed group name, so that both poor and rich
    // markup are held to the same bound.
    const QByteArray brackets = repeated("[ ", std::size_t{16} << 20);
    const QByteArray chat =
        repeated("Hi :) see www.example.com and [Some Group] [ [ \n", std::size_t{16} << 20);
    const QByteArray meLine = "/me " + repeated("waves ", 2 * limit);
    const QByteArray exact = repeated("[ ", limit);
    for (const QByteArray* payload : {&brackets, &chat, &meLine, &exact}) {
        view->addMessage(makeMessage(ann, ann, "text/plain", *payload));
    }
    // Null when the row was not cut, so the one lambda serves for both outcomes.
    const auto mark = [&](std::size_t row) -> const ui::DomNode* {
        return page.row(row).firstElementWithClass("cutMark");
    };
    for (std::size_t row = 1; row <= 3; ++row) {
        const ui::DomNode* area = page.row(row).firstElementWithClass("messageText");
        ASSERT_NE(mark(row), nullptr) << row;
        // The mark has to be the last child, after the text that is shown, and not merely
        // somewhere in the row.
        EXPECT_EQ(&area->child(area->childCount() - 1), mark(row)) << row;
        EXPECT_FALSE(mark(row)->innerText().isEmpty());
        // Markup makes a row longer than the text it shows, hence the factor of 16. The bound
        // depends on the limit alone and not on the 16 MiB that came in.
        EXPECT_LT(static_cast<std::size_t>(page.row(row).outerHTML().size()), 16 * limit) << row;
    }
    // The message's beginning, and no more than the limit of it.
    for (std::size_t row : {1, 3}) {
        const ui::DomNode* area = page.row(row).firstElementWithClass("messageText");
        // The mark's own words are chopped off the end so that just the message's text is
        // measured. The slack of eight characters covers rewriting such as "/me " with four
        // characters becoming "* " with two. Row 2 is left out because its smileys turn into
        // images, so its text length does not follow the bytes taken.
        const QString shown = area->innerText().chopped(mark(row)->innerText().size());
        EXPECT_LE(static_cast<std::size_t>(shown.size()), limit) << row;
        EXPECT_GE(static_cast<std::size_t>(shown.size()), limit - 8) << row;
    }
    EXPECT_TRUE(page.row(1)
                    .firstElementWithClass("messageText")
                    ->innerText()
                    .startsWith(QStringLiteral("[ [ [ [ ")));
    const QString chatHTML = page.row(2).firstElementWithClass("messageText")->innerHTML();
    EXPECT_TRUE(chatHTML.startsWith(QStringLiteral("Hi <img "))) << chatHTML.left(80).toStdString();
    EXPECT_GE(static_cast<std::size_t>(chatHTML.size()), limit);
    EXPECT_TRUE(page.row(3)
                    .firstElementWithClass("messageText")
                    ->innerText()
                    .startsWith(QStringLiteral("* waves waves")));
    // Exactly the limit is shown whole.
    EXPECT_EQ(mark(4), nullptr);
    // The cut starts above the limit, not at it: a payload of exactly the limit must come through
    // unchanged to its last character.
    EXPECT_EQ(page.row(4).firstElementWithClass("messageText")->innerText(),
              QString::fromLatin1(exact));

    // A message that grows beyond the limit while it arrives gets the mark then.
    Q::Message* growing = makeMessage(ann, ann, "text/plain", exact);
    view->addMessage(growing);
    EXPECT_EQ(mark(5), nullptr);
    // Four bytes on top of a full limit are enough. The row is already on the page, so the mark
    // has to come with the update that the new data causes.
    api::VX_AppendMessageData(growing, "more", 4, true);
    ASSERT_NE(mark(5), nullptr);
}

// The badges come from two places, the sender's privileges and the rank held in the group the
// message is sent to. The rank is therefore set before the message is added.
TEST_F(ChatLogItemsTest, BadgesFollowPrivilegesAndGroupRank) {
    Q::Contact* owner = makeContact(7, "Olga", 0x200000 | 0x40000);
    Q::Group* group = makeGroup(3, "Room");
    std::uint32_t capability = 33;
    api::VX_SetGroupMember(group, owner, &capability);
    view->addMessage(makeMessage(owner, group, "text/plain", "hello"));
    const ui::DomNode* flags = page.row(1).firstElementWithClass("flags");
    EXPECT_EQ(flags->innerHTML(), QStringLiteral("<span class=\"flagOwner\">Owner</span> | "
                                                 "<span class=\"flagVIP\">VIP</span>"));
    // The pest badge only for staff or VIP users.
    api::VX_SetVariableInt("my_profile/privileges", 0x1000);
    view->addMessage(makeMessage(owner, group, "text/plain", "again"));
    // What the viewer may see is taken from the user's own profile variable when a row is made:
    // the same sender in the same group gets a further badge at the end once that variable is set.
    EXPECT_TRUE(page.row(2).firstElementWithClass("flags")->innerHTML().endsWith(
        QStringLiteral("<span class=\"flagPest\">Pest</span>")));
}

TEST_F(ChatLogItemsTest, AvatarIsServedFromMemoryUnderANewAddressAfterAChange) {
    Q::Contact* ann = makeContact(7, "Ann");
    view->addMessage(makeMessage(ann, ann, "text/plain", "hi"));
    const QString first = page.row(1).firstElementWithClass("avatar")->attribute("src");
    ASSERT_TRUE(first.startsWith(QStringLiteral("memory://"))) << first.toStdString();
    const QString specifier = first.mid(9).section(u'#', 0, 0);
    ASSERT_TRUE(web::MemoryBuffers::lookup(specifier).has_value());

    VX_CONTACTDATA change;
    change.uFlags = VX_CONTACTDATA::kNickname;
    change.szNickname = "Annie";
    api::VX_UpdateContact(ann, &change, false);
    const QString second = page.row(1).firstElementWithClass("avatar")->attribute("src");
    EXPECT_NE(second, first);
    EXPECT_EQ(text(1, "nickname"), "Annie");
    // The old name must stop being served once the row has its new address, or the bytes of each
    // earlier picture would stay in memory.
    EXPECT_FALSE(web::MemoryBuffers::lookup(specifier).has_value());

    // Without icons in the chat, no avatar and a class that says so.
    api::VX_SetSettingInt("Display/IconsInChat", 0);
    view->addMessage(makeMessage(ann, ann, "text/plain", "plain"));
    EXPECT_TRUE(page.row(2).className().endsWith(QStringLiteral(" no-avatar")));
    EXPECT_FALSE(page.row(2).firstElementWithClass("avatar")->hasAttribute("src"));
}

// The log's avatars come from decoded pictures, decoded once per picture on the pictures' own
// thread: a presence change composes the picture again without decoding the file.
class ChatLogAvatarTest : public ChatLogItemsTest {
protected:
    // The avatar files are looked up below the fixture's temporary folder, and the environment
    // hands out the counting cache in place of the shared one. Both must be set before a test adds
    // its first row. The account's hash is needed to write an avatar file where the log will look
    // for it.
    ChatLogAvatarTest() {
        platform::Paths::SetRootOverride(folder.path());
        environment->pictures = &pictures.cache();
        VX_SERVICEDATA account{};
        api::VX_GetServiceInfo(myService, &account);
        hash = account.szHash;
    }
    ~ChatLogAvatarTest() override { platform::Paths::SetRootOverride({}); }

    // The bytes the page gets for the row's avatar, and their type.
    std::optional<web::MemoryBuffers::Buffer> served(std::size_t row) {
        const QString source = page.row(row).firstElementWithClass("avatar")->attribute("src");
        return web::MemoryBuffers::lookup(source.mid(9).section(u'#', 0, 0));
    }
    // The order matters: the decodes end on their own thread and leave their results for the main
    // queue, so pumping before they have ended could deliver nothing.
    void settle() {
        pictures.waitForDecodes();
        mainQueue.pump();
    }
    void setStatus(Q::Contact* contact, int status) {
        VX_CONTACTDATA presence;
        // The flag names the presence alone, so the update leaves the contact's names and
        // privileges as they are.
        presence.uFlags = VX_CONTACTDATA::kOnlineStatus;
        presence.nOnlineStatus = status;
        api::VX_UpdateContact(contact, &presence, false);
    }

    // The queue is declared before its binding and before the pictures. Members are destroyed in
    // reverse, so the pictures go while the queue is still there and bound.
    PumpableMainQueue mainQueue;
    ScopedMainQueue bound{mainQueue};
    CountingAvatarPictures pictures;
    std::string hash;
};

TEST_F(ChatLogAvatarTest, TheAvatarFollowsItsPlaceholderAndPresenceDecodesNothing) {
    // The file is stored under "7", the id of the contact made next, and has to be there before
    // the row first asks for the avatar.
    ASSERT_FALSE(CountingAvatarPictures::writeAvatarFile(
                     hash, "7", CountingAvatarPictures::png(145, 145, Qt::red))
                     .isEmpty());
    Q::Contact* ann = makeContact(7, "Ann");
    setStatus(ann, 1);
    view->addMessage(makeMessage(ann, ann, "text/plain", "one"));
    view->addMessage(makeMessage(ann, ann, "text/plain", "two"));
    const QString placeholder = page.row(1).firstElementWithClass("avatar")->attribute("src");
    ASSERT_TRUE(served(1).has_value());
    // Pixel 26, 26 is the middle of an avatar of 52 by 52. Before the decode has been delivered it
    // shows a placeholder and so must not be red yet.
    EXPECT_NE(QImage::fromData(served(1)->bytes).pixelColor(26, 26), QColor(Qt::red));

    settle();
    for (const std::size_t row : {1U, 2U}) {
        const std::optional<web::MemoryBuffers::Buffer> avatar = served(row);
        ASSERT_TRUE(avatar.has_value());
        EXPECT_EQ(avatar->mimeType, "image/png");
        EXPECT_EQ(QImage::fromData(avatar->bytes).pixelColor(26, 26), QColor(Qt::red));
    }
    EXPECT_NE(page.row(1).firstElementWithClass("avatar")->attribute("src"), placeholder);
    // Two rows show the same contact, and still the file is decoded once.
    EXPECT_EQ(pictures.decodes(), 1);

    // Each change composes the avatar again from the decoded picture. The run ends on 1, the
    // status it began with; the middle is still red then and the count of decodes has not moved.
    for (const int status : {2, 1, 5, 0, 1}) {
        setStatus(ann, status);
    }
    settle();
    EXPECT_EQ(QImage::fromData(served(2)->bytes).pixelColor(26, 26), QColor(Qt::red));
    EXPECT_EQ(pictures.decodes(), 1);
    EXPECT_EQ(pictures.decodesOnMainThread(), 0);
}

// The file holds two frames of 60 by 60, and the page must get both of them scaled to 52 by 52.
// That the type is image/gif shows that the animation was kept and not reduced to a still picture.
TEST_F(ChatLogAvatarTest, AnAnimatedAvatarKeepsMovingAsGIFWrittenWithItsDecode) {
    ui::AnimatedImage moving(
        {{QImage::fromData(CountingAvatarPictures::png(60, 60, Qt::red)), 100},
         {QImage::fromData(CountingAvatarPictures::png(60, 60, Qt::blue)), 100}});
    ASSERT_FALSE(
        CountingAvatarPictures::writeAvatarFile(hash, "7", ui::GifImage::GIFRepresentation(moving))
            .isEmpty());
    Q::Contact* ann = makeContact(7, "Ann");
    setStatus(ann, 1);
    view->addMessage(makeMessage(ann, ann, "text/plain", "one"));
    settle();
    const std::optional<web::MemoryBuffers::Buffer> avatar = served(1);
    ASSERT_TRUE(avatar.has_value());
    EXPECT_EQ(avatar->mimeType, "image/gif");
    const ui::AnimatedImage shown = ui::AnimatedImage::fromData(avatar->bytes);
    EXPECT_EQ(shown.frameCount(), 2);
    EXPECT_EQ(shown.size(), QSizeF(52, 52));
    // Busy: the overlay stops it on its first frame; back online it moves again.
    setStatus(ann, 5);
    // Nothing is pumped between the status change and this check, so the still picture has to be
    // in place when the update returns. The same holds for the way back to the GIF.
    EXPECT_EQ(served(1)->mimeType, "image/png");
    setStatus(ann, 1);
    EXPECT_EQ(served(1)->mimeType, "image/gif");
    settle();
    // Neither the still picture nor the return to the moving one may read the file again.
    EXPECT_EQ(pictures.decodes(), 1);
    EXPECT_EQ(pictures.decodesOnMainThread(), 0);
}

TEST_F(ChatLogItemsTest, EveryRowsAvatarStaysServedWhileContactsGoOfflineAndBack) {
    // Several rows of the same people: going offline and back changes every contact once,
    // and each row's picture must still be there when the page loads it.
    Q::Contact* ann = makeContact(7, "Ann");
    for (const char* text : {"one", "two", "three"}) {
        view->addMessage(makeMessage(ann, ann, "text/plain", text));
        view->addMessage(makeMessage(nullptr, ann, "text/plain", text, 0));
    }
    // Counts the rows whose address still leads to bytes in memory. Three rounds of two messages
    // make rows 1 to 6, by turns from the contact and from the user.
    const auto servedRows = [&] {
        int served = 0;
        for (std::size_t row = 1; row <= 6; ++row) {
            const QString source = page.row(row).firstElementWithClass("avatar")->attribute("src");
            if (source.startsWith(QStringLiteral("memory://")) &&
                web::MemoryBuffers::lookup(source.mid(9).section(u'#', 0, 0)).has_value()) {
                ++served;
            }
        }
        return served;
    };
    ASSERT_EQ(servedRows(), 6);
    for (const int status : {0, 1}) {
        for (Q::Contact* contact : {ann, me}) {
            VX_CONTACTDATA presence;
            presence.uFlags = VX_CONTACTDATA::kOnlineStatus;
            presence.nOnlineStatus = status;
            api::VX_UpdateContact(contact, &presence, false);
        }
        // Checked after both contacts have changed, for either status. A count below 6 would mean
        // that renewing one row's picture took away bytes that another row still points to.
        EXPECT_EQ(servedRows(), 6) << "status " << status;
    }
}
TEST_F(ChatLogItemsTest, ThumbnailIsRebuiltOnceAfterQuickChanges) {
    Q::Contact* ann = makeContact(7, "Ann");
    Q::Message* message = makeMessage(ann, ann, "image/png", png(1024, 768));
    view->addMessage(message);
    auto& image = item<chatlog::ChatLogItem_ImageMessage>(1);
    EXPECT_TRUE(image.thumbnailUpdatePending());
    // Three changes, 50 apart on the fake clock, come while the first rebuild is still waiting.
    // They must fold into it, which the single piece of picture work further down proves.
    for (int i = 0; i < 3; ++i) {
        message->notifyChanged();
        timers.advance(50);
    }
    timers.advance(200);
    EXPECT_FALSE(image.thumbnailUpdatePending());
    // The picture is decoded by the picture work, not on the main thread in passing.
    EXPECT_FALSE(page.row(1).firstElementWithClass("image")->hasAttribute("src"));
    EXPECT_EQ(environment->finishPictureWork(), 1);
    const QString source = page.row(1).firstElementWithClass("image")->attribute("src");
    ASSERT_TRUE(source.startsWith(QStringLiteral("data:image/png;base64,")));
    // The prefix "data:image/png;base64," is 22 characters long, so mid(22) leaves the encoded
    // bytes alone.
    const QImage thumbnail =
        QImage::fromData(QByteArray::fromBase64(source.mid(22).toLatin1()), "PNG");
    // The picture is made eight times smaller with its proportions kept: 1024 / 8 = 128 and 768 /
    // 8 = 96. The one of 200 by 50 further down keeps its size.
    EXPECT_EQ(thumbnail.size(), QSize(128, 96));

    view->addMessage(makeMessage(ann, ann, "image/png", png(200, 50)));
    timers.advance(200);
    environment->finishPictureWork();
    const QString small = page.row(2).firstElementWithClass("image")->attribute("src");
    EXPECT_EQ(QImage::fromData(QByteArray::fromBase64(small.mid(22).toLatin1())).size(),
              QSize(200, 50));
}

TEST_F(ChatLogItemsTest, PictureDeclaringAHugeSizeGetsNoThumbnail) {
    // A few dozen bytes whose header claims 100000 x 100000 pixels.
    Q::Contact* ann = makeContact(7, "Ann");
    // The size must be refused from the header: at four bytes a pixel it would need 40000000000
    // bytes. The row stays, without a source for its image.
    view->addMessage(
        makeMessage(ann, ann, "image/png", handmadePNG(100000, 100000, QByteArray(64, 'x'))));
    timers.advance(200);
    environment->finishPictureWork();
    EXPECT_FALSE(page.row(1).firstElementWithClass("image")->hasAttribute("src"));
}

TEST_F(ChatLogItemsTest, ThumbnailOfARowThatIsGoneReachesNobody) {
    Q::Contact* ann = makeContact(7, "Ann");
    view->addMessage(makeMessage(ann, ann, "image/png", png(300, 200)));
    timers.advance(200);
    // The rows go while the picture is decoded; a row that comes later gets its own.
    view->clearItems();
    view->addMessage(makeMessage(ann, ann, "image/png", png(40, 30)));
    timers.advance(200);
    // The first piece was queued for a row that has since been cleared. It still runs, and its
    // result must not land in the row that came after it.
    ASSERT_EQ(environment->pictureWork.size(), 2u);
    EXPECT_EQ(environment->finishPictureWork(), 2);
    // Clearing took the history indicator as well, so the new message is item 0 here and not 1.
    ASSERT_EQ(view->items().size(), 1u);
    const QString source =
        item<chatlog::ChatLogItem_ImageMessage>(0).imageElement()->attribute(QStringLiteral("src"));
    EXPECT_EQ(QImage::fromData(QByteArray::fromBase64(source.mid(22).toLatin1())).size(),
              QSize(40, 30));

    // The log closes before the decodes end, a thumbnail still on its way to the cache.
    const QString address = QStringLiteral("http://www.quorvane.example/b.jpg");
    view->addMessage(makeMessage(ann, ann, "image/png", png(50, 50)));
    view->addMessage(makeMessage(ann, ann, "text/image_link", address.toUtf8()));
    timers.advance(200);
    // The bytes have to be remembered before the page reports the image as loaded, since the
    // report is what queues writing them to the cache. That is the third piece, after the decode
    // and the look into the cache.
    chatlog::FetchedThumbnails::remember(address, png(20, 20));
    bridge().imageHasLoaded(view->items().at(2)->itemId(), "img");
    ASSERT_EQ(environment->pictureWork.size(), 3u);
    // All three pieces outlive the view. They are run to the end to show that neither the work nor
    // its done reaches back into rows that no longer exist.
    view.reset();
    EXPECT_EQ(environment->finishPictureWork(), 3);
}

TEST_F(ChatLogItemsTest, LinkedThumbnailsComeFromTheCacheAndAreCachedWhole) {
    Q::Contact* ann = makeContact(7, "Ann");
    const QByteArray address = "http://www.quorvane.example/pics/a.jpg";
    // A cached thumbnail is a file named by the MD5 of its address in hex, directly in the cache
    // folder. The same address therefore finds the same file from any row.
    const QString cachePath =
        environment->cacheFolder + QString::fromStdString(MD5HexDigest(address.toStdString()));

    view->addMessage(makeMessage(ann, ann, "text/image_link", address));
    timers.advance(200);
    environment->finishPictureWork();
    // With an empty cache the row points the page at the program's own scheme, with the whole
    // address percent-encoded into it and a request for the thumbnail at the end.
    const QString fetched = page.row(1).firstElementWithClass("image")->attribute("src");
    EXPECT_TRUE(fetched.startsWith(QStringLiteral("quorvane-image:http%3A%2F%2Fwww.quorvane."
                                                  "example%2Fpics%2Fa.jpg?thumb=1")))
        << fetched.toStdString();

    // The page loaded the thumbnail that came over the connection: it goes to the cache.
    chatlog::FetchedThumbnails::remember(QString::fromLatin1(address), png(60, 40));
    bridge().imageHasLoaded(page.rowId(1), "img");
    environment->finishPictureWork();
    ASSERT_TRUE(QFile::exists(cachePath));
    EXPECT_EQ(QImage(cachePath).size(), QSize(60, 40));

    view->addMessage(makeMessage(ann, ann, "text/image_link", address));
    timers.advance(200);
    environment->finishPictureWork();
    // The same address now finds the file, so the source carries the picture itself and the page
    // has nothing to fetch.
    EXPECT_TRUE(page.row(2).firstElementWithClass("image")->attribute("src").startsWith(
        QStringLiteral("data:image/png;base64,")));

    // A cache file that is no picture is fetched again.
    QFile damaged(cachePath);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write("garbage");
    damaged.close();
    view->addMessage(makeMessage(ann, ann, "text/image_link", address));
    timers.advance(200);
    environment->finishPictureWork();
    // The lookup decodes the file and does not trust that it exists: with damaged content the row
    // gets the very source it had with an empty cache.
    EXPECT_EQ(page.row(3).firstElementWithClass("image")->attribute("src"), fetched);
    // Bytes that are no picture never reach the cache.
    chatlog::FetchedThumbnails::remember(QString::fromLatin1(address), "not a picture");
    bridge().imageHasLoaded(page.rowId(3), "img");
    environment->finishPictureWork();
    QFile check(cachePath);
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    // The damaged file is left as it was, which shows that the bytes were checked before the file
    // was opened for writing.
    EXPECT_EQ(check.readAll(), QByteArray("garbage"));
}

// A linked picture is loaded by the page only from the service: over the chat connection for
// its own domains, straight from its picture hosts. Any other address is shown as text, with a
// "Show picture" action for the web's pictures; nothing is fetched until the user clicks it.
TEST_F(ChatLogItemsTest, ALinkedPictureOfAnotherHostShowsItsAddressUntilTheUserAsks) {
    // Makes this host and port count as the service's picture host, and the port is part of it:
    // the same host on 8081 is treated as foreign below.
    ui::ServiceHosts::setWebHostOverride(QStringLiteral("127.0.0.1:8080"));
    struct Case {
        QString address;
        // The page's source, or empty when the row shows the address instead.
        QString source;
        // Whether the row offers to show the picture, and so waits for a click.
        bool action;
    };
    // The first goes over the connection and the second straight to the picture host. The next
    // three are web addresses that need a click: another host with markup in its path, another
    // port, and the right host with a user name in front. The last two are not of the web and
    // offer no action. Case i is shown in row i + 1.
    const std::vector<Case> cases{
        {QStringLiteral("http://media.quorvane.example/a.png"),
         QStringLiteral("quorvane-image:http%3A%2F%2Fmedia.quorvane.example%2Fa.png?thumb=1"),
         false},
        {QStringLiteral("http://127.0.0.1:8080/a.png"),
         QStringLiteral("http://127.0.0.1:8080/a.png"), false},
        {QStringLiteral("http://pics.example/<b>x</b>.png?a=\"1\"&b"), {}, true},
        {QStringLiteral("https://127.0.0.1:8081/a.png"), {}, true},
        {QStringLiteral("http://me@127.0.0.1:8080/a.png"), {}, true},
        {QStringLiteral("ftp://127.0.0.1:8080/a.png"), {}, false},
        {QStringLiteral("file:///etc/passwd"), {}, false},
    };
    Q::Contact* ann = makeContact(7, "Ann");
    for (const Case& c : cases) {
        view->addMessage(makeMessage(ann, ann, "text/image_link", c.address.toUtf8()));
    }
    timers.advance(200);
    environment->finishPictureWork();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.address.toStdString());
        const ui::DomNode& row = page.row(i + 1);
        EXPECT_EQ(row.firstElementWithClass("image")->attribute("src"), c.source);
        const ui::DomNode* address = row.firstElementWithClass("pictureAddress");
        // The address stands in the row exactly when there is no source, so a row shows one or the
        // other and not both.
        ASSERT_EQ(address != nullptr, c.source.isEmpty());
        if (address != nullptr) {
            // Text, escaped as the page gets it: no markup of the peer's.
            EXPECT_EQ(address->innerText(), c.address);
            EXPECT_FALSE(row.outerHTML().contains(QStringLiteral("<b>x")));
        }
        EXPECT_EQ(row.firstElementWithClass("showPicture") != nullptr, c.action);
        EXPECT_EQ(item<chatlog::ChatLogItem_LinkedImageMessage>(i + 1).awaitsClick(), c.action);
    }
    ui::ServiceHosts::setWebHostOverride({});
    // Showing all seven rows has asked for nothing; what is fetched from here on is due to a
    // click.
    EXPECT_TRUE(environment->fetches.empty());

    // The user asks, twice: one fetch. The answer is decoded by the picture work within the
    // thumbnails' bounds and shown; the thumbnail goes to the cache.
    const std::size_t row = 3;
    bridge().previewImage(page.rowId(row), "a");
    bridge().previewImage(page.rowId(row), "a");
    // The first click takes the action out of the row, and the second finds a fetch under way and
    // starts no other.
    ASSERT_EQ(environment->fetches.size(), 1U);
    EXPECT_EQ(environment->fetches[0].first, QUrl(cases[2].address));
    EXPECT_EQ(page.row(row).firstElementWithClass("showPicture"), nullptr);
    environment->fetches[0].second(png(1024, 768));
    // The answer alone shows nothing. It is queued as picture work, so a large picture is not
    // decoded on the main thread.
    EXPECT_FALSE(page.row(row).firstElementWithClass("image")->hasAttribute("src"));
    environment->finishPictureWork();
    const QString source = page.row(row).firstElementWithClass("image")->attribute("src");
    ASSERT_TRUE(source.startsWith(QStringLiteral("data:image/png;base64,")));
    EXPECT_EQ(QImage::fromData(QByteArray::fromBase64(source.mid(22).toLatin1())).size(),
              QSize(128, 96));
    // Once the picture is shown, the address and the waiting state go with it. The size of 128 by
    // 96 shows that the answer was scaled like a picture sent in a message.
    EXPECT_EQ(page.row(row).firstElementWithClass("pictureAddress"), nullptr);
    EXPECT_FALSE(item<chatlog::ChatLogItem_LinkedImageMessage>(row).awaitsClick());
    // The same link again comes from the cache, asking nobody.
    view->addMessage(makeMessage(ann, ann, "text/image_link", cases[2].address.toUtf8()));
    timers.advance(200);
    environment->finishPictureWork();
    EXPECT_TRUE(page.row(cases.size() + 1)
                    .firstElementWithClass("image")
                    ->attribute("src")
                    .startsWith(QStringLiteral("data:image/png;base64,")));
    EXPECT_EQ(environment->fetches.size(), 1U);

    // A failed fetch, and an answer that declares a huge picture, show nothing and can be
    // asked for again.
    for (const QByteArray& answer : {QByteArray(), handmadePNG(100000, 100000, "x")}) {
        // Each round asks anew from row 4, which works only if the failure before it put the
        // action back. With the fetch from row 3 the two rounds bring the count from 1 to 3.
        const std::size_t asked = environment->fetches.size();
        bridge().previewImage(page.rowId(4), "a");
        ASSERT_EQ(environment->fetches.size(), asked + 1);
        environment->fetches.back().second(answer);
        environment->finishPictureWork();
        EXPECT_FALSE(page.row(4).firstElementWithClass("image")->hasAttribute("src"));
        EXPECT_NE(page.row(4).firstElementWithClass("showPicture"), nullptr);
    }
    // An address that can be no picture of the web is never fetched.
    bridge().previewImage(page.rowId(6), "a");
    bridge().previewImage(page.rowId(7), "a");
    // Clicks on the ftp and file rows leave the count at 3, although they reach the bridge like
    // the others: the refusal does not rest on the missing action in the page.
    EXPECT_EQ(environment->fetches.size(), 3U);

    // A fetch that answers after its row went reaches nobody.
    bridge().previewImage(page.rowId(5), "a");
    ASSERT_EQ(environment->fetches.size(), 4U);
    view.reset();
    environment->fetches.back().second(png(10, 10));
    // No piece is queued, so the answer is dropped before decoding when its row has gone, unlike
    // work that was queued already.
    EXPECT_EQ(environment->finishPictureWork(), 0);
}

TEST(SystemChatLogEnvironment, PictureWorkRunsOffTheMainThreadInOrderAndReportsOnIt) {
    PumpableMainQueue mainQueue;
    // The queue is bound before the environment is made, as the done callbacks are delivered
    // through it and run inside pumpUntil.
    const ScopedMainQueue bound(mainQueue);
    chatlog::SystemChatLogEnvironment environment;
    std::vector<std::thread::id> workThreads;
    std::vector<int> done;
    for (int i = 0; i < 3; ++i) {
        environment.runPictureWork(
            [&workThreads] { workThreads.push_back(std::this_thread::get_id()); },
            [&done, i] {
                EXPECT_TRUE(platform::isMainThread());
                done.push_back(i);
            });
    }
    ASSERT_TRUE(mainQueue.pumpUntil([&] { return done.size() == 3; }));
    // The work notes its threads without a lock. The list is read here after the third done has
    // run on the main thread, when no work is left that could write to it.
    EXPECT_EQ(done, (std::vector<int>{0, 1, 2}));
    ASSERT_EQ(workThreads.size(), 3u);
    EXPECT_NE(workThreads[0], std::this_thread::get_id());
}

TEST(SystemChatLogEnvironment, PictureWorkThatThrowsFindsNoPictureAndTheQueueGoesOn) {
    PumpableMainQueue mainQueue;
    const ScopedMainQueue bound(mainQueue);
    const testsupport::TaskFailures failures;
    chatlog::SystemChatLogEnvironment environment;
    std::vector<int> done;
    // Work and done share the result through a pointer that both callbacks hold, so it lives until
    // the later of them has gone.
    auto broken = std::make_shared<QString>();
    auto sound = std::make_shared<QString>();
    environment.runPictureWork(
        [broken] {
            // Taking a part from position 4 of an empty string throws std::out_of_range, which
            // stands in for a decode that fails. The result stays empty.
            const std::string bytes = QByteArray().toStdString();
            *broken = QString::fromStdString(bytes.substr(4));
        },
        [&done, broken] { done.push_back(broken->isEmpty() ? 0 : 1); });
    environment.runPictureWork([sound] { *sound = QStringLiteral("data:"); },
                               [&done, sound] { done.push_back(sound->isEmpty() ? 0 : 1); });
    ASSERT_TRUE(mainQueue.pumpUntil([&] { return done.size() == 2; }));
    // The first is told, finding no picture; the second made its own.
    EXPECT_EQ(done, (std::vector<int>{0, 1}));
    ASSERT_EQ(failures.reports().size(), 1U);
    // The exception is not swallowed: it is reported once, with the place it came from.
    EXPECT_EQ(failures.reports()[0].where, "decoding a picture of the chat log");
}

TEST(SystemChatLogEnvironment, PreviewFolderIsPrivateAndGoesWithTheEnvironment) {
    QString path;
    {
        chatlog::SystemChatLogEnvironment environment;
        path = environment.previewFolder();
        ASSERT_FALSE(path.isEmpty());
        // Asking again gives the same folder, so files made at different times lie together and go
        // together.
        EXPECT_EQ(environment.previewFolder(), path);
        struct stat status {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
        // The mask 07777 keeps the permission and special bits and drops the file type. What is
        // left must be exactly 0700, access for the owner alone.
        EXPECT_EQ(status.st_mode & 07777, 0700u);
        QFile preview(path + QStringLiteral("a.png"));
        ASSERT_TRUE(preview.open(QIODevice::WriteOnly));
        preview.write("picture");
    }
    // The inner block has ended the environment here, and the folder must go even though a file
    // was left in it.
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(ChatLogItemsTest, LocationShowsItsStaticMapAndOpensTheLink) {
    Q::Contact* ann = makeContact(7, "Ann Lee");
    const QString link = chatlog::ChatLogItem_LocationMessage::payloadWithCoordinate(51.5, -0.25);
    view->addMessage(makeMessage(ann, ann, "text/loc_link", link.toUtf8()));
    timers.advance(200);
    environment->finishPictureWork();
    const QString map = page.row(1).firstElementWithClass("image")->attribute("src");
    // The same place is written with a different number of decimals in each use: four in the map's
    // address, five in the text beside it and six in the link that opens. Comparing them as
    // strings pins these formats.
    EXPECT_TRUE(map.contains(QStringLiteral("/maps/api/staticmap?size=200x96&markers=icon:")));
    EXPECT_TRUE(map.endsWith(QStringLiteral("%7C51.5000,-0.2500&sensor=false&zoom=11&scale=1")))
        << map.toStdString();
    // The coordinates stand beside the map for the page to show when it cannot be loaded.
    EXPECT_EQ(page.row(1).firstElementWithClass("mapText")->innerText(),
              "Location: 51.50000, -0.25000");

    // The place opens labelled with the sender's name, encoded, from the map and from the text.
    const QUrl place(QStringLiteral("http://") + ui::ServiceHosts::mapWebHost() +
                     QStringLiteral("/?q=Ann%20Lee@51.500000,-0.250000&z=17"));
    bridge().previewImage(page.rowId(1), "img");
    bridge().previewImage(page.rowId(1), "a");
    // A click on the image and one on the text open the same address, one after the other.
    ASSERT_EQ(environment->opened, (std::vector<QUrl>{place, place}));
    // The encoded forms are compared as well, since the space in the name has to leave the program
    // as %20.
    EXPECT_EQ(environment->opened[0].toEncoded(), place.toEncoded());
    EXPECT_TRUE(environment->opened[0].toEncoded().contains("q=Ann%20Lee@"));
}

TEST_F(ChatLogItemsTest, OneVoiceMessagePlaysAtATime) {
    Q::Contact* ann = makeContact(7, "Ann");
    Q::Message* first = makeMessage(ann, ann, "audio/x-speex", "frames-1");
    view->addMessage(first);
    view->addMessage(makeMessage(ann, ann, "audio/x-speex", "frames-2"));
    EXPECT_EQ(text(1, "messageText"), "Voice Message");

    // The same click starts and stops the playback, and the row's text names what the next click
    // will do.
    bridge().playVoiceMessage(page.rowId(1), "a");
    EXPECT_EQ(text(1, "messageText"), "Stop Playback");
    ASSERT_EQ(environment->players.size(), 1u);
    EXPECT_TRUE(environment->players[0]->started);
    // The second does nothing while the first plays.
    bridge().playVoiceMessage(page.rowId(2), "a");
    EXPECT_EQ(environment->players.size(), 1u);
    EXPECT_EQ(text(2, "messageText"), "Voice Message");
    // More of the first arrives: the player gets the longer payload.
    api::VX_AppendMessageData(first, "-more", 5, true);
    // The player gets the whole payload again and not just the five new bytes: "frames-1" with
    // "-more" makes 13.
    EXPECT_EQ(environment->players[0]->payloads.back(), QByteArray("frames-1-more"));

    // Stopping frees the audio at once.
    bridge().playVoiceMessage(page.rowId(1), "a");
    EXPECT_EQ(text(1, "messageText"), "Voice Message");
    // Taking the audio succeeds only when the log has let go of it. The test gives it back at
    // once, so that the next playback can have it.
    EXPECT_TRUE(api::VX_AcquireAudio());
    api::VX_ReleaseAudio();

    bridge().playVoiceMessage(page.rowId(2), "a");
    ASSERT_EQ(environment->players.size(), 2u);
    // Plays the part of the player that has reached its end. The log must then put the row's text
    // back and free the audio without a click.
    environment->players[1]->delegate->voiceRxDidFinishPlayback(*environment->players[1]);
    EXPECT_EQ(text(2, "messageText"), "Voice Message");
    EXPECT_TRUE(api::VX_AcquireAudio());
    api::VX_ReleaseAudio();

    // Without a player the message stays as it was and the audio is given back.
    environment->noPlayer = true;
    bridge().playVoiceMessage(page.rowId(1), "a");
    EXPECT_EQ(text(1, "messageText"), "Voice Message");
    // The count stays at 2 since no player was made. The audio was taken for the attempt and has
    // to be free again afterwards.
    EXPECT_EQ(environment->players.size(), 2u);
    EXPECT_TRUE(api::VX_AcquireAudio());
    api::VX_ReleaseAudio();
}

TEST_F(ChatLogItemsTest, EventRowsNameWhoDidWhat) {
    Q::Contact* ann = makeContact(7, "Ann");
    // The event is a head of twelve bytes followed by the name, here 12 + 3 = 15 bytes. The sender
    // of the message is the one who acts and the name in the payload the one acted upon.
    QByteArray ban(12, '\0');
    ban[0] = 4;
    ban.append("Bob");
    view->addMessage(makeMessage(ann, ann, "quorvane/x-admin", ban));
    // The length is given because the bytes hold zeros, at the first of which the constructor
    // would otherwise stop.
    view->addMessage(makeMessage(ann, ann, "quorvane/x-group", QByteArray("\x01\0\0\0", 4)));
    view->addMessage(makeMessage(nullptr, ann, "quorvane/x-group", QByteArray()));
    EXPECT_EQ(page.row(1).className(), QStringLiteral("message system top bottom"));
    EXPECT_EQ(text(1, "messageText"), "Ann banned Bob");
    EXPECT_EQ(text(2, "messageText"), "Ann left the group");
    // An empty payload names no event, and the row still has to come out as a line without
    // failing.
    EXPECT_EQ(text(3, "messageText"), "--- ");
}

} // namespace
} // namespace qvtest

namespace qvtest {
namespace {

// Does not load the page by itself, unlike the fixture of the item tests, so a test calls loadPage
// before it adds rows.
class ChatLogMenuTest : public ChatLogFixture {};

TEST_F(ChatLogMenuTest, RowsPutTheirSenderFirstAndAdvertsNothing) {
    loadPage();
    Q::Contact* ann = makeContact(7, "Ann & Co");
    Q::Group* group = makeGroup(4, "Room");
    view->addMessage(makeMessage(ann, group, "text/plain", "hi"));
    view->addMessage(makeMessage(nullptr, ann, "text/plain", "mine", 0));
    Q::Message* advert = makeMessage(ann, ann, "image/png", QByteArray());
    VX_MESSAGEDATA record;
    record.uFlags = VX_MESSAGEDATA::kAdvertURL;
    record.szAdvertURL = "http://ad.example";
    // The advert's address is set before the message is added, so the row is an advert from the
    // start.
    api::VX_UpdateMessage(advert, &record);
    view->addMessage(advert);

    std::vector<chatlog::ContextMenuEntry> menu;
    // The menu already holds the entry for the selected text, as it would when the user clicks
    // with text marked. The row has to put its own entry in front of it.
    menu.push_back({QStringLiteral("Selection"), false, nullptr, nullptr, true});
    view->items()[1]->updateContextMenuItems(menu);
    ASSERT_EQ(menu.size(), 3u);
    // The title is the plain name: the ampersand is neither escaped nor doubled here. The entry
    // carries the group too, because the message was sent to one.
    EXPECT_EQ(menu[0].title, QStringLiteral("Ann & Co"));
    EXPECT_EQ(menu[0].contact, ann);
    EXPECT_EQ(menu[0].group, group);
    EXPECT_TRUE(menu[1].separator);
    EXPECT_TRUE(menu[2].selection);

    std::vector<chatlog::ContextMenuEntry> own;
    view->items()[2]->updateContextMenuItems(own);
    // For a menu that was empty there is nothing to divide, so no separator is added. A message
    // without a sender leads to the user's own contact, the one the fixture returns for
    // "GetMyHandle".
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own[0].contact, me);
    EXPECT_EQ(own[0].group, nullptr);

    std::vector<chatlog::ContextMenuEntry> none;
    view->items()[3]->updateContextMenuItems(none);
    // Row 0 is the history indicator, which has no sender and so adds nothing, just like the
    // advert before it.
    view->items()[0]->updateContextMenuItems(none);
    EXPECT_TRUE(none.empty());
}

} // namespace
} // namespace qvtest

/*
 * Checks what a message holds and reports: its start values, its references to sender and target,
 * whether it comes from the user, its change signal, and the length of the JPEG at the front of
 * its payload. The fixture owns one message for each test and releases it at the end. The image
 * tests build payloads byte by byte and go through both the message, which also looks at type and
 * completeness, and the bare length function.
 */
#include "core/api/Message.h"
#include "core/api/ApiServices.h"
#include "core/api/Contact.h"
#include "core/api/FunctionNames.h"
#include "core/api/Group.h"
#include "tests/support/Bindings.h"
#include "tests/support/FakeClock.h"
#include "tests/support/core/StoreFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class MessageTest : public qvtest::StoreFixture {
protected:
    // Releases whatever message the pointer holds at the end, so a test that releases it early has
    // to assign a new one.
    ~MessageTest() override { message->release(); }
    Q::Message* message = new Q::Message();
};

TEST_F(MessageTest, StartsWithLocalTimeNowAndNothingElse) {
    qvtest::FakeClock clock(1700000000, 250);
    qvtest::ScopedClock bound(clock);
    // The fixture's message was constructed before the fake clock was bound, so a new one is
    // needed to see the clock's time.
    auto* fresh = new Q::Message();
    EXPECT_EQ(fresh->localTime.Seconds(), 1700000000);
    EXPECT_EQ(fresh->localTime.Microseconds(), 250);
    EXPECT_EQ(fresh->serverTime.Seconds(), 0);
    EXPECT_FALSE(fresh->isComplete || fresh->isFailed || fresh->isRead);
    EXPECT_EQ(fresh->sender(), nullptr);
    EXPECT_FALSE(fresh->targetIsGroup());
    fresh->release();
}

TEST_F(MessageTest, HoldsOneReferenceOfSenderAndTarget) {
    auto* sender = new Q::Contact();
    auto* group = new Q::Group();
    message->setSender(sender);
    message->setTarget(group);
    message->setTarget(group);
    // One reference is the test's and one the message's; setting the same target twice does not
    // add another.
    EXPECT_EQ(sender->refCount(), 2);
    EXPECT_EQ(group->refCount(), 2);
    EXPECT_TRUE(message->targetIsGroup());
    // The sender is now held twice by the message, once in each role, while the group loses its
    // reference. Destroying the message must therefore give back two references to reach the count
    // of 1 below.
    message->setTarget(sender);
    EXPECT_FALSE(message->targetIsGroup());
    EXPECT_EQ(group->refCount(), 1);
    message->release();
    message = new Q::Message();
    EXPECT_EQ(sender->refCount(), 1);
    sender->release();
    group->release();
}

// Returns the pointer given at registration, so a test chooses who the user is by registering a
// contact as the context.
std::size_t myHandle(void* context, void* /*argument*/) {
    return reinterpret_cast<std::size_t>(context);
}

TEST_F(MessageTest, IsFromMeAsksTheUsersServiceForItsOwnContact) {
    auto* me = new Q::Contact();
    auto* other = new Q::Contact();
    // A message without a sender counts as the user's own.
    EXPECT_TRUE(message->isFromMe());

    message->setSender(other);
    // Nothing registered yet: nobody is me.
    EXPECT_FALSE(message->isFromMe());

    ServiceHandle* mine = api::VX_GetMyService();
    // The function name is built from the service handle, so the handle has to be fetched first.
    data().RegisterFunction(api::ServiceFunctionName(mine, "GetMyHandle").c_str(), &myHandle, me);
    EXPECT_FALSE(message->isFromMe());
    message->setSender(me);
    EXPECT_TRUE(message->isFromMe());
    // Asking isFromMe must leave no reference to the service behind; a count above 2 would show
    // one.
    EXPECT_EQ(mine->refCount, 2u);

    api::VX_ReleaseService(mine);
    me->release();
    other->release();
}

TEST_F(MessageTest, NotifyEmitsTheMessage) {
    // Listens to a different event, to show that notifyChanged does not reach it.
    qvtest::EventRecorder unrelated("messages.new");
    class Recorder final : public fwk::Slot<void*> {
    public:
        void Invoke(void* argument) override { arguments.push_back(argument); }
        std::vector<void*> arguments;
    } recorder;
    message->changed().Connect(recorder, false);
    message->notifyChanged();
    EXPECT_EQ(recorder.arguments, std::vector<void*>{message});
    EXPECT_TRUE(unrelated.arguments.empty());
}

// Takes ints because values such as 0xFF may not fit a char without narrowing. Appending one by
// one also keeps zero bytes, at which a string built from a plain literal would end.
std::string bytes(std::initializer_list<int> values) {
    std::string text;
    for (const int value : values) {
        text.push_back(static_cast<char>(value));
    }
    return text;
}

// A small JPEG: start, an APP0 segment, a scan with stuffed and restart bytes, the end.
std::string jpeg() {
    std::string image = bytes({0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x06, 'J', 'F', 'I', 'F'});
    image += bytes({0xFF, 0xDA, 0x00, 0x04, 0x01, 0x02});
    image += bytes({0x11, 0xFF, 0x00, 0x22, 0xFF, 0xD0, 0x33});
    // The parts so far are 10 + 6 + 7 = 23 bytes, so 977 filler bytes bring the image to 1000, and
    // the end marker makes it 1002.
    image += std::string(1000 - image.size(), '\x44');
    image += bytes({0xFF, 0xD9});
    return image;
}

TEST_F(MessageTest, ImageLengthIsTheJpegPartOfAnImageWithHtml) {
    const std::string html = "<p>caption</p>";
    struct Case {
        const char* name;
        std::string type;
        bool complete;
        std::string payload;
        std::size_t length;
    };
    // The html adds 14 bytes, so a payload that is not cut measures 1016. Broken images without a
    // usable end marker also give their full size. In "one-length segment" the bad length does not
    // stop the search: the end marker at offset 4 is found, and the result is 6 of 7 bytes.
    const Case cases[] = {
        {"image and html", "image/jpeghtml", true, jpeg() + html, 1002},
        {"image alone", "image/jpeghtml", true, jpeg(), 1002},
        {"incomplete", "image/jpeghtml", false, jpeg() + html, 1002 + html.size()},
        {"other type", "text/plain", true, jpeg() + html, 1002 + html.size()},
        {"empty", "image/jpeghtml", true, "", 0},
        {"one byte", "image/jpeghtml", true, bytes({0xFF}), 1},
        {"no end marker", "image/jpeghtml", true, bytes({0xFF, 0xD8, 0x01, 0x02}), 4},
        {"segment past the end", "image/jpeghtml", true,
         bytes({0xFF, 0xD8, 0xFF, 0xE1, 0xFF, 0xF0, 0xFF, 0xD9}), 8},
        {"zero-length segment", "image/jpeghtml", true,
         bytes({0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x00, 0xFF, 0xD9}), 8},
        {"one-length segment", "image/jpeghtml", true,
         bytes({0xFF, 0xE1, 0x00, 0x01, 0xFF, 0xD9, 0x00}), 6},
        {"length bytes cut off", "image/jpeghtml", true, bytes({0x00, 0xFF, 0xE1, 0x00}), 4},
        {"marker at the last byte", "image/jpeghtml", true, bytes({0x00, 0x00, 0xFF}), 3},
    };
    for (const Case& c : cases) {
        // One message serves all cases, so each round sets all three fields that the result
        // depends on.
        message->type = c.type;
        message->isComplete = c.complete;
        message->payload = c.payload;
        EXPECT_EQ(message->imageLength(), c.length) << c.name;
    }
}

TEST(JpegImageLengthTest, EveryRunOfSegmentsEndsWithinThePayload) {
    // Segment headers with every length byte pair around the payload's end.
    for (int high = 0; high < 4; ++high) {
        for (int low = 0; low < 256; ++low) {
            // The high byte stays below 4, so the pair can never form an end marker and the answer
            // is always the full 8 bytes. Low values land inside the data, 6 lands exactly on its
            // end (2 + 6 = 8), and larger ones point past it.
            const std::string data = bytes({0xFF, 0xE0, high, low, 0xFF, 0xE0, 0x00, 0x00});
            const std::size_t length = Q::JpegImageLength(data);
            EXPECT_EQ(length, data.size());
        }
    }
}

} // namespace

/*
 * Runs an avatar request queue against a fake link and hand-moved timers, and checks what it
 * writes, when it writes, and how a request ends. A pushed request takes over the subject's
 * avatarId, which reads 0 until the request ends. With nothing in flight and no pause, the queue
 * writes an AVATAR packet at once. A test then answers with that packet's Mesg-Id through OnAvatar
 * or HandleResponse and advances the timers by kPauseMs before it expects the next packet. Failure
 * codes collect in failures_ in the order the requests fail.
 */
#include "core/client/AvatarRequestQueue.h"
#include "core/api/ApiEvents.h"
#include "core/api/ApiSettings.h"
#include "core/api/Contact.h"
#include "core/api/Group.h"
#include "core/client/AvatarManager.h"
#include "core/client/tests/AvatarTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using avatartest::AvatarFixture;
using avatartest::FileExists;
using avatartest::ReadFile;

// A request that writes down how it ended.
class RecordingRequest final : public AvatarRequestQueue::AvatarRequest {
public:
    // The id is turned into text while the arguments are evaluated, so before the base class can
    // set it to 0; a subject with avatarId 101 gives "101".
    RecordingRequest(Q::Contactable* subject, std::vector<int>& failures)
        : AvatarRequest(subject, std::to_string(subject->avatarId), 50, nullptr, nullptr),
          failures_(failures) {}

    void OnFail(int code) override {
        failures_.push_back(code);
        AvatarRequest::OnFail(code);
    }

private:
    std::vector<int>& failures_;
};

class AvatarQueueTest : public AvatarFixture {
protected:
    // Runs before the members are destroyed, so the queue may still hold requests for these
    // subjects; the requests' own references keep the subjects alive until the queue goes.
    ~AvatarQueueTest() override {
        for (Q::Contactable* subject : subjects_) {
            subject->release();
        }
    }

    // The fixture keeps the reference that new gives, so tests borrow the pointer and must not
    // release it.
    Q::Contact* MakeContact(long long id, int avatarId) {
        auto* contact = new Q::Contact();
        contact->id = id;
        contact->avatarId = avatarId;
        subjects_.push_back(contact);
        return contact;
    }

    Q::Group* MakeGroup(long long id, int avatarId) {
        auto* group = new Q::Group();
        group->id = id;
        group->avatarId = avatarId;
        subjects_.push_back(group);
        return group;
    }

    // The handle takes over the new request. Sending or failing can happen inside this call, so a
    // test may look at host_.written and failures_ right after it.
    void Push(Q::Contactable* subject) {
        queue_.Push(AvatarRequestQueue::Handle(new RecordingRequest(subject, failures_)));
    }

    // Something must have been written before, as back() on an empty vector is undefined.
    [[nodiscard]] std::uint64_t LastMesgId() const {
        return host_.written.back().GetHeaderInt64("Mesg-Id");
    }

    [[nodiscard]] static fwk::VexilonPacket Answer(std::uint64_t mesgId, std::string body) {
        fwk::VexilonPacket packet("AVATAR");
        packet.SetHeaderInt64("Mesg-Id", mesgId);
        packet.body = std::move(body);
        return packet;
    }

    // Before the queue: its destruction fails what it still holds.
    std::vector<int> failures_;
    std::vector<Q::Contactable*> subjects_;
    AvatarRequestQueue queue_{host_};
};

TEST_F(AvatarQueueTest, TheRequestPacketNamesTheSubjectAndAnUnsupportedSizeBecomes150) {
    Q::Contact* const contact = MakeContact(12345, 77);
    Q::Group* const group = MakeGroup(42, 9);
    ASSERT_NE(AvatarManager::Instance()->RequestQuorvaneAvatar(queue_, contact, "77", 64, nullptr,
                                                               nullptr),
              nullptr);
    ASSERT_EQ(host_.written.size(), 1U);
    const std::uint64_t first = LastMesgId();
    EXPECT_EQ(host_.written[0].Serialise(),
              "AVATAR\nid: 12345\nmesg-id: " + std::to_string(first) + "\nsize: 150\n\n");
    // While the request lives the id reads 0, so nothing asks again.
    EXPECT_EQ(contact->avatarId, 0);
    EXPECT_EQ(AvatarManager::Instance()->RequestQuorvaneAvatar(queue_, contact, "77", 64, nullptr,
                                                               nullptr),
              nullptr);

    ASSERT_NE(
        AvatarManager::Instance()->RequestQuorvaneAvatar(queue_, group, "9", 214, nullptr, nullptr),
        nullptr);
    // The contact's request is still in flight, so the group's has to wait.
    EXPECT_EQ(queue_.WaitingCount(), 1U);
    // An answer without a picture ends the request too: the contact gets 77 back, and the pause
    // must run out before the group's packet is written.
    fwk::VexilonPacket answer = Answer(first, {});
    queue_.OnAvatar(answer);
    EXPECT_EQ(contact->avatarId, 77);
    timers_.advance(AvatarRequestQueue::kPauseMs);
    ASSERT_EQ(host_.written.size(), 2U);
    EXPECT_EQ(host_.written[1].Serialise(), "AVATAR\ngroup: T\nid: 42\nmesg-id: " +
                                                std::to_string(LastMesgId()) + "\nsize: 214\n\n");
    EXPECT_GT(LastMesgId(), first);
}

TEST_F(AvatarQueueTest, TheManagerRefusesWithoutSubjectAvatarIdOrShowAvatars) {
    AvatarManager* const manager = AvatarManager::Instance();
    EXPECT_EQ(manager->RequestQuorvaneAvatar(queue_, nullptr, "1", 50, nullptr, nullptr), nullptr);
    EXPECT_EQ(manager->RequestQuorvaneAvatar(queue_, MakeContact(5, 0), "0", 50, nullptr, nullptr),
              nullptr);
    // Switched off after the first two refusals, so that those are due to the null subject and the
    // id 0 alone.
    api::VX_SetSettingInt("Display/ShowAvatars", 0);
    Q::Contact* const shown = MakeContact(6, 3);
    EXPECT_EQ(manager->RequestQuorvaneAvatar(queue_, shown, "3", 50, nullptr, nullptr), nullptr);
    EXPECT_EQ(shown->avatarId, 3);
    EXPECT_TRUE(host_.written.empty());

    for (const int size : {32, 45, 50, 52, 75, 100, 104, 144, 150, 214}) {
        EXPECT_EQ(AvatarManager::SupportedSize(size), size);
    }
    for (const int size : {0, -1, 64, 151, 1000}) {
        EXPECT_EQ(AvatarManager::SupportedSize(size), 150) << size;
    }
}

// One request is in flight and 40 more come in. The waiting list holds 32, so 40 - 32 = 8 are
// pushed out, the oldest first.
TEST_F(AvatarQueueTest, FortyRequestsBehindOneInFlightKeepTheNewest32) {
    Push(MakeContact(1, 101));
    ASSERT_EQ(host_.written.size(), 1U);
    for (int i = 2; i <= 41; ++i) {
        Push(MakeContact(i, 100 + i));
    }
    EXPECT_EQ(queue_.WaitingCount(), 32U);
    EXPECT_EQ(failures_, std::vector<int>(8, AvatarRequestQueue::kFailPushedOut));
    // The eight oldest waiting (2..9) got their ids back.
    for (int i = 2; i <= 9; ++i) {
        EXPECT_EQ(subjects_[static_cast<std::size_t>(i - 1)]->avatarId, 100 + i);
    }
    EXPECT_EQ(subjects_[9]->avatarId, 0);

    fwk::VexilonPacket answer = Answer(LastMesgId(), {});
    queue_.OnAvatar(answer);
    timers_.advance(AvatarRequestQueue::kPauseMs);
    ASSERT_EQ(host_.written.size(), 2U);
    // The newest waiting request goes first, so contact 41 comes before contact 10.
    EXPECT_EQ(host_.written[1].GetHeader("Id"), "41");
}

TEST_F(AvatarQueueTest, EveryAnswerPausesSendingFor333Milliseconds) {
    Q::Contact* const first = MakeContact(1, 11);
    Push(first);
    Push(MakeContact(2, 12));
    Push(MakeContact(3, 13));
    ASSERT_EQ(host_.written.size(), 1U);

    // An acknowledgement neither frees nor pauses the request in flight.
    EXPECT_TRUE(queue_.HandleResponse(LastMesgId(), 0, nullptr));
    EXPECT_EQ(queue_.InFlightCount(), 1U);
    EXPECT_FALSE(queue_.IsPaused());
    EXPECT_FALSE(queue_.HandleResponse(LastMesgId() + 1000, 5, nullptr));

    fwk::VexilonPacket answer = Answer(LastMesgId(), "img");
    queue_.OnAvatar(answer);
    EXPECT_EQ(first->avatarId, 11);
    EXPECT_TRUE(queue_.IsPaused());
    // One millisecond short of the pause nothing is sent; the last one lets the next request out.
    timers_.advance(AvatarRequestQueue::kPauseMs - 1);
    EXPECT_EQ(host_.written.size(), 1U);
    timers_.advance(1);
    ASSERT_EQ(host_.written.size(), 2U);
    EXPECT_EQ(host_.written[1].GetHeader("Id"), "3");
    EXPECT_FALSE(queue_.IsPaused());

    // A failure code fails the request and pauses as well.
    Q::Contactable* const third = subjects_[2];
    // Contact 3 is the one in flight here. Code 7 ends its request, unlike the 0 above, and gives
    // it id 13 back.
    EXPECT_TRUE(queue_.HandleResponse(LastMesgId(), 7, nullptr));
    EXPECT_EQ(failures_, std::vector<int>{7});
    EXPECT_EQ(third->avatarId, 13);
    timers_.advance(AvatarRequestQueue::kPauseMs - 1);
    EXPECT_EQ(host_.written.size(), 2U);
    timers_.advance(1);
    ASSERT_EQ(host_.written.size(), 3U);

    // A picture nobody waits for still pauses.
    fwk::VexilonPacket stray = Answer(999999, "x");
    queue_.OnAvatar(stray);
    EXPECT_TRUE(queue_.IsPaused());
    EXPECT_EQ(queue_.InFlightCount(), 1U);
}

TEST_F(AvatarQueueTest, NoLinkSessionEndAndOrphansFailRequests) {
    host_.connected = false;
    Q::Contact* const offline = MakeContact(1, 21);
    // Without a link the request fails inside Push and is not kept for later.
    Push(offline);
    EXPECT_EQ(failures_, std::vector<int>{AvatarRequestQueue::kFailNotConnected});
    EXPECT_EQ(offline->avatarId, 21);
    EXPECT_TRUE(host_.written.empty());

    host_.connected = true;
    failures_.clear();
    Push(MakeContact(2, 22));
    Push(MakeContact(3, 23));
    Push(MakeContact(4, 24));
    ASSERT_EQ(queue_.InFlightCount(), 1U);
    api::VX_EmitEvent("Connection/SessionEnded", nullptr);
    // Waiting front to back (newest first), then the one in flight.
    EXPECT_EQ(failures_, std::vector<int>(3, AvatarRequestQueue::kFailNotConnected));
    EXPECT_EQ(queue_.WaitingCount() + queue_.InFlightCount(), 0U);
    for (std::size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(subjects_[i]->avatarId, static_cast<int>(21 + i));
    }

    // A subject that only the request still holds is not asked for.
    failures_.clear();
    Push(MakeContact(5, 25));
    // Made by hand, because MakeContact would keep a reference until the fixture goes and the
    // contact would not become an orphan.
    auto* const orphan = new Q::Contact();
    orphan->id = 6;
    orphan->avatarId = 26;
    Push(orphan);
    orphan->release();
    fwk::VexilonPacket answer = Answer(LastMesgId(), {});
    queue_.OnAvatar(answer);
    timers_.advance(AvatarRequestQueue::kPauseMs);
    EXPECT_EQ(failures_, std::vector<int>{AvatarRequestQueue::kFailOrphaned});
    EXPECT_EQ(host_.written.size(), 2U);
}

// An ending request puts the old id back when avatarId still reads 0. Here 31 became 0 and then
// 40, so the failure must not bring 31 back; the same holds for an answer, with 32 and 50.
TEST_F(AvatarQueueTest, ANewerAvatarIdThatArrivedMeanwhileIsKept) {
    Q::Contact* const failing = MakeContact(1, 31);
    Q::Contact* const answered = MakeContact(2, 32);
    Push(failing);
    failing->avatarId = 40;
    EXPECT_TRUE(queue_.HandleResponse(LastMesgId(), 3, nullptr));
    EXPECT_EQ(failing->avatarId, 40);

    // The failure started a pause. It has to pass first, or Push would just queue the request and
    // LastMesgId would return the old id.
    timers_.advance(AvatarRequestQueue::kPauseMs);
    Push(answered);
    answered->avatarId = 50;
    fwk::VexilonPacket answer = Answer(LastMesgId(), {});
    queue_.OnAvatar(answer);
    EXPECT_EQ(answered->avatarId, 50);
}

TEST_F(AvatarQueueTest, AnArrivedPictureGoesToTheCacheAndTheCompletion) {
    struct Seen {
        std::vector<std::string> images;
    } seen;
    const auto completion = [](void* target, const std::string& image) {
        static_cast<Seen*>(target)->images.push_back(image);
    };
    Q::Contact* const contact = MakeContact(12345, 4321);
    ASSERT_NE(AvatarManager::Instance()->RequestQuorvaneAvatar(queue_, contact, "4321", 50, &seen,
                                                               completion),
              nullptr);
    // The length is given because the picture holds a zero byte; without it the string would end
    // after 6 of the 9 bytes.
    const std::string image("\x89PNG\r\n\0\x01\xff", 9);
    fwk::VexilonPacket answer = Answer(LastMesgId(), image);
    queue_.OnAvatar(answer);

    EXPECT_EQ(seen.images, std::vector<std::string>{image});
    EXPECT_TRUE(contact->hasAvatar);
    EXPECT_EQ(contact->avatarId, 4321);
    const std::string path = ImagePath(avatartest::kDigestOf12345);
    EXPECT_EQ(ReadFile(path), image);
    // The side file holds the avatar id and the contact id, each ended by a zero byte: 4 + 1 + 5 +
    // 1 = 11. The literal is split because \0 followed by 12 would be read as the octal escape
    // \012.
    EXPECT_EQ(ReadFile(path + ".user"), std::string("4321\0"
                                                    "12345\0",
                                                    11));

    // An empty picture restores the id and writes nothing.
    Q::Group* const group = MakeGroup(42, 8);
    // Without this the group's request would wait and LastMesgId would still name the contact's
    // packet.
    timers_.advance(AvatarRequestQueue::kPauseMs);
    ASSERT_NE(
        AvatarManager::Instance()->RequestQuorvaneAvatar(queue_, group, "8", 50, &seen, completion),
        nullptr);
    fwk::VexilonPacket empty = Answer(LastMesgId(), {});
    queue_.OnAvatar(empty);
    EXPECT_EQ(group->avatarId, 8);
    EXPECT_FALSE(FileExists(ImagePath(avatartest::kDigestOfGroup42)));
    EXPECT_EQ(seen.images.size(), 1U);
}

} // namespace

/*
 * Tests the player on fake speakers that play a queued buffer when told to. start() builds a
 * player on the fixture's devices; playOne and playAll hand buffers back, which makes the player
 * refill them, report the end of data and finish, with the delegate counting the reports. What was
 * played is compared with the tone followed by a reference decoding of the same payload, where one
 * decoded frame is 640 bytes.
 */
#include "platform/media/FakeAudioDevices.h"
#include "tests/support/TestApplication.h"
#include "ui/quorvane/voice/VoiceRxSpeex.h"
#include "ui/quorvane/voice/VoiceSounds.h"
#include "ui/quorvane/voice/tests/VoiceTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>
#include <string>

namespace {

using voice::VoiceRxSpeex;
using voicetest::RecordingRxDelegate;

class VoiceRxSpeexTest : public ::testing::Test {
protected:
    // The report of a failed start waits for the main loop, which needs an application object.
    VoiceRxSpeexTest() { (void)qvtest::testApplication(); }

    // A started player of the payload and its fake speakers.
    media::FakeAudioOutputQueue& start(const QByteArray& payload) {
        player_ = std::make_unique<VoiceRxSpeex>(devices_);
        // Payload and delegate go in before start(), which may already report the end of data.
        player_->setSpeexData(payload);
        player_->setDelegate(&delegate_);
        player_->start();
        return *devices_.lastOutput();
    }

    static QByteArray tone() { return voice::soundEffect(QStringLiteral("sound_message_tone")); }

    media::FakeAudioDevices devices_;
    RecordingRxDelegate delegate_;
    // Last, so that it is destroyed before the delegate and the devices it uses.
    std::unique_ptr<VoiceRxSpeex> player_;
};

TEST_F(VoiceRxSpeexTest, AnEmptyPayloadPlaysOnlyTheToneThenEnds) {
    media::FakeAudioOutputQueue& speakers = start(QByteArray());
    ASSERT_EQ(speakers.queued.size(), 1U);
    EXPECT_EQ(speakers.queued.front().pcm, tone());
    // The end of the data is reported inside start(), but finishing waits until the tone has come
    // back.
    EXPECT_EQ(delegate_.endsOfData, 1);
    EXPECT_EQ(delegate_.finished, 0);
    speakers.playAll();
    EXPECT_EQ(delegate_.finished, 1);
    EXPECT_TRUE(speakers.stoppedAfterQueue);
    EXPECT_FALSE(player_->isPlaying());
}

TEST_F(VoiceRxSpeexTest, TheToneThenEveryFrameInOrderWithAtMostTenQueued) {
    const QByteArray payload = voicetest::payloadOf(voicetest::encodedFrames(25));
    media::FakeAudioOutputQueue& speakers = start(payload);
    // The tone takes none of the ten frame buffers, hence eleven entries; 15 of the 25 frames are
    // still undecoded, so there is no end of data yet.
    EXPECT_EQ(speakers.queued.size(), 1U + VoiceRxSpeex::kBufferCount);
    EXPECT_EQ(delegate_.endsOfData, 0);
    // Each buffer that comes back is refilled with the next frame.
    speakers.playOne();
    speakers.playOne();
    // The first buffer back was the tone, which frees no frame buffer; the second was a frame, and
    // its buffer was queued again: 11 - 1 - 1 + 1 = 10.
    EXPECT_EQ(speakers.queued.size(), static_cast<std::size_t>(VoiceRxSpeex::kBufferCount));
    speakers.playAll();
    EXPECT_EQ(speakers.played, tone() + voicetest::referenceDecode(payload));
    EXPECT_EQ(delegate_.endsOfData, 1);
    EXPECT_EQ(delegate_.finished, 1);
    EXPECT_EQ(player_->cbPlayed(), payload.size());
}

TEST_F(VoiceRxSpeexTest, RecordLengthsAreLittleEndianAndACutRecordEndsTheData) {
    const std::vector<QByteArray> frames = voicetest::encodedFrames(3);
    // A frame padded to 200 bytes: its length reads C8 00.
    QByteArray padded = frames[0];
    // 200 also sets the top bit of the low length byte, so a length read through a signed char
    // would come out wrong.
    padded.resize(200, '\0');
    const QByteArray whole = voicetest::payloadOf({padded, frames[1], frames[2]});
    ASSERT_EQ(whole.mid(0, 2), QByteArray("\xC8\x00", 2));
    struct Case {
        const char* name;
        qsizetype cut;       // bytes of the payload given to the player
        int frames;          // frames played
        qsizetype stoppedAt; // cbPlayed once the data has ended
    };
    // Offsets of the second and third records: two length bytes and 200 of frame make 202. A cut
    // record is not consumed, so cbPlayed stays at its start.
    const qsizetype second = 202;
    const qsizetype third = second + 2 + frames[1].size();
    const std::vector<Case> cases = {
        {"whole", whole.size(), 3, whole.size()},
        {"last record cut short", whole.size() - 1, 2, third},
        {"last length cut short", third + 1, 2, third},
        {"first record cut short", 150, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        delegate_ = RecordingRxDelegate{};
        const QByteArray payload = whole.left(c.cut);
        media::FakeAudioOutputQueue& speakers = start(payload);
        EXPECT_EQ(delegate_.endsOfData, 1);
        EXPECT_EQ(player_->cbPlayed(), c.stoppedAt);
        speakers.playAll();
        EXPECT_EQ(speakers.played.size(), tone().size() + c.frames * 640);
        EXPECT_EQ(speakers.played.mid(tone().size()),
                  voicetest::referenceDecode(whole).left(c.frames * 640));
        EXPECT_EQ(delegate_.finished, 1);
    }
}

TEST_F(VoiceRxSpeexTest, APayloadThatGrowsAtEndOfDataPlaysOnWithoutAGap) {
    const QByteArray whole = voicetest::payloadOf(voicetest::encodedFrames(30));
    // Growth in steps that end inside lengths and inside frames, as message chunks do.
    for (const qsizetype step : {qsizetype{1}, qsizetype{7}, qsizetype{61}, qsizetype{512}}) {
        SCOPED_TRACE(step);
        delegate_ = RecordingRxDelegate{};
        // With a step of 1 the player starts with half a length. The end of data is then reported
        // again and again, and the delegate adds up to step bytes a time until the whole payload
        // is given.
        qsizetype given = step;
        delegate_.onEndOfData = [&](chatlog::VoiceRx& player) {
            if (given < whole.size()) {
                given = std::min(whole.size(), given + step);
                // The delegate leaves cbPlayed alone, so the longer copy is read on from the bytes
                // already consumed.
                player.setSpeexData(whole.left(given));
            }
        };
        media::FakeAudioOutputQueue& speakers = start(whole.left(given));
        speakers.playAll();
        EXPECT_EQ(speakers.played, tone() + voicetest::referenceDecode(whole));
        EXPECT_EQ(player_->cbPlayed(), whole.size());
        EXPECT_EQ(delegate_.finished, 1);
    }
}

TEST_F(VoiceRxSpeexTest, ThePlayerKeepsItsOwnCopyOfThePayload) {
    // 15 frames are more than the ten buffers hold, so five are decoded after the caller's bytes
    // have been overwritten and freed.
    const QByteArray payload = voicetest::payloadOf(voicetest::encodedFrames(15));
    // A view of bytes that the caller then overwrites, as a growing message may move them.
    std::string bytes(payload.constData(), static_cast<std::size_t>(payload.size()));
    // fromRawData does not copy, so a player that merely kept this array would be reading the
    // string's memory.
    media::FakeAudioOutputQueue& speakers =
        start(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())));
    bytes.assign(bytes.size(), '\xFF');
    bytes.clear();
    bytes.shrink_to_fit();
    speakers.playAll();
    EXPECT_EQ(speakers.played, tone() + voicetest::referenceDecode(payload));
}

TEST_F(VoiceRxSpeexTest, APayloadGivenAfterTheEndOfDataBeforeTheLastBufferReturnsIsPlayed) {
    const QByteArray first = voicetest::payloadOf(voicetest::encodedFrames(4));
    const QByteArray second = voicetest::payloadOf(voicetest::encodedFrames(6));
    media::FakeAudioOutputQueue& speakers = start(first);
    EXPECT_EQ(delegate_.endsOfData, 1);
    speakers.playOne();
    speakers.playOne();
    // A second message while the first one's last frames are still queued.
    player_->queueSoundEffect(QStringLiteral("sound_message_tone"));
    player_->setSpeexData(second);
    // Without this the new payload would be read from the offset where the first one ended.
    player_->setCbPlayed(0);
    speakers.playAll();
    // One decoder goes on from one message to the next.
    const QByteArray both = voicetest::referenceDecode(first + second);
    // The second tone was queued behind the first message's four frames, so it plays between the
    // two messages.
    EXPECT_EQ(speakers.played, tone() + both.left(4 * 640) + tone() + both.mid(4 * 640));
    EXPECT_EQ(delegate_.endsOfData, 2);
    EXPECT_EQ(delegate_.finished, 1);
}

TEST_F(VoiceRxSpeexTest, SpeakersThatDoNotOpenEndPlaybackOnTheNextTurn) {
    devices_.outputOpens = false;
    delegate_.onFinish = [this](chatlog::VoiceRx&) { player_.reset(); };
    start(voicetest::payloadOf(voicetest::encodedFrames(3)));
    // Not inside start(): the owner is still setting the player up there.
    EXPECT_EQ(delegate_.finished, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(delegate_.finished, 1);
    EXPECT_EQ(player_, nullptr);
    EXPECT_TRUE(devices_.outputs.empty());
}

TEST_F(VoiceRxSpeexTest, TheOwnerMayDropThePlayerWhenItFinishesOrAtAnyTime) {
    delegate_.onFinish = [this](chatlog::VoiceRx&) { player_.reset(); };
    media::FakeAudioOutputQueue* speakers =
        &start(voicetest::payloadOf(voicetest::encodedFrames(12)));
    speakers->playAll();
    EXPECT_EQ(delegate_.finished, 1);
    EXPECT_EQ(player_, nullptr);

    // Dropped in the middle of playback this time: the speakers close and no finish is reported,
    // so the count stays at the 1 from before.
    speakers = &start(voicetest::payloadOf(voicetest::encodedFrames(12)));
    speakers->playOne();
    player_.reset();
    EXPECT_TRUE(devices_.outputs.empty());
    EXPECT_EQ(delegate_.finished, 1);
}

} // namespace

/*
 * Checks the Speex recorder against fake audio devices: the tests push PCM into the fake
 * microphone and inspect the blocks that reach the delegate. The expected bytes come from a second
 * encoding chain built on the Speex library with the same settings. Other tests cover short
 * buffers, audio captured while not recording, stopping from inside a report, and a microphone
 * that fails to open. A recorder opens its input when constructed, so the fake queue can be
 * fetched before recording is switched on.
 */
#include "platform/media/FakeAudioDevices.h"
#include "ui/quorvane/voice/VoiceTxSpeex.h"
#include "ui/quorvane/voice/tests/SpeechLikeAudio.h"

#include <gtest/gtest.h>

#include <speex/speex.h>
#include <speex/speex_preprocess.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using voice::VoiceTxSpeex;

struct RecordingTxDelegate final : chat::VoiceTxDelegate {
    void voiceTxDidRecordFrame(chat::VoiceTx& /*recorder*/, const char* frame, int size) override {
        // Copies the bytes, so the block stays valid after the recorder reuses its buffer. It is
        // stored before the callback runs, so a callback that stops the recorder still leaves this
        // block counted.
        blocks.emplace_back(frame, size);
        if (onBlock) {
            onBlock();
        }
    }
    std::vector<QByteArray> blocks;
    std::function<void()> onBlock;
};

// The block a recorder should hand over for the captured audio, made with the speex library
// directly: preprocessor (denoise, gain control at 32000) and wideband encoder (VBR quality
// 5, DTX, complexity 0), each frame written behind its little-endian length.
std::vector<QByteArray> referenceBlocks(const std::vector<QByteArray>& captured) {
    // One encoder and one preprocessor serve all buffers, because both adapt to what they have
    // heard. The result matches a recorder only if the captured list starts with the first audio
    // that recorder processed and keeps its order.
    void* const encoder = speex_encoder_init(speex_lib_get_mode(SPEEX_MODEID_WB));
    int on = 1;
    int zero = 0;
    float quality = 5.0F;
    speex_encoder_ctl(encoder, SPEEX_SET_VBR, &on);
    speex_encoder_ctl(encoder, SPEEX_SET_DTX, &on);
    speex_encoder_ctl(encoder, SPEEX_SET_COMPLEXITY, &zero);
    // This request reads a float, unlike the integer switches above, so the variable's type
    // matters.
    speex_encoder_ctl(encoder, SPEEX_SET_VBR_QUALITY, &quality);
    SpeexPreprocessState* const preprocess = speex_preprocess_state_init(320, 16000);
    float level = 32000.0F;
    speex_preprocess_ctl(preprocess, SPEEX_PREPROCESS_SET_DENOISE, &on);
    speex_preprocess_ctl(preprocess, SPEEX_PREPROCESS_SET_AGC, &on);
    speex_preprocess_ctl(preprocess, SPEEX_PREPROCESS_SET_AGC_LEVEL, &level);
    SpeexBits bits;
    speex_bits_init(&bits);
    std::vector<QByteArray> blocks;
    for (const QByteArray& pcm : captured) {
        QByteArray block;
        // Only whole frames are encoded and the tail is dropped: 1000 bytes give one frame and
        // lose 360 bytes.
        for (qsizetype at = 0; pcm.size() - at >= 640; at += 640) {
            std::int16_t samples[320];
            std::memcpy(samples, pcm.constData() + at, sizeof samples);
            speex_bits_reset(&bits);
            // Changes the samples in place, so it must run before the encoder reads them.
            speex_preprocess_run(preprocess, samples);
            speex_encode_int(encoder, samples, &bits);
            char bytes[700];
            const int size = speex_bits_write(&bits, bytes, sizeof bytes);
            block.append(static_cast<char>(size & 0xFF));
            block.append(static_cast<char>(size >> 8));
            block.append(bytes, size);
        }
        blocks.push_back(block);
    }
    speex_bits_destroy(&bits);
    speex_preprocess_state_destroy(preprocess);
    speex_encoder_destroy(encoder);
    return blocks;
}

// The lengths of the records of a block, read back.
std::vector<int> recordSizes(const QByteArray& block) {
    std::vector<int> sizes;
    qsizetype at = 0;
    while (block.size() - at >= 2) {
        const auto* const length = reinterpret_cast<const unsigned char*>(block.constData() + at);
        sizes.push_back(length[0] | (length[1] << 8));
        at += 2 + sizes.back();
    }
    // The walk must land exactly on the end. A stray last byte leaves it short, and a length
    // larger than the remaining data carries it past. An empty block passes with no records.
    EXPECT_EQ(at, block.size());
    return sizes;
}

class VoiceTxSpeexTest : public ::testing::Test {
protected:
    // Each test's recorder is a local variable, so it is destroyed before the devices and delegate
    // it refers to.
    media::FakeAudioDevices devices_;
    RecordingTxDelegate delegate_;
};

TEST_F(VoiceTxSpeexTest, EachCapturedBufferBecomesOneBlockOfFiveRecordsByteForByte) {
    VoiceTxSpeex recorder(devices_);
    ASSERT_TRUE(recorder.isOpen());
    media::FakeAudioInputQueue& microphone = *devices_.lastInput();
    // Five frames of 640 bytes, or 100 ms of sound, which is why a full buffer yields five
    // records.
    EXPECT_EQ(microphone.bytesPerBuffer, 3200U);
    recorder.setDelegate(&delegate_);
    recorder.setRecording(true);
    const QByteArray audio = voicetest::speechLikeAudio(300);
    const std::vector<QByteArray> captured = {audio.mid(0, 3200), audio.mid(3200, 3200),
                                              audio.mid(6400, 3200)};
    for (const QByteArray& buffer : captured) {
        microphone.capture(buffer);
    }
    ASSERT_EQ(delegate_.blocks.size(), 3U);
    EXPECT_EQ(delegate_.blocks, referenceBlocks(captured));
    for (const QByteArray& block : delegate_.blocks) {
        EXPECT_EQ(recordSizes(block).size(), 5U);
    }
}

TEST_F(VoiceTxSpeexTest, BuffersShorterThanAFrameGiveFewerRecordsOrAnEmptyBlock) {
    VoiceTxSpeex recorder(devices_);
    recorder.setDelegate(&delegate_);
    recorder.setRecording(true);
    const QByteArray audio = voicetest::speechLikeAudio(200);
    struct Case {
        qsizetype bytes;
        std::size_t records;
    };
    // The order shows that leftovers are not carried over: 1000 bytes leave 360, which together
    // with the next 639 would fill a frame, yet that buffer must give no record.
    for (const Case c : {Case{1000, 1}, Case{639, 0}, Case{1280, 2}}) {
        delegate_.blocks.clear();
        devices_.lastInput()->capture(audio.left(c.bytes));
        // The delegate is called once per buffer even when no frame fits, and then receives an
        // empty block.
        ASSERT_EQ(delegate_.blocks.size(), 1U);
        EXPECT_EQ(recordSizes(delegate_.blocks[0]).size(), c.records);
    }
}

TEST_F(VoiceTxSpeexTest, WithoutRecordingCapturedAudioIsThrownAwayAndStopClosesTheMicrophone) {
    VoiceTxSpeex recorder(devices_);
    recorder.setDelegate(&delegate_);
    media::FakeAudioInputQueue& microphone = *devices_.lastInput();
    const QByteArray audio = voicetest::speechLikeAudio(200);
    microphone.capture(audio.left(3200));
    EXPECT_TRUE(delegate_.blocks.empty());

    recorder.setRecording(true);
    // Stopped from inside its own report, as push-to-talk does on release.
    delegate_.onBlock = [&recorder] { recorder.stop(); };
    microphone.capture(audio.left(3200));
    EXPECT_EQ(delegate_.blocks.size(), 1U);
    EXPECT_FALSE(recorder.recording());
    EXPECT_TRUE(microphone.stopped);
    // A stopped queue refuses further audio, so the block count below stays at one.
    EXPECT_FALSE(microphone.capture(audio.left(3200)));
    EXPECT_EQ(delegate_.blocks.size(), 1U);
}

TEST_F(VoiceTxSpeexTest, NoRecorderWithoutAMicrophone) {
    devices_.inputOpens = false;
    EXPECT_EQ(VoiceTxSpeex::open(devices_), nullptr);
    // The same devices object is used again, so a failed attempt must not prevent a later one from
    // succeeding.
    devices_.inputOpens = true;
    EXPECT_NE(VoiceTxSpeex::open(devices_), nullptr);
}

} // namespace

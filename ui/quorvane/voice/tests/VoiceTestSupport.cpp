/*
 * Makes Speex test data by calling the library directly, so expected results do not depend on the
 * code under test. Audio is cut into wideband frames of 320 samples (20 ms, 640 bytes), encoded
 * one by one, packed as length-prefixed records, and decoded back to PCM. Codec state carries over
 * between frames, so one instance must see them all in order.
 */
#include "ui/quorvane/voice/tests/VoiceTestSupport.h"

#include "ui/quorvane/voice/tests/SpeechLikeAudio.h"

#include <speex/speex.h>
#include <speex/speex_preprocess.h>

#include <cstdint>
#include <cstring>

namespace voicetest {

std::vector<QByteArray> encodedFrames(int frames) {
    // The speex library directly, not the recorder's own wrapper.
    void* const encoder = speex_encoder_init(speex_lib_get_mode(SPEEX_MODEID_WB));
    int on = 1;
    int zero = 0;
    float quality = 5.0F;
    speex_encoder_ctl(encoder, SPEEX_SET_VBR, &on);
    speex_encoder_ctl(encoder, SPEEX_SET_COMPLEXITY, &zero);
    speex_encoder_ctl(encoder, SPEEX_SET_VBR_QUALITY, &quality);
    SpeexBits bits;
    speex_bits_init(&bits);
    const QByteArray audio = speechLikeAudio(frames * 20);
    std::vector<QByteArray> out;
    std::int16_t samples[320];
    char bytes[400];
    for (int i = 0; i < frames; ++i) {
        std::memcpy(samples, audio.constData() + i * 640, sizeof samples);
        // Without the reset, each write would also contain the bits of the earlier frames.
        speex_bits_reset(&bits);
        speex_encode_int(encoder, samples, &bits);
        const int size = speex_bits_write(&bits, bytes, sizeof bytes);
        out.emplace_back(bytes, size);
    }
    speex_bits_destroy(&bits);
    speex_encoder_destroy(encoder);
    return out;
}

QByteArray payloadOf(const std::vector<QByteArray>& frames) {
    QByteArray payload;
    for (const QByteArray& frame : frames) {
        // Low byte first: a 300-byte frame is prefixed with 0x2C, 0x01. Two bytes limit a frame to
        // 65535 bytes.
        payload.append(static_cast<char>(frame.size() & 0xFF));
        payload.append(static_cast<char>(frame.size() >> 8));
        payload.append(frame);
    }
    return payload;
}

QByteArray referenceDecode(const QByteArray& payload) {
    void* const decoder = speex_decoder_init(speex_lib_get_mode(SPEEX_MODEID_WB));
    int on = 1;
    speex_decoder_ctl(decoder, SPEEX_SET_ENH, &on);
    SpeexBits bits;
    speex_bits_init(&bits);
    QByteArray pcm;
    std::int16_t samples[320];
    qsizetype at = 0;
    // A lone trailing byte ends the loop, and a record cut short ends it below, keeping the PCM
    // decoded so far.
    while (payload.size() - at >= 2) {
        const auto* const length = reinterpret_cast<const unsigned char*>(payload.constData() + at);
        const int size = length[0] | (length[1] << 8);
        if (payload.size() - at - 2 < size) {
            break;
        }
        speex_bits_read_from(&bits, payload.constData() + at + 2, size);
        speex_decode_int(decoder, &bits, samples);
        pcm.append(reinterpret_cast<const char*>(samples), sizeof samples);
        at += 2 + size;
    }
    speex_bits_destroy(&bits);
    speex_decoder_destroy(decoder);
    return pcm;
}

} // namespace voicetest

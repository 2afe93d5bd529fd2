/*
 * Wraps libspeex's C states in two owning classes, one for each direction. Each constructor
 * configures its codec and asks it for the frame size, which then fixes how many samples a call to
 * decode or encode handles. The codec states carry history from frame to frame, so one object
 * should serve one stream, with its frames in order.
 */
#include "ui/quorvane/voice/SpeexCodec.h"

#include "platform/media/AudioQueues.h"

#include <speex/speex.h>
#include <speex/speex_preprocess.h>

#include <algorithm>

namespace voice {

namespace {

constexpr float kQuality = 5.0F;
// Close to the 16-bit peak of 32767; the preprocessor takes this level as a float.
constexpr float kAgcLevel = 32000.0F;

} // namespace

SpeexDecoder::SpeexDecoder()
    : state_(speex_decoder_init(speex_lib_get_mode(SPEEX_MODEID_WB))), bits_(new SpeexBits) {
    int enhance = 1;
    speex_decoder_ctl(state_, SPEEX_SET_ENH, &enhance);
    speex_bits_init(bits_);
    speex_decoder_ctl(state_, SPEEX_GET_FRAME_SIZE, &frameSize_);
}

SpeexDecoder::~SpeexDecoder() {
    speex_bits_destroy(bits_);
    // The library call frees only the buffer inside the struct; the struct itself came from new.
    delete bits_;
    speex_decoder_destroy(state_);
}

bool SpeexDecoder::decode(const char* bytes, int size, std::int16_t* samples) {
    speex_bits_read_from(bits_, bytes, size);
    // An empty record would make the decoder invent a frame from its history.
    if (size <= 0 || speex_decode_int(state_, bits_, samples) != 0) {
        // Fills the whole frame, so a caller that ignores the result plays silence, not old
        // samples.
        std::fill_n(samples, frameSize_, std::int16_t{0});
        return false;
    }
    return true;
}

SpeexEncoder::SpeexEncoder(bool wideband)
    : state_(speex_encoder_init(speex_lib_get_mode(wideband ? SPEEX_MODEID_WB : SPEEX_MODEID_NB))),
      bits_(new SpeexBits) {
    int on = 1;
    speex_encoder_ctl(state_, SPEEX_SET_VBR, &on);
    speex_encoder_ctl(state_, SPEEX_SET_DTX, &on);
    int complexity = 0;
    speex_encoder_ctl(state_, SPEEX_SET_COMPLEXITY, &complexity);
    float quality = kQuality;
    // This control reads a float, whereas the others on the encoder use an int.
    speex_encoder_ctl(state_, SPEEX_SET_VBR_QUALITY, &quality);
    speex_encoder_ctl(state_, SPEEX_GET_FRAME_SIZE, &frameSize_);
    speex_bits_init(bits_);
    // Needs the frame size read above. Narrowband gives 160 samples, which at 16 kHz last 10 ms;
    // wideband gives 320, or 20 ms.
    preprocess_ = speex_preprocess_state_init(frameSize_, media::kVoiceSampleRate);
    speex_preprocess_ctl(preprocess_, SPEEX_PREPROCESS_SET_DENOISE, &on);
    speex_preprocess_ctl(preprocess_, SPEEX_PREPROCESS_SET_AGC, &on);
    float level = kAgcLevel;
    speex_preprocess_ctl(preprocess_, SPEEX_PREPROCESS_SET_AGC_LEVEL, &level);
}

SpeexEncoder::~SpeexEncoder() {
    speex_preprocess_state_destroy(preprocess_);
    speex_bits_destroy(bits_);
    delete bits_;
    speex_encoder_destroy(state_);
}

int SpeexEncoder::encode(std::int16_t* samples, char* out, int room) {
    // Drops the previous frame's bits; otherwise they would be written out again ahead of this
    // one.
    speex_bits_reset(bits_);
    speex_preprocess_run(preprocess_, samples);
    speex_encode_int(state_, samples, bits_);
    return speex_bits_write(bits_, out, room);
}

} // namespace voice

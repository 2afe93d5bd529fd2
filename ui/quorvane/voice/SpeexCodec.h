#pragma once

#include <cstddef>
#include <cstdint>

struct SpeexBits;
struct SpeexPreprocessState_;

namespace voice {

// The decoder of voice messages: Speex wideband with perceptual enhancement on.
class SpeexDecoder {
public:
    SpeexDecoder();
    ~SpeexDecoder();
    SpeexDecoder(const SpeexDecoder&) = delete;
    SpeexDecoder& operator=(const SpeexDecoder&) = delete;

    // Samples per frame (320 in wideband).
    [[nodiscard]] int frameSize() const { return frameSize_; }
    // Decodes one encoded frame into frameSize() samples; false (and silence written) when
    // the bytes are not a frame the decoder can read.
    bool decode(const char* bytes, int size, std::int16_t* samples);

private:
    void* state_ = nullptr;
    SpeexBits* bits_ = nullptr;
    int frameSize_ = 0;
};

// The encoder of voice recordings: variable bit rate at quality 5, discontinuous
// transmission, complexity 0, with the preprocessor's noise suppression and automatic gain
// control in front of it.
class SpeexEncoder {
public:
    // wideband false: the narrowband mode (the audio stays 16 kHz).
    explicit SpeexEncoder(bool wideband = true);
    ~SpeexEncoder();
    SpeexEncoder(const SpeexEncoder&) = delete;
    SpeexEncoder& operator=(const SpeexEncoder&) = delete;

    [[nodiscard]] int frameSize() const { return frameSize_; }
    // Preprocesses frameSize() samples in place and encodes them as one frame into out, at
    // most room bytes; the number of bytes written.
    int encode(std::int16_t* samples, char* out, int room);

private:
    void* state_ = nullptr;
    SpeexBits* bits_ = nullptr;
    SpeexPreprocessState_* preprocess_ = nullptr;
    int frameSize_ = 0;
};

} // namespace voice

#pragma once

// Speex sound (codec 0xB0): wideband frames of 320 samples at 16 kHz, decoded
// by the Speex library with perceptual enhancement on; lost packets are
// concealed by the library's decoding without bits.

#include "media/sound/SoundDecompressor.h"

#include <speex/speex_bits.h>

class SpeexSoundDecompressor : public SoundDecompressor {
public:
    explicit SpeexSoundDecompressor(CorePlayer* player);
    ~SpeexSoundDecompressor() override;

    int Decompress(void* buffer, int frames) override;
    int Conceal(void* buffer, int frames) override;
    int GetActivity() override;
    void ResetHook(SoundFormat* sound, bool reset) override;

    static constexpr int kFrameSamples = 320;

private:
    SpeexBits m_bits;
    void* m_state;
    int16_t m_frame[kFrameSamples];
    int32_t m_framePos;   // samples of m_frame already delivered
    bool m_loaded;        // the current packet is in the bit reader
};

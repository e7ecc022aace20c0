#pragma once

// Uncompressed sound (codecs 0x00 and 0x30): frames are copied as stored,
// 8-bit unsigned or 16-bit little-endian.

#include "media/sound/SoundDecompressor.h"

class PCMSoundDecompressor : public SoundDecompressor {
public:
    explicit PCMSoundDecompressor(CorePlayer* player);

    int Decompress(void* buffer, int frames) override;
    void ResetHook(SoundFormat* sound, bool reset) override;

private:
    int32_t m_position;     // frames delivered or skipped
    int32_t m_total;        // the sound's sample count; 0 = no limit
    int32_t m_bytesPerFrame;
};

#pragma once

// SWF ADPCM (codec 0x10): IMA ADPCM with 2- to 5-bit codes, in packets of
// 4096 frames that each start with a 16-bit sample and a 6-bit step index
// per channel. Bits are read MSB first through offsets into the data, so no
// pointer ever leaves it.

#include "media/sound/SoundDecompressor.h"

class ADPCMSoundDecompressor : public SoundDecompressor {
public:
    explicit ADPCMSoundDecompressor(CorePlayer* player);

    int Decompress(void* buffer, int frames) override;
    void ResetHook(SoundFormat* sound, bool reset) override;

    static constexpr int kPacketFrames = 4096;
    static constexpr int kHeaderBits = 22; // 16-bit sample and 6-bit index, per channel

    // The frames a packet sequence of `length` bytes holds.
    static int64_t FramesIn(const uint8_t* data, int32_t length, bool stereo);

private:
    int DecodeFrames(int frames, void* out, int outIndex);
    uint32_t ReadBits(int n);
    int64_t BitsLeft() const { return m_bitEnd - m_bitPos; }

    struct Channel {
        int32_t sample;
        int32_t index;
    };
    Channel m_channel[2];
    int32_t m_channels;
    int32_t m_codeBits;   // 0 until the first decode reads the field
    int64_t m_counter;    // frames decoded or skipped since the start
    int64_t m_bitPos;     // bit offset into the data
    int64_t m_bitEnd;     // data length in bits
    int16_t m_scratch[1024];
};

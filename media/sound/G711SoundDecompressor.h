#pragma once

// G.711 sound (codecs 0x70 A-law and 0x80 mu-law, 8 kHz): codes pass
// through a 1280-byte ring, expand to 16 bits and run through the packet-loss
// concealer, which also synthesises blocks for lost packets.

#include "media/codecs/G711.h"
#include "media/sound/SoundDecompressor.h"

class G711SoundDecompressor : public SoundDecompressor {
public:
    explicit G711SoundDecompressor(CorePlayer* player);

    int Decompress(void* buffer, int frames) override;
    int Conceal(void* buffer, int frames) override;
    void ResetHook(SoundFormat* sound, bool reset) override;

    static constexpr int kRingBytes = 1280;

    // The concealer's frame length for blocks of `samples`: the block itself
    // up to the history's limit, else the largest even divisor that fits, so
    // a longer block reaches the concealer in equal pieces.
    static int PieceSize(int samples);

    G711Concealer m_concealer;

private:
    bool TakePacket();

    uint8_t m_ring[kRingBytes];
    int32_t m_read;   // next code to expand; -1 when empty
    int32_t m_fill;   // next place to write; -1 when empty
    int32_t m_count;  // codes held
    bool m_taken;     // the current packet is in the ring
    // Room for the last synthetic frame of a concealed block to run past it.
    int16_t m_block[kRingBytes + G711Concealer::kMaxFrameSize];
};

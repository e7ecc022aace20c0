#pragma once

// Nellymoser sound (codecs 0x40, 0x50 and 0x60): 64-byte blocks of 256 mono
// samples. A skip passes over whole blocks without decoding them.

#include "media/codecs/Nellymoser.h"
#include "media/sound/SoundDecompressor.h"

class NellymoserSoundDecompressor : public SoundDecompressor {
public:
    explicit NellymoserSoundDecompressor(CorePlayer* player);
    ~NellymoserSoundDecompressor() override;

    int Decompress(void* buffer, int frames) override;
    void ResetHook(SoundFormat* sound, bool reset) override;

private:
    NellymoserHandle* m_decoder;
    int16_t m_block[kNellymoserBlockSamples];
    int32_t m_blockPos;  // samples of the block already delivered
    int32_t m_offset;    // data offset of the next block
};

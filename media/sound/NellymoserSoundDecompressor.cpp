#include "media/sound/NellymoserSoundDecompressor.h"

#include "media/sound/SoundFormat.h"

#include <cstring>

NellymoserSoundDecompressor::NellymoserSoundDecompressor(CorePlayer* player)
    : SoundDecompressor(player)
    , m_decoder(nullptr)
    , m_block{}
    , m_blockPos(kNellymoserBlockSamples)
    , m_offset(0)
{
    NellymoserCreateDecoder(&m_decoder);
}

NellymoserSoundDecompressor::~NellymoserSoundDecompressor()
{
    NellymoserDestroyDecoder(&m_decoder);
}

void NellymoserSoundDecompressor::ResetHook(SoundFormat*, bool)
{
    m_offset = 0;
    m_blockPos = kNellymoserBlockSamples;
}

int NellymoserSoundDecompressor::Decompress(void* buffer, int frames)
{
    if (!m_pSound || frames <= 0)
        return 0;
    const int32_t length = m_pSound->data ? m_pSound->dataLength : 0;
    int done = 0;
    while (done < frames) {
        if (m_blockPos >= kNellymoserBlockSamples) {
            if (length - m_offset < kNellymoserBlockBytes)
                return done;
            memset(m_block, 0, sizeof(m_block));
            if (buffer || frames - done <= kNellymoserBlockSamples) {
                // The decoder reads the block in place; it only reads.
                NellymoserFrame frame{};
                frame.samples = m_block;
                frame.data = const_cast<uint8_t*>(m_pSound->data + m_offset);
                frame.dataSize = kNellymoserBlockBytes;
                NellymoserDecode(m_decoder, &frame);
            }
            m_offset += kNellymoserBlockBytes;
            m_blockPos = 0;
        }
        const int take = kNellymoserBlockSamples - m_blockPos < frames - done ? kNellymoserBlockSamples - m_blockPos : frames - done;
        if (buffer) {
            for (int i = 0; i < take; i++)
                StoreFrame(buffer, done + i, m_block[m_blockPos + i], m_block[m_blockPos + i]);
        }
        m_blockPos += take;
        done += take;
    }
    return frames;
}

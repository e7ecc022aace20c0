#include "media/sound/PCMSoundDecompressor.h"

#include "media/sound/SoundFormat.h"

#include <cstdint>
#include <cstring>

PCMSoundDecompressor::PCMSoundDecompressor(CorePlayer* player)
    : SoundDecompressor(player)
    , m_position(0)
    , m_total(0)
    , m_bytesPerFrame(1)
{
}

void PCMSoundDecompressor::ResetHook(SoundFormat* sound, bool)
{
    m_position = 0;
    m_total = sound->sampleCount;
    m_bytesPerFrame = sound->BytesPerFrame();
}

int PCMSoundDecompressor::Decompress(void* buffer, int frames)
{
    if (!m_pSound || frames <= 0)
        return 0;
    if (m_total != 0) {
        const int64_t left = static_cast<int64_t>(m_total) - m_position;
        if (left < frames)
            frames = left > 0 ? static_cast<int>(left) : 0;
    }
    if (buffer && !m_pSound->data)
        return 0;
    if (buffer) {
        // Positions in bytes can pass 2^31 before the frame count does.
        const int64_t wanted = static_cast<int64_t>(frames) * m_bytesPerFrame;
        const int64_t start = static_cast<int64_t>(m_position) * m_bytesPerFrame;
        int64_t copy = static_cast<int64_t>(m_pSound->dataLength) - start;
        if (copy > wanted)
            copy = wanted;
        if (copy < 0)
            copy = 0;
        if (copy > 0)
            memcpy(buffer, m_pSound->data + start, static_cast<size_t>(copy));
        // Data shorter than the count still advances it; what it lacks plays
        // as silence rather than whatever the buffer held.
        const int silence = (m_pSound->format & kSound16Bit) ? 0 : 0x80;
        memset(static_cast<uint8_t*>(buffer) + copy, silence, static_cast<size_t>(wanted - copy));
    }
    const int64_t next = static_cast<int64_t>(m_position) + frames;
    m_position = next > INT32_MAX ? INT32_MAX : static_cast<int32_t>(next);
    return frames;
}

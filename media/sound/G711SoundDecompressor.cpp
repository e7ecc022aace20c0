#include "media/sound/G711SoundDecompressor.h"

#include "media/sound/SoundFormat.h"

#include <cstring>

G711SoundDecompressor::G711SoundDecompressor(CorePlayer* player)
    : SoundDecompressor(player)
    , m_ring{}
    , m_read(-1)
    , m_fill(-1)
    , m_count(0)
    , m_taken(false)
    , m_block{}
{
}

void G711SoundDecompressor::ResetHook(SoundFormat*, bool)
{
    m_taken = false;
}

int G711SoundDecompressor::PieceSize(int samples)
{
    if (samples <= G711Concealer::kMaxFrameSize)
        return samples;
    int pieces = (samples + G711Concealer::kMaxFrameSize - 1) / G711Concealer::kMaxFrameSize;
    while (samples % pieces != 0)
        pieces++;
    return samples / pieces;
}

// Appends the current packet (at most what the ring has room for) once.
bool G711SoundDecompressor::TakePacket()
{
    if (m_taken || !m_pSound->data || m_pSound->dataLength <= 0)
        return false;
    m_taken = true;
    if (m_count == 0)
        m_read = m_fill = 0;
    int length = m_pSound->dataLength;
    if (length > kRingBytes - m_count)
        length = kRingBytes - m_count;
    for (int i = 0; i < length; i++) {
        m_ring[m_fill] = m_pSound->data[i];
        m_fill = (m_fill + 1) % kRingBytes;
    }
    m_count += length;
    return length > 0;
}

int G711SoundDecompressor::Decompress(void* buffer, int frames)
{
    if (!m_pSound || frames <= 0)
        return 0;
    if (frames > kRingBytes)
        frames = kRingBytes;
    const bool aLaw = m_pSound->Codec() == kSoundCodecALaw;
    int done = 0;
    while (done < frames) {
        if (m_count == 0 && !TakePacket())
            break;
        const uint8_t code = m_ring[m_read];
        m_block[done++] = aLaw ? G711::ALawToLinear(code) : G711::ULawToLinear(code);
        m_read = (m_read + 1) % kRingBytes;
        if (--m_count == 0)
            m_read = m_fill = -1;
    }
    if (done == 0)
        return 0;
    // The block is the concealer's history, in equal pieces it can serve.
    const int piece = PieceSize(done);
    if (m_concealer.GetFrameSize() != piece)
        m_concealer.Init(piece);
    for (int at = 0; at + piece <= done; at += piece)
        m_concealer.AddGoodFrame(m_block + at);
    if (buffer) {
        for (int i = 0; i < done; i++)
            StoreFrame(buffer, i, m_block[i], m_block[i]);
    }
    return done;
}

int G711SoundDecompressor::Conceal(void* buffer, int frames)
{
    if (!m_pSound || frames <= 0)
        return 0;
    if (frames > kRingBytes)
        frames = kRingBytes;
    if (Decompress(buffer, frames) > 0)
        return frames;
    // Nothing arrived: whole synthetic frames of the concealer's length.
    const int piece = m_concealer.GetFrameSize();
    for (int at = 0; at < frames; at += piece)
        m_concealer.ConcealFrame(m_block + at);
    if (buffer) {
        for (int i = 0; i < frames; i++)
            StoreFrame(buffer, i, m_block[i], m_block[i]);
    }
    return frames;
}

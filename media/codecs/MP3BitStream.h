#pragma once

// The MP3 decoder's input side: a byte ring read as a bit stream (the input
// ring and the bit reservoir are both one), the parsed Layer III frame
// header, and the input stream that finds frame boundaries. Every position
// wraps by masking, so no read ever leaves the storage whatever a reader
// does: reading past the written data only returns stale bytes.

#include "media/codecs/MP3Result.h"

#include <cstdint>

class BitRingBuffer {
public:
    // `requested` bytes rounded up to a power of two (at most 65536).
    explicit BitRingBuffer(int requested);
    virtual ~BitRingBuffer();
    BitRingBuffer(const BitRingBuffer&) = delete;
    BitRingBuffer& operator=(const BitRingBuffer&) = delete;

    virtual void Reset();

    int Write(const uint8_t* bytes, int count);
    int FreeBytes() const { return (m_capacity - m_available) / 8; }
    int BitsAvailable() const { return m_available; }
    // The next n bits (0..16), most significant first.
    uint32_t ReadBits(int n);
    // The next 24 bits, most significant first, without moving.
    uint32_t PeekBits24() const;
    uint32_t Read32();
    // Moves by n bits, backwards when negative.
    void SkipBits(int n);
    // Moves back n bits when n > 0.
    void RewindBits(int n);
    // Moves up to `most` bytes from `source` at its bit position.
    int CopyBytesFrom(BitRingBuffer& source, int most);

    int Consumed() const { return m_consumed; }
    void ClearConsumed() { m_consumed = 0; }
    bool EndOfInput() const { return m_endOfInput; }
    void SetEndOfInput() { m_endOfInput = true; }
    bool HasStorage() const { return m_storage != nullptr; }

private:
    friend class BitRingCursor;
    uint8_t* m_storage;
    int m_size;         // bytes, a power of two
    int m_capacity;     // bits
    int m_available;    // bits written and not read; negative past the data
    int m_writePos;     // byte index of the next write
    int m_consumed;     // bits read since last cleared
    int m_readPos;      // bit index of the next read
    bool m_endOfInput;
    bool m_ownsStorage;
};

// Inline: the Huffman decoder reads two bits per tree step.
inline uint32_t BitRingBuffer::ReadBits(int n)
{
    if (n <= 0)
        return 0;
    // The 24 bits from the byte holding the read position cover any n <= 16.
    const unsigned mask = static_cast<unsigned>(m_size - 1);
    const unsigned byte = static_cast<unsigned>(m_readPos) >> 3;
    const uint32_t window = (static_cast<uint32_t>(m_storage[byte & mask]) << 16)
        | (static_cast<uint32_t>(m_storage[(byte + 1) & mask]) << 8)
        | m_storage[(byte + 2) & mask];
    const int shift = 24 - (m_readPos & 7) - n;
    const uint32_t value = (window >> shift) & ((1u << n) - 1);
    SkipBits(n);
    return value;
}

inline uint32_t BitRingBuffer::PeekBits24() const
{
    const unsigned mask = static_cast<unsigned>(m_size - 1);
    const unsigned byte = static_cast<unsigned>(m_readPos) >> 3;
    const uint32_t window = (static_cast<uint32_t>(m_storage[byte & mask]) << 24)
        | (static_cast<uint32_t>(m_storage[(byte + 1) & mask]) << 16)
        | (static_cast<uint32_t>(m_storage[(byte + 2) & mask]) << 8)
        | m_storage[(byte + 3) & mask];
    return (window >> (8 - (m_readPos & 7))) & 0xFFFFFFu;
}

inline void BitRingBuffer::SkipBits(int n)
{
    // Unsigned masking: a negative skip wraps to the ring's far end.
    m_readPos = static_cast<int>((static_cast<unsigned>(m_readPos) + static_cast<unsigned>(n))
                                 & static_cast<unsigned>(m_capacity - 1));
    m_consumed += n;
    m_available -= n;
}

inline void BitRingBuffer::RewindBits(int n)
{
    if (n > 0)
        SkipBits(-n);
}

// A ring's read position copied into locals for a tight loop, with the
// ring's reading operations; Commit writes the position back.
class BitRingCursor {
public:
    explicit BitRingCursor(BitRingBuffer& ring)
        : m_ring(ring), m_storage(ring.m_storage), m_mask(static_cast<unsigned>(ring.m_size - 1)),
          m_positionMask(static_cast<unsigned>(ring.m_capacity - 1)), m_readPos(static_cast<unsigned>(ring.m_readPos)),
          m_consumed(ring.m_consumed), m_available(ring.m_available)
    {
    }
    void Commit()
    {
        m_ring.m_readPos = static_cast<int>(m_readPos);
        m_ring.m_consumed = m_consumed;
        m_ring.m_available = m_available;
    }

    // The next 24 bits, most significant first, without moving.
    uint32_t PeekBits24() const
    {
        const unsigned byte = m_readPos >> 3;
        const uint32_t window = (static_cast<uint32_t>(m_storage[byte & m_mask]) << 24)
            | (static_cast<uint32_t>(m_storage[(byte + 1) & m_mask]) << 16)
            | (static_cast<uint32_t>(m_storage[(byte + 2) & m_mask]) << 8)
            | m_storage[(byte + 3) & m_mask];
        return (window >> (8 - (m_readPos & 7))) & 0xFFFFFFu;
    }
    // The next n bits (0..16).
    uint32_t ReadBits(int n)
    {
        if (n <= 0)
            return 0;
        const uint32_t value = PeekBits24() >> (24 - n);
        SkipBits(n);
        return value;
    }
    uint32_t ReadBit()
    {
        const uint32_t bit = (m_storage[(m_readPos >> 3) & m_mask] >> (7 - (m_readPos & 7))) & 1u;
        SkipBits(1);
        return bit;
    }
    void SkipBits(int n)
    {
        m_readPos = (m_readPos + static_cast<unsigned>(n)) & m_positionMask;
        m_consumed += n;
        m_available -= n;
    }
    void RewindBits(int n)
    {
        if (n > 0)
            SkipBits(-n);
    }
    int Consumed() const { return m_consumed; }

private:
    BitRingBuffer& m_ring;
    const uint8_t* m_storage;
    unsigned m_mask;
    unsigned m_positionMask;
    unsigned m_readPos;
    int m_consumed;
    int m_available;
};

// One Layer III header (bits numbered 31..0 of the big-endian word).
class MP3FrameHeader {
public:
    virtual ~MP3FrameHeader() = default;

    // Fills the fields; an invalid header clears them all. Answers valid.
    bool Parse(uint32_t h);

    int32_t sync = 0;
    int32_t extensionBit = 0;
    int32_t identifierBit = 0;
    int32_t layer = 0;
    int32_t crcPresent = 0;
    int32_t bitrateIndex = 0;
    int32_t sampleRateIndex = 0;
    int32_t padding = 0;
    int32_t privateBit = 0;
    int32_t mode = 0;          // 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel
    int32_t modeExtension = 0;
    int32_t copyright = 0;
    int32_t original = 0;
    int32_t emphasis = 0;
    int32_t valid = 0;
    int32_t versionIndex = 0;  // 0 MPEG-1, 1 MPEG-2, 2 MPEG 2.5
    int32_t channels = 0;
    int32_t sampleRate = 0;
    int32_t bitrate = 0;       // bits per second
    int32_t frameBits = 0;     // header included
    float durationMs = 0.0f;

    int32_t SamplesPerFrame() const { return versionIndex == 0 ? 1152 : 576; }
    int32_t HeaderBits() const { return crcPresent ? 48 : 32; }
};

// The decoder's input: an 8,192-byte ring and the synchronisation state.
class MP3FrameStream : public BitRingBuffer {
public:
    MP3FrameStream();
    void Reset() override;

    // Once per decode. MP3_OK: the read position is at the first bit of a
    // complete frame described by m_header, and the consumed count is 0.
    uint32_t LocateFrame();

    static constexpr int kRingBytes = 8192;
    // Sync word, version, layer and sample-rate bits: what must not change
    // between frames of one stream.
    static constexpr uint32_t kSyncMask = 0xFFFE0C00;

    MP3FrameHeader m_header;
    uint32_t m_syncPattern;
    uint32_t m_state;

private:
    uint32_t SearchSync();
    uint32_t CheckNextFrame();
};

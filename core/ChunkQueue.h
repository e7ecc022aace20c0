#pragma once

// A byte queue over a chain of large heap chunks used as a ring: it grows
// in 64 KiB steps, never moves data once written, and recycles consumed
// chunks instead of freeing them. Network objects buffer what they send and
// receive in one.
//
// Positions are counted from the start of the head chunk in 32 bits; growth
// that the limit does not allow, or that would take a position past 32 bits,
// is refused and the write with it, so neither a peer nor a script can grow a
// queue without bound.

#include <cstdint>

class ChunkQueue {
public:
    struct Chunk {
        Chunk* next;
        uint32_t size; // data bytes: the allocation less this header
    };

    static constexpr uint32_t kChunkStep = 65536;
    static constexpr uint32_t kMinGrowth = 8192;
    static constexpr uint32_t kUnlimited = 0xFFFFFFFF;

    ChunkQueue() = default;
    ~ChunkQueue() { FreeAll(); }
    ChunkQueue(const ChunkQueue&) = delete;
    ChunkQueue& operator=(const ChunkQueue&) = delete;

    // 0: unlimited.
    void SetLimit(uint32_t limit) { m_limit = limit == 0 ? kUnlimited : limit; }
    uint32_t Available() const { return m_writePos - m_readPos; }
    // Room for extra more bytes; false (nothing changed) when the limit or
    // the 32-bit positions do not allow it.
    bool Grow(uint32_t extra);
    // All or nothing: false, nothing written, when the queue may not grow.
    bool Write(const void* bytes, uint32_t length);
    // Copies up to length bytes (never more than are available) and, unless
    // peek, consumes them. Returns the bytes copied.
    uint32_t Read(void* dest, uint32_t length, bool peek);
    // False when fewer than n bytes are available.
    bool Skip(uint32_t n);
    void Clear();
    void FreeAll();

    // The bytes from the read position to the end of the head chunk (at
    // most what is available), for senders that hand them on in place.
    const uint8_t* Contiguous(uint32_t* length) const;

    Chunk* m_head = nullptr;
    Chunk* m_tail = nullptr;
    uint32_t m_capacity = 0;
    uint32_t m_limit = kUnlimited;
    uint32_t m_readPos = 0;
    uint32_t m_writePos = 0;

private:
    static uint8_t* Data(Chunk* chunk) { return reinterpret_cast<uint8_t*>(chunk + 1); }
    void RecycleHead();
};

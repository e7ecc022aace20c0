#include "core/ChunkQueue.h"

#include "vxgc/VXAlloc.h"

#include <algorithm>
#include <cstring>

bool ChunkQueue::Grow(uint32_t extra)
{
    const uint64_t needed = std::max<uint64_t>(uint64_t(m_capacity) + extra, kMinGrowth);
    uint64_t doubled = uint64_t(m_capacity) * 2;
    if (m_limit != kUnlimited) {
        if (needed > m_limit)
            return false;
        doubled = std::min<uint64_t>(doubled, m_limit);
    }
    const uint64_t target = std::max(needed, doubled);
    // Positions must stay 32-bit: keep a chunk's worth of headroom.
    if (target > uint64_t(UINT32_MAX) - 2 * kChunkStep)
        return false;
    while (m_capacity < target) {
        const uint64_t bytes = (target - m_capacity + sizeof(Chunk) + kChunkStep - 1) / kChunkStep * kChunkStep;
        auto* chunk = static_cast<Chunk*>(vxAlloc(size_t(bytes)));
        chunk->next = nullptr;
        chunk->size = uint32_t(bytes - sizeof(Chunk));
        if (m_tail)
            m_tail->next = chunk;
        else
            m_head = chunk;
        m_tail = chunk;
        m_capacity += chunk->size;
    }
    return true;
}

bool ChunkQueue::Write(const void* bytes, uint32_t length)
{
    if (uint64_t(m_writePos) + length >= m_capacity && !Grow(length))
        return false;
    if (length == 0)
        return true; // the position may sit at the very end of the chain
    // The chunk that holds the write position.
    Chunk* chunk = m_head;
    uint32_t offset = m_writePos;
    while (offset >= chunk->size) {
        offset -= chunk->size;
        chunk = chunk->next;
    }
    const uint8_t* from = static_cast<const uint8_t*>(bytes);
    for (uint32_t left = length; left > 0;) {
        const uint32_t n = std::min(left, chunk->size - offset);
        std::memcpy(Data(chunk) + offset, from, n);
        from += n;
        left -= n;
        offset = 0;
        chunk = chunk->next;
    }
    m_writePos += length;
    return true;
}

void ChunkQueue::RecycleHead()
{
    Chunk* chunk = m_head;
    m_readPos -= chunk->size;
    m_writePos -= chunk->size;
    if (chunk == m_tail)
        return;
    m_head = chunk->next;
    chunk->next = nullptr;
    m_tail->next = chunk;
    m_tail = chunk;
}

uint32_t ChunkQueue::Read(void* dest, uint32_t length, bool peek)
{
    if (dest == nullptr || length == 0)
        return 0;
    length = std::min(length, Available());
    uint8_t* to = static_cast<uint8_t*>(dest);
    Chunk* chunk = m_head;
    uint32_t offset = m_readPos;
    for (uint32_t left = length; left > 0;) {
        // A chunk read to its end goes to the tail when the next read
        // starts past it.
        while (offset >= chunk->size) {
            offset -= chunk->size;
            if (peek) {
                chunk = chunk->next;
            } else {
                RecycleHead();
                chunk = m_head;
            }
        }
        const uint32_t n = std::min(left, chunk->size - offset);
        std::memcpy(to, Data(chunk) + offset, n);
        to += n;
        left -= n;
        offset += n;
        if (!peek)
            m_readPos += n;
    }
    return length;
}

bool ChunkQueue::Skip(uint32_t n)
{
    if (Available() < n)
        return false;
    if (Available() == n) {
        Clear();
        return true;
    }
    m_readPos += n;
    while (m_readPos >= m_head->size)
        RecycleHead();
    return true;
}

void ChunkQueue::Clear()
{
    m_readPos = m_writePos = 0;
    if (m_capacity > kMinGrowth)
        FreeAll();
}

void ChunkQueue::FreeAll()
{
    for (Chunk* chunk = m_head; chunk;) {
        Chunk* next = chunk->next;
        vxFree(chunk);
        chunk = next;
    }
    m_head = m_tail = nullptr;
    m_capacity = m_readPos = m_writePos = 0;
}

const uint8_t* ChunkQueue::Contiguous(uint32_t* length) const
{
    if (Available() == 0) {
        *length = 0;
        return nullptr;
    }
    Chunk* chunk = m_head;
    uint32_t offset = m_readPos;
    while (offset >= chunk->size) {
        offset -= chunk->size;
        chunk = chunk->next;
    }
    *length = std::min(Available(), chunk->size - offset);
    return Data(chunk) + offset;
}

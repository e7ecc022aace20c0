#include "render/RRaster.h"

#include "vxgc/VXAlloc.h"

struct TempAllocator::Chunk {
    Chunk* next;
    size_t size;
    // Payload follows, aligned for any record.
    alignas(16) unsigned char data[1];
};

TempAllocator::~TempAllocator() { FreeAll(); }

void* TempAllocator::Alloc(size_t size)
{
    size = (size + 15) & ~size_t(15);
    if (!m_chunks || m_used + size > m_chunks->size) {
        const size_t payload = size > kChunkSize ? size : kChunkSize;
        Chunk* chunk = static_cast<Chunk*>(vxAlloc(offsetof(Chunk, data) + payload, 0, VXgc::kAllocCanFail));
        if (!chunk)
            return nullptr;
        chunk->next = m_chunks;
        chunk->size = payload;
        m_chunks = chunk;
        m_used = 0;
        chunkCount++;
    }
    void* p = m_chunks->data + m_used;
    m_used += size;
    return p;
}

void TempAllocator::FreeAll()
{
    while (m_chunks) {
        Chunk* next = m_chunks->next;
        vxFree(m_chunks);
        m_chunks = next;
    }
    m_used = 0;
    chunkCount = 0;
}

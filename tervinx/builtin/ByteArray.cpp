#include "tervinx/builtin/ByteArray.h"

#include "tervinx/runtime/Toplevel.h"
#include "vxgc/GC.h"
#include "vxgc/VXAlloc.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace tervinx {

namespace {

constexpr int kZlibWindowBits = 15;
constexpr int kCompressionLevel = 9;
constexpr int kMemoryLevel = 8;

// deflate's worst case for n input bytes, in 64 bits: zlib's own bound is an
// unsigned long, 32 bits on i386, and wraps for inputs near 4 GB.
uint64_t deflateWorstCase(uint64_t n)
{
    return n + (n >> 12) + (n >> 14) + (n >> 25) + 13 + 6;
}

} // namespace

ByteArray::ByteArray(Toplevel* toplevel)
    : m_toplevel(toplevel)
    , m_gc(toplevel->gc())
{
}

ByteArray::~ByteArray()
{
    freeBlock(m_data, m_capacity);
    m_data = nullptr;
    m_capacity = m_length = m_position = 0;
}

ByteArray::Grower::Grower(ByteArray& owner)
    : m_owner(owner)
    , m_oldData(owner.m_data)
    , m_oldCapacity(owner.m_capacity)
{
}

ByteArray::Grower::~Grower()
{
    if (m_oldData && m_oldData != m_owner.m_data)
        m_owner.freeBlock(m_oldData, m_oldCapacity);
}

uint8_t* ByteArray::allocateBlock(uint64_t capacity)
{
    if (capacity > kMaxCapacity)
        return nullptr;
    void* p = vxAllocArray(size_t(capacity), 1, VXgc::kAllocZero | VXgc::kAllocCanFail, true);
    if (p)
        m_gc->addExternalMemory(size_t(capacity));
    return static_cast<uint8_t*>(p);
}

void ByteArray::freeBlock(uint8_t* block, uint32_t capacity)
{
    if (!block)
        return;
    m_gc->removeExternalMemory(capacity);
    vxFree(block);
}

void ByteArray::grow(uint64_t request)
{
    if (request > kMaxCapacity)
        throwMemoryError();
    if (request <= m_capacity)
        return;
    // Doubling, at least the minimum, and never past what a 32-bit
    // capacity can describe.
    uint64_t capacity = std::max<uint64_t>(uint64_t(m_capacity) * 2, request);
    capacity = std::clamp<uint64_t>(capacity, kMinCapacity, kMaxCapacity);
    uint8_t* block = allocateBlock(capacity);
    if (!block)
        throwMemoryError();
    if (m_length)
        std::memcpy(block, m_data, m_length);
    // The old block is freed by the caller's Grower.
    m_data = block;
    m_capacity = uint32_t(capacity);
}

uint32_t ByteArray::available()
{
    return m_position < m_length ? m_length - m_position : 0;
}

void ByteArray::read(void* buffer, uint32_t count)
{
    checkEOF(count);
    if (count)
        std::memmove(buffer, m_data + m_position, count);
    m_position += count;
}

void ByteArray::write(const void* buffer, uint32_t count)
{
    uint64_t end = uint64_t(m_position) + count;
    if (end > 0xFFFFFFFFu)
        throwMemoryError();
    Grower grower(*this);
    grow(end);
    if (count)
        std::memmove(m_data + m_position, buffer, count);
    m_position = uint32_t(end);
    m_length = std::max(m_length, m_position);
}

void ByteArray::setLength(uint32_t length)
{
    Grower grower(*this);
    grow(length);
    m_length = length;
    m_position = std::min(m_position, length);
}

void ByteArray::ensureCapacity(uint32_t capacity)
{
    Grower grower(*this);
    grow(capacity);
}

uint8_t* ByteArray::getWritableBuffer()
{
    Grower grower(*this);
    grow(m_capacity);
    return m_data;
}

uint8_t* ByteArray::writableAt(uint32_t index)
{
    if (index >= m_length) {
        if (index == 0xFFFFFFFFu)
            throwMemoryError();
        setLength(index + 1);
    }
    return m_data + index;
}

void ByteArray::clear()
{
    freeBlock(m_data, m_capacity);
    m_data = nullptr;
    m_capacity = m_length = m_position = 0;
}

void ByteArray::compress(bool raw)
{
    if (m_length == 0)
        return;
    uint64_t bound = deflateWorstCase(m_length);
    if (bound > kMaxCapacity)
        throwMemoryError();
    z_stream zs;
    std::memset(&zs, 0, sizeof(zs));
    if (deflateInit2(&zs, kCompressionLevel, Z_DEFLATED, raw ? -kZlibWindowBits : kZlibWindowBits,
            kMemoryLevel, Z_DEFAULT_STRATEGY) != Z_OK)
        throwMemoryError();
    // The output goes to a block of its own; the content is replaced only
    // when deflate has finished, so no failure leaves it half-written.
    uint8_t* block = allocateBlock(std::max<uint64_t>(bound, kMinCapacity));
    if (!block) {
        deflateEnd(&zs);
        throwMemoryError();
    }
    uint32_t blockCapacity = uint32_t(std::max<uint64_t>(bound, kMinCapacity));
    zs.next_in = m_data;
    zs.avail_in = m_length;
    zs.next_out = block;
    zs.avail_out = blockCapacity;
    int status = deflate(&zs, Z_FINISH);
    uint32_t produced = blockCapacity - zs.avail_out;
    deflateEnd(&zs);
    if (status != Z_STREAM_END) {
        freeBlock(block, blockCapacity);
        throwMemoryError();
    }
    freeBlock(m_data, m_capacity);
    m_data = block;
    m_capacity = blockCapacity;
    m_length = m_position = produced;
}

void ByteArray::uncompress(bool raw)
{
    if (m_length == 0)
        return;
    z_stream zs;
    std::memset(&zs, 0, sizeof(zs));
    if (inflateInit2(&zs, raw ? -kZlibWindowBits : kZlibWindowBits) != Z_OK)
        toplevel()->throwIOError(2058);

    // The inflated bytes collect in a block of their own, doubling as the
    // buffer does; the content is untouched until the stream has ended, so
    // every failure (bad data, a truncated stream, running out of memory or
    // past the largest buffer) frees the stream and the partial output
    // before the error is raised.
    uint64_t outCapacity = std::max<uint64_t>(m_capacity, kMinCapacity);
    uint8_t* out = allocateBlock(outCapacity);
    uint32_t produced = 0;
    bool outOfMemory = !out;
    int status = Z_OK;
    zs.next_in = m_data;
    zs.avail_in = m_length;
    while (!outOfMemory && status == Z_OK) {
        if (produced + uint64_t(kInflateChunk) > outCapacity) {
            uint64_t wanted = std::min<uint64_t>(outCapacity * 2, kMaxCapacity);
            uint8_t* bigger = wanted >= produced + uint64_t(kInflateChunk) ? allocateBlock(wanted) : nullptr;
            if (!bigger) {
                outOfMemory = true;
                break;
            }
            std::memcpy(bigger, out, produced);
            freeBlock(out, uint32_t(outCapacity));
            out = bigger;
            outCapacity = wanted;
        }
        zs.next_out = out + produced;
        zs.avail_out = kInflateChunk;
        status = inflate(&zs, Z_NO_FLUSH);
        produced += kInflateChunk - zs.avail_out;
    }
    inflateEnd(&zs);
    if (outOfMemory || status != Z_STREAM_END) {
        freeBlock(out, uint32_t(outCapacity));
        if (outOfMemory)
            throwMemoryError();
        toplevel()->throwIOError(2058);
    }
    freeBlock(m_data, m_capacity);
    m_data = out;
    m_capacity = uint32_t(outCapacity);
    m_length = produced;
    m_position = 0;
}

} // namespace tervinx

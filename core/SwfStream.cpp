#include "core/SwfStream.h"

#include "vxgc/GC.h"
#include "vxgc/VXAlloc.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

uint8_t* AllocBytes(size_t n)
{
    return static_cast<uint8_t*>(vxAllocFlags(n ? n : 1, VXgc::kAllocCanFail));
}

void FreeBytes(void* p)
{
    if (p)
        vxFree(p);
}

// ---------------------------------------------------------------------------
// StreamBuffer

namespace {
// The bytes an owning record reports to its collector (none while growing).
size_t AccountedBytes(const StreamBuffer* b)
{
    return b->IsGrowing() ? 0 : static_cast<size_t>(std::max<int32_t>(b->length, 0));
}
}

StreamBuffer* StreamBuffer::Create(uint8_t* data, int32_t length, bool ownsData, VXgc::GC* owner)
{
    auto* b = static_cast<StreamBuffer*>(vxAllocFlags(sizeof(StreamBuffer), VXgc::kAllocCanFail));
    if (!b)
        return nullptr;
    b->data = data;
    b->length = length < 0 ? kGrowingLength : length;
    b->ownsData = ownsData ? 1 : 0;
    b->owner = owner;
    b->refCount = 1;
    if (b->ownsData && owner)
        owner->addExternalMemory(AccountedBytes(b));
    return b;
}

void StreamBuffer::AddRef(StreamBuffer* buffer)
{
    if (buffer)
        buffer->refCount++;
}

void StreamBuffer::Release(StreamBuffer* buffer)
{
    if (!buffer || --buffer->refCount > 0)
        return;
    if (buffer->ownsData) {
        FreeBytes(buffer->data);
        if (buffer->owner)
            buffer->owner->removeExternalMemory(AccountedBytes(buffer));
    }
    vxFree(buffer);
}

bool StreamBuffer::Rewrap(StreamBuffer** slot, uint8_t* data, int32_t length)
{
    if (length < 0)
        return false;
    StreamBuffer* old = *slot;
    StreamBuffer* b = Create(data, length, false, old ? old->owner : nullptr);
    if (!b)
        return false;
    *slot = b;
    Release(old);
    return true;
}

uint8_t* StreamBuffer::TakeData(StreamBuffer** slot)
{
    StreamBuffer* b = *slot;
    if (!b || b->refCount != 1 || !b->ownsData)
        return nullptr;
    uint8_t* data = b->data;
    if (b->owner)
        b->owner->removeExternalMemory(AccountedBytes(b));
    vxFree(b);
    *slot = nullptr;
    return data;
}

// ---------------------------------------------------------------------------
// SwfStream

SwfStream::SwfStream()
    : buffer(nullptr), pos(0), tagStart(0), tagEnd(0), tagCode(0), error(0), bitBuf(0), bitCount(0)
{
}

SwfStream::~SwfStream()
{
    Detach();
}

bool SwfStream::Attach(const uint8_t* data, int32_t start, int32_t length)
{
    VXgc::GC* owner = buffer ? buffer->owner : nullptr;
    // The record never writes through its pointer unless it owns the bytes.
    StreamBuffer* b = StreamBuffer::Create(const_cast<uint8_t*>(data), length, false, owner);
    Detach();
    buffer = b;
    pos = start;
    tagEnd = length < 0 ? kOpenTagEnd : length;
    InitBits();
    return b != nullptr;
}

void SwfStream::AttachShared(StreamBuffer* shared, int32_t start, int32_t end)
{
    if (shared != buffer) {
        StreamBuffer::AddRef(shared);
        StreamBuffer::Release(buffer);
        buffer = shared;
    }
    pos = start;
    tagEnd = end < 0 ? kOpenTagEnd : end;
    if (buffer && !buffer->IsGrowing())
        tagEnd = std::min(tagEnd, buffer->length);
    InitBits();
}

void SwfStream::Detach()
{
    StreamBuffer::Release(buffer);
    buffer = nullptr;
}

int32_t SwfStream::ReadLimit() const
{
    const int32_t length = buffer ? buffer->length : 0;
    return std::min(length, tagEnd);
}

int32_t SwfStream::Available() const
{
    const int32_t limit = ReadLimit();
    if (pos < 0 || pos > limit)
        return 0;
    return limit - pos;
}

int SwfStream::ReadTagHeader(int32_t limit, int32_t* lengthOut)
{
    const int32_t length = buffer ? buffer->length : 0;
    if (pos < 0 || pos > length) {
        error = 1;
        return kTagBad;
    }
    // Bytes past the buffer are never available, whatever the caller says.
    limit = std::min(limit, length);
    tagStart = pos;
    if (limit - pos <= 1)
        return kTagNeedsData;
    const uint8_t* p = buffer->data + pos;
    const uint16_t codeAndLength = static_cast<uint16_t>(p[0] | p[1] << 8);
    int32_t at = pos + 2;
    uint32_t bodyLength = codeAndLength & 0x3F;
    if (bodyLength == 0x3F) {
        if (limit - at <= 3)
            return kTagNeedsData;
        const uint8_t* q = buffer->data + at;
        bodyLength = q[0] | q[1] << 8 | q[2] << 16 | static_cast<uint32_t>(q[3]) << 24;
        at += 4;
        if (bodyLength & 0x80000000u) {
            pos = at;
            return kTagBad;
        }
    }
    // Compared with what is left instead of computing at + length, which
    // could pass the int range.
    if (bodyLength > static_cast<uint32_t>(limit - at))
        return kTagNeedsData;
    pos = at;
    tagEnd = at + static_cast<int32_t>(bodyLength);
    tagCode = static_cast<uint16_t>(codeAndLength >> 6);
    if (lengthOut)
        *lengthOut = static_cast<int32_t>(bodyLength);
    InitBits();
    return tagCode;
}

uint8_t SwfStream::ReadU8()
{
    if (Available() < 1) {
        error = 1;
        return 0;
    }
    return buffer->data[pos++];
}

uint16_t SwfStream::ReadU16()
{
    if (Available() < 2) {
        error = 1;
        return 0;
    }
    const uint8_t* p = buffer->data + pos;
    pos += 2;
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t SwfStream::ReadU32()
{
    if (Available() < 4) {
        error = 1;
        return 0;
    }
    const uint8_t* p = buffer->data + pos;
    pos += 4;
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint32_t SwfStream::ReadEncodedU32()
{
    uint32_t value = 0;
    for (int i = 0; i < 5; i++) {
        const uint8_t b = ReadU8();
        if (error)
            return 0;
        value |= static_cast<uint32_t>(i < 4 ? b & 0x7F : b) << (7 * i);
        if (!(b & 0x80))
            break;
    }
    return value;
}

bool SwfStream::Skip(int32_t n)
{
    if (n < 0 || Available() < n) {
        error = 1;
        return false;
    }
    pos += n;
    return true;
}

int32_t SwfStream::ReadBytes(void* dst, int32_t n)
{
    if (n <= 0)
        return 0;
    if (pos < 0 || !buffer) {
        error = 1;
        return 0;
    }
    const int32_t count = std::min(n, Available());
    if (count > 0)
        memcpy(dst, buffer->data + pos, static_cast<size_t>(count));
    pos += count;
    return count;
}

const uint8_t* SwfStream::RemainingTagData(int32_t* countOut)
{
    const int32_t limit = ReadLimit();
    if (!buffer || pos < 0 || pos > limit) {
        error = 1;
        *countOut = 0;
        return nullptr;
    }
    *countOut = limit - pos;
    return buffer->data + pos;
}

// ---------------------------------------------------------------------------
// Strings

bool SwfStream::SkipString()
{
    return GetStringInPlace() != nullptr;
}

const char* SwfStream::GetStringInPlace()
{
    const int32_t available = Available();
    if (available <= 0) {
        error = 1;
        return nullptr;
    }
    const uint8_t* start = buffer->data + pos;
    const void* nul = memchr(start, 0, static_cast<size_t>(available));
    if (!nul) {
        error = 1;
        return nullptr;
    }
    pos += static_cast<int32_t>(static_cast<const uint8_t*>(nul) - start) + 1;
    return reinterpret_cast<const char*>(start);
}

char* SwfStream::GetStringCopy()
{
    const char* s = GetStringInPlace();
    if (!s)
        return nullptr;
    const size_t n = strlen(s) + 1;
    char* copy = reinterpret_cast<char*>(AllocBytes(n));
    if (!copy) {
        error = 1;
        return nullptr;
    }
    memcpy(copy, s, n);
    return copy;
}

uint32_t SwfStream::ReadRGB(bool hasAlpha)
{
    const uint32_t r = ReadU8();
    const uint32_t g = ReadU8();
    const uint32_t b = ReadU8();
    const uint32_t a = hasAlpha ? ReadU8() : 255;
    return a << 24 | r << 16 | g << 8 | b;
}

// ---------------------------------------------------------------------------
// Bits

void SwfStream::Refill()
{
    // Four bytes big-endian; those past the readable end load as 0. pos moves
    // by 4 so that UngetBitBytes can give back what was not used; a record
    // that ended past the end then shows as pos > limit, which the record
    // readers turn into `error`. A negative pos is never moved.
    const int32_t limit = ReadLimit();
    uint32_t word = 0;
    if (pos < 0 || pos > limit)
        error = 1;
    for (int i = 0; i < 4; i++) {
        word <<= 8;
        if (pos >= 0 && pos < limit - i)
            word |= buffer->data[pos + i];
    }
    if (pos >= 0 && pos <= INT32_MAX - 4)
        pos += 4;
    bitBuf = word;
    bitCount = 32;
}

uint32_t SwfStream::GetBits(int n)
{
    if (n <= 0)
        return 0;
    if (n > 32)
        n = 32;
    uint32_t value = 0;
    int need = n;
    if (bitCount < need) {
        // The held bits form the high part of the result.
        value = bitCount ? bitBuf >> (32 - bitCount) : 0;
        need -= bitCount;
        Refill();
    }
    const uint32_t low = bitBuf >> (32 - need);
    bitBuf = need == 32 ? 0 : bitBuf << need;
    bitCount -= need;
    // A 32-bit shift of the held part happens only when nothing was held.
    return need == 32 ? low : value << need | low;
}

int32_t SwfStream::GetSBits(int n)
{
    if (n <= 0)
        return 0;
    const uint32_t v = GetBits(n);
    if (n >= 32)
        return static_cast<int32_t>(v);
    const uint32_t sign = 1u << (n - 1);
    return static_cast<int32_t>((v ^ sign) - sign);
}

void SwfStream::UngetBitBytes()
{
    while (bitCount >= 8) {
        pos -= 1;
        bitCount -= 8;
    }
}

bool SwfStream::EndBitRecord()
{
    UngetBitBytes();
    if (pos < 0 || pos > ReadLimit())
        error = 1;
    return !error;
}

// ---------------------------------------------------------------------------
// Bit-field records

bool SwfStream::ReadRect(SRECT* rect)
{
    InitBits();
    const int n = static_cast<int>(GetBits(5));
    rect->xmin = GetSBits(n);
    rect->xmax = GetSBits(n);
    rect->ymin = GetSBits(n);
    rect->ymax = GetSBits(n);
    return EndBitRecord();
}

bool SwfStream::ReadMatrix(MATRIX* m)
{
    if (Available() <= 0) {
        error = 1;
        return false;
    }
    InitBits();
    m->a = m->d = 0x10000;
    m->b = m->c = 0;
    if (GetBit()) {
        const int n = static_cast<int>(GetBits(5));
        m->a = GetSBits(n);
        m->d = GetSBits(n);
    }
    if (GetBit()) {
        const int n = static_cast<int>(GetBits(5));
        m->b = GetSBits(n);
        m->c = GetSBits(n);
    }
    const int n = static_cast<int>(GetBits(5));
    m->tx = GetSBits(n);
    m->ty = GetSBits(n);
    m->isFloat = 0;
    return EndBitRecord();
}

bool SwfStream::ReadColorTransform(CXFORM* cx, bool withAlpha)
{
    if (Available() <= 0) {
        error = 1;
        return false;
    }
    InitBits();
    const bool hasAdd = GetBit();
    const bool hasMult = GetBit();
    cx->flags = (hasAdd ? kCxformHasAdd : 0) | (hasMult ? kCxformHasMult : 0);
    const int n = static_cast<int>(GetBits(4));
    cx->aMult = 256;
    cx->aAdd = 0;
    cx->rMult = cx->gMult = cx->bMult = 256;
    cx->rAdd = cx->gAdd = cx->bAdd = 0;
    if (hasMult) {
        cx->rMult = static_cast<int16_t>(GetSBits(n));
        cx->gMult = static_cast<int16_t>(GetSBits(n));
        cx->bMult = static_cast<int16_t>(GetSBits(n));
        if (withAlpha)
            cx->aMult = static_cast<int16_t>(GetSBits(n));
    }
    if (hasAdd) {
        cx->rAdd = static_cast<int16_t>(GetSBits(n));
        cx->gAdd = static_cast<int16_t>(GetSBits(n));
        cx->bAdd = static_cast<int16_t>(GetSBits(n));
        if (withAlpha)
            cx->aAdd = static_cast<int16_t>(GetSBits(n));
    }
    return EndBitRecord();
}

#include "tervinx/runtime/StUTF8String.h"

#include "tervinx/base/CharBuffer.h"
#include "tervinx/runtime/String.h"
#include "tervinx/base/UTF8Codec.h"
#include "vxgc/GC.h"
#include "vxgc/GCHeap.h"

#include <cstring>

namespace tervinx {

using VXgc::GC;

namespace {

char s_emptyText[1] = {0};
uint16_t s_emptyUnits[1] = {0};

// The replacement character the codec writes for every other lone
// surrogate.
constexpr uint8_t kReplacement[3] = {0xEF, 0xBF, 0xBD};

inline bool isHighSurrogate(uint16_t u) { return u >= 0xD800 && u <= 0xDBFF; }

} // namespace

StUTF8String::StUTF8String(String* s)
    : m_buffer(s_emptyText)
    , m_length(0)
{
    if (!s || s->length() == 0)
        return;
    GC* gc = GC::GetGC(s);
    const int32_t n = s->length();
    if (s->is8Bit()) {
        const uint8_t* in = s->chars8();
        int64_t count = n;
        if (!s->hasAsciiHint()) {
            for (int32_t i = 0; i < n; i++)
                count += in[i] >= 0x80;
            if (count >= INT32_MAX)
                VXgc::GCHeap::abortTooLarge();
            if (count == n)
                s->setAsciiHint();
        }
        char* out = static_cast<char*>(allocCharBuffer(gc, size_t(count) + 1, 0));
        if (count == n) {
            std::memcpy(out, in, size_t(n));
        } else {
            char* p = out;
            for (int32_t i = 0; i < n; i++) {
                const uint8_t u = in[i];
                if (u < 0x80) {
                    *p++ = char(u);
                } else {
                    *p++ = char(0xC0 | (u >> 6));
                    *p++ = char(0x80 | (u & 0x3F));
                }
            }
        }
        out[count] = 0;
        m_buffer = out;
        m_length = int32_t(count);
        return;
    }
    // The codec refuses a high surrogate as the very last unit; that unit
    // becomes the replacement character here, like every other lone
    // surrogate, instead of losing the whole text.
    const uint16_t* units = s->chars16();
    const bool loneHighAtEnd = isHighSurrogate(units[n - 1]);
    const int32_t body = loneHighAtEnd ? n - 1 : n;
    int32_t count = Utf8Codec::fromUtf16(units, body, nullptr, 0);
    if (count < 0)
        count = 0;
    const int32_t tail = loneHighAtEnd ? 3 : 0;
    if (count > INT32_MAX - 1 - tail)
        VXgc::GCHeap::abortTooLarge();
    char* out = static_cast<char*>(allocCharBuffer(gc, size_t(count) + size_t(tail) + 1, 0));
    int32_t written = count ? Utf8Codec::fromUtf16(units, body, reinterpret_cast<uint8_t*>(out), count) : 0;
    if (written < 0)
        written = 0;
    if (tail) {
        std::memcpy(out + written, kReplacement, 3);
        written += 3;
    }
    out[written] = 0;
    m_buffer = out;
    m_length = written;
}

StUTF8String::~StUTF8String()
{
    if (m_buffer != s_emptyText)
        GC::freeObject(m_buffer);
    m_buffer = nullptr;
}

StUTF16String::StUTF16String(String* s)
    : m_buffer(s_emptyUnits)
    , m_length(0)
{
    if (!s || s->length() == 0)
        return;
    const int32_t n = s->length();
    if (n > INT32_MAX / 2 - 1)
        VXgc::GCHeap::abortTooLarge();
    uint16_t* out = static_cast<uint16_t*>(allocCharBuffer(GC::GetGC(s), (size_t(n) + 1) * sizeof(uint16_t), 0));
    for (int32_t i = 0; i < n; i++)
        out[i] = s->charAt(i);
    out[n] = 0;
    m_buffer = out;
    m_length = n;
}

StUTF16String::~StUTF16String()
{
    if (m_buffer != s_emptyUnits)
        GC::freeObject(m_buffer);
    m_buffer = nullptr;
}

StIndexableUTF8String::StIndexableUTF8String(String* s)
    : StUTF8String(s)
    , m_cachedIndex(0)
    , m_cachedOffset(0)
    , m_allAscii(!s || m_length == s->length())
{
}

int32_t StIndexableUTF8String::toUtf8Index(int32_t characterIndex)
{
    if (characterIndex <= 0 || characterIndex >= m_length || m_allAscii)
        return characterIndex;
    if (characterIndex < m_cachedIndex)
        m_cachedIndex = m_cachedOffset = 0;
    int32_t index = m_cachedIndex, offset = m_cachedOffset;
    while (index < characterIndex && offset < m_length) {
        offset += Utf8Codec::sequenceLength(uint8_t(m_buffer[offset]));
        index++;
    }
    if (offset > m_length)
        offset = m_length;
    m_cachedIndex = characterIndex;
    m_cachedOffset = offset;
    return offset;
}

int32_t StIndexableUTF8String::toIndex(int32_t byteOffset)
{
    if (byteOffset <= 0 || m_allAscii)
        return byteOffset;
    if (byteOffset < m_cachedOffset)
        m_cachedIndex = m_cachedOffset = 0;
    int32_t index = m_cachedIndex, offset = m_cachedOffset;
    while (offset < byteOffset && offset < m_length) {
        offset += Utf8Codec::sequenceLength(uint8_t(m_buffer[offset]));
        index++;
    }
    // The pair actually reached (a sequence boundary), so that the next
    // walk never starts inside a sequence.
    m_cachedOffset = offset;
    m_cachedIndex = index;
    return index;
}

} // namespace tervinx

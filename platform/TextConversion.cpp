#include "platform/TextConversion.h"

#include "platform/PlatformCodePage.h"
#include "platform/StringHelpers.h"
#include "vxgc/VXAlloc.h"

#include <bit>
#include <cstring>

namespace {

constexpr uint32_t kReplacement = 0xFFFD;

char* EmptyText()
{
    return StrDupN("", 0);
}

uint16_t ReadUnit(const unsigned char* p, size_t index, bool swap)
{
    uint16_t u = UnalignedUnitAt(p, index);
    return swap ? static_cast<uint16_t>((u >> 8) | (u << 8)) : u;
}

char* EncodeUnits(const unsigned char* bytes, size_t count, bool swap)
{
    if (!bytes || count == 0)
        return EmptyText();
    // At most 3 bytes per unit (a pair of units gives 4).
    if (count > (SIZE_MAX - 1) / 3)
        return nullptr;
    char* out = static_cast<char*>(vxAllocArray(count * 3 + 1, 1, 0, true));
    if (!out)
        return nullptr;
    size_t o = 0;
    for (size_t i = 0; i < count; ++i) {
        uint32_t u = ReadUnit(bytes, i, swap);
        if (u >= 0xD800 && u <= 0xDBFF) {
            uint32_t next = i + 1 < count ? ReadUnit(bytes, i + 1, swap) : 0;
            if (next >= 0xDC00 && next <= 0xDFFF) {
                u = 0x10000 + ((u - 0xD800) << 10) + (next - 0xDC00);
                ++i;
            } else {
                u = kReplacement;
            }
        }
        // A lone low surrogate keeps its own 3-byte form.
        o += EncodeUTF8(u, out + o);
    }
    out[o] = '\0';
    return out;
}

// Decodes one sequence at s[i] of the n-byte text. Returns the code point, or
// kReplacement for a maximal ill-formed subpart; *next gets the position after
// what was consumed (always beyond i).
uint32_t DecodeOne(const unsigned char* s, size_t n, size_t i, size_t* next, bool* valid)
{
    unsigned b0 = s[i];
    *valid = true;
    if (b0 < 0x80) {
        *next = i + 1;
        return b0;
    }
    int need;
    uint32_t cp;
    unsigned lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        cp = b0 & 0x0F;
        if (b0 == 0xE0)
            lo = 0xA0; // overlong below U+0800
        if (b0 == 0xED)
            hi = 0x9F; // surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        cp = b0 & 0x07;
        if (b0 == 0xF0)
            lo = 0x90; // overlong below U+10000
        if (b0 == 0xF4)
            hi = 0x8F; // above U+10FFFF
    } else {
        *valid = false;
        *next = i + 1;
        return kReplacement;
    }
    size_t j = i + 1;
    for (int k = 0; k < need; ++k) {
        if (j >= n || s[j] < lo || s[j] > hi) {
            *valid = false;
            *next = j;
            return kReplacement;
        }
        cp = (cp << 6) | (s[j] & 0x3F);
        ++j;
        lo = 0x80;
        hi = 0xBF;
    }
    *next = j;
    return cp;
}

} // namespace

uint32_t DecodeUTF8Sequence(const unsigned char* s, size_t n, size_t i, size_t* next, bool* valid)
{
    return DecodeOne(s, n, i, next, valid);
}

int UTF8SequenceLength(uint8_t leadByte)
{
    if (leadByte < 0xC0)
        return 1;
    if (leadByte < 0xE0)
        return 2;
    if (leadByte < 0xF0)
        return 3;
    if (leadByte < 0xF8)
        return 4;
    if (leadByte < 0xFC)
        return 5;
    return 6;
}

bool IsValidUTF8(const char* text)
{
    if (!text)
        return true;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    size_t n = std::strlen(text);
    for (size_t i = 0; i < n;) {
        bool valid;
        DecodeOne(s, n, i, &i, &valid);
        if (!valid)
            return false;
    }
    return true;
}

size_t WideStrLen(const uint16_t* units)
{
    if (!units)
        return 0;
    size_t n = 0;
    while (units[n])
        ++n;
    return n;
}

char* UTF16ToUTF8String(const uint16_t* units, bool swap)
{
    return EncodeUnits(reinterpret_cast<const unsigned char*>(units), WideStrLen(units), swap);
}

char* UTF16ToUTF8StringN(const uint16_t* units, size_t count, bool swap)
{
    return EncodeUnits(reinterpret_cast<const unsigned char*>(units), count, swap);
}

uint16_t* UTF8ToUTF16String(const char* utf8, size_t* outCount)
{
    size_t n = utf8 ? std::strlen(utf8) : 0;
    // Every byte gives at most one unit (a 4-byte sequence gives two).
    if (n > SIZE_MAX / 2 - 1) {
        if (outCount)
            *outCount = 0;
        return nullptr;
    }
    uint16_t* out = static_cast<uint16_t*>(vxAllocArray(n + 1, sizeof(uint16_t), 0, true));
    if (!out) {
        if (outCount)
            *outCount = 0;
        return nullptr;
    }
    const unsigned char* s = reinterpret_cast<const unsigned char*>(utf8);
    size_t o = 0;
    for (size_t i = 0; i < n;) {
        bool valid;
        uint32_t cp = DecodeOne(s, n, i, &i, &valid);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out[o++] = static_cast<uint16_t>(0xD800 + (cp >> 10));
            out[o++] = static_cast<uint16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out[o++] = static_cast<uint16_t>(cp);
        }
    }
    out[o] = 0;
    if (outCount)
        *outCount = o;
    return out;
}

char* ConvertToUTF8(const char* text, int encoding, int /*flag*/, int /*reserved*/)
{
    if (!text)
        return EmptyText();
    switch (encoding) {
    case 0:
        return StrDup(text);
    case 1:
    case 2: {
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
        bool bigEndian = encoding == 1;
        bool swap = bigEndian != (std::endian::native == std::endian::big);
        return EncodeUnits(bytes, UnalignedUnitCount(bytes), swap);
    }
    case 3:
    case 4:
    case 5:
    case 6:
        if (!*text)
            return EmptyText();
        return PlatformConvertCodepageToUTF8(text, encoding);
    default:
        return EmptyText();
    }
}

char* PlatformConvertToUTF8(const char* text, int /*flag*/)
{
    if (!text || !*text)
        return EmptyText();
    if (IsValidUTF8(text))
        return StrDup(text);
    return PlatformConvertCodepageToUTF8(text, 6);
}

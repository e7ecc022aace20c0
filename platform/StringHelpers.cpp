#include "platform/StringHelpers.h"

#include "vxgc/VXAlloc.h"

#include <cstring>
#include <array>

namespace {

constexpr std::array<uint8_t, 256> MakeCaseTable(int from, int to)
{
    std::array<uint8_t, 256> t{};
    for (int c = from; c <= to; ++c)
        t[c] = 32;
    return t;
}

char* AllocChars(size_t count)
{
    return static_cast<char*>(vxAllocArray(count, 1, 0, true));
}

template <typename Unit>
const Unit* StripPrefixImpl(const Unit* text, const char* prefix, bool noCase)
{
    if (!text || !prefix)
        return nullptr;
    for (; *prefix; ++prefix, ++text) {
        uint32_t t = *text;
        uint32_t p = static_cast<unsigned char>(*prefix);
        if (noCase) {
            if (t < 256)
                t = AsciiToLower(static_cast<unsigned char>(t));
            p = AsciiToLower(static_cast<unsigned char>(p));
        }
        if (t != p)
            return nullptr; // also stops at the text's terminator
    }
    return text;
}

template <typename Unit>
int ParseDecimalImpl(const Unit* text)
{
    if (!text)
        return 0;
    bool negative = false;
    if (*text == '-') {
        negative = true;
        ++text;
    }
    uint32_t value = 0; // wraps like the 32-bit original, without signed overflow
    for (; *text >= '0' && *text <= '9'; ++text)
        value = value * 10 + static_cast<uint32_t>(*text - '0');
    if (negative)
        value = 0u - value;
    return static_cast<int>(value);
}

} // namespace

constexpr std::array<uint8_t, 256> g_lowerCaseTable = MakeCaseTable('A', 'Z');
constexpr std::array<uint8_t, 256> g_upperCaseTable = MakeCaseTable('a', 'z');

char HexDigitChar(int value)
{
    return "0123456789ABCDEF"[value & 0xF];
}

int HexCharValue(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool IsHexDigit(int c)
{
    return HexCharValue(c) >= 0;
}

int DecodeHexPair(char hi, char lo, uint8_t* out)
{
    int h = HexCharValue(static_cast<unsigned char>(hi));
    if (h < 0)
        return 0;
    int l = HexCharValue(static_cast<unsigned char>(lo));
    if (l < 0)
        return 1;
    *out = static_cast<uint8_t>(h * 16 + l);
    return 2;
}

const char* StripPrefixNoCase(const char* text, const char* prefix)
{
    return StripPrefixImpl(text, prefix, true);
}

const char* StripPrefix(const char* text, const char* prefix)
{
    return StripPrefixImpl(text, prefix, false);
}

const uint16_t* StripPrefixNoCase16(const uint16_t* text, const char* prefix)
{
    return StripPrefixImpl(text, prefix, true);
}

const uint16_t* StripPrefix16(const uint16_t* text, const char* prefix)
{
    return StripPrefixImpl(text, prefix, false);
}

bool StrEqualNoCase(const char* a, const char* b)
{
    if (!a || !b)
        return false;
    return StrCompareNoCase(a, b) == 0;
}

int StrCompareNoCase(const char* a, const char* b)
{
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
    for (;; ++x, ++y) {
        int cx = AsciiToLower(*x);
        int cy = AsciiToLower(*y);
        if (cx != cy || cx == 0)
            return cx - cy;
    }
}

int StrNCompareNoCase(const char* a, const char* b, size_t n)
{
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
    for (; n > 0; --n, ++x, ++y) {
        int cx = AsciiToLower(*x);
        int cy = AsciiToLower(*y);
        if (cx != cy || cx == 0)
            return cx - cy;
    }
    return 0;
}

bool StrEqualMaybeNoCase(const char* a, const char* b, bool caseSensitive)
{
    if (!a || !b)
        return false;
    return caseSensitive ? std::strcmp(a, b) == 0 : StrCompareNoCase(a, b) == 0;
}

int ParseDecimalInt(const char* text)
{
    return ParseDecimalImpl(reinterpret_cast<const unsigned char*>(text));
}

int ParseDecimalInt16(const uint16_t* text)
{
    return ParseDecimalImpl(text);
}

const char* StrFindChar(const char* text, char c)
{
    if (!text)
        return nullptr;
    for (; *text; ++text) {
        if (*text == c)
            return text;
    }
    return nullptr;
}

int StrIndexOfChar(const char* text, char c)
{
    const char* p = StrFindChar(text, c);
    return p ? static_cast<int>(p - text) : -1;
}

const char* StrFindLastChar(const char* text, char c)
{
    if (!text)
        return nullptr;
    const char* found = nullptr;
    for (; *text; ++text) {
        if (*text == c)
            found = text;
    }
    return found;
}

const char* StrFindString(const char* text, const char* pattern)
{
    if (!pattern || !*pattern)
        return text;
    if (!text)
        return nullptr;
    return std::strstr(text, pattern);
}

int StrIndexOf(const char* text, const char* pattern)
{
    if (!pattern || !*pattern)
        return 0;
    if (!text)
        return -1;
    const char* p = std::strstr(text, pattern);
    return p ? static_cast<int>(p - text) : -1;
}

char* StrAlloc(size_t n)
{
    if (n == SIZE_MAX)
        return nullptr;
    char* p = AllocChars(n + 1);
    if (p)
        p[0] = '\0';
    return p;
}

char* StrDup(const char* text)
{
    if (!text)
        return nullptr;
    return StrDupN(text, std::strlen(text));
}

char* StrDupN(const char* text, size_t n)
{
    if (!text || n == SIZE_MAX)
        return nullptr;
    char* p = AllocChars(n + 1);
    if (!p)
        return nullptr;
    std::memcpy(p, text, n);
    p[n] = '\0';
    return p;
}

char* StrConcat(const char* a, const char* b)
{
    if (!a || !b)
        return nullptr;
    size_t la = std::strlen(a);
    size_t lb = std::strlen(b);
    if (lb >= SIZE_MAX - la) // room for the NUL, without wrapping
        return nullptr;
    char* p = AllocChars(la + lb + 1);
    if (!p)
        return nullptr;
    std::memcpy(p, a, la);
    std::memcpy(p + la, b, lb + 1);
    return p;
}

int EncodeUTF8(uint32_t cp, char* out)
{
    unsigned char* o = reinterpret_cast<unsigned char*>(out);
    if (cp < 0x80) {
        o[0] = static_cast<unsigned char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        o[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
        o[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        o[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
        o[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
        o[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        return 3;
    }
    o[0] = static_cast<unsigned char>(0xF0 | (cp >> 18));
    o[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
    o[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
    o[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    return 4;
}

uint16_t UnalignedUnitAt(const void* units, size_t index)
{
    uint16_t u;
    std::memcpy(&u, static_cast<const unsigned char*>(units) + index * 2, 2);
    return u;
}

size_t UnalignedUnitCount(const void* units)
{
    size_t n = 0;
    while (UnalignedUnitAt(units, n) != 0)
        ++n;
    return n;
}

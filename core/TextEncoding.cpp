#include "core/TextEncoding.h"

#include "platform/HashTable.h"
#include "platform/StringHelpers.h"
#include "tervinx/StringCaseMap.h"
#include "vxgc/VXAlloc.h"

#include <cstring>
#include <new>

namespace {

constexpr uint16_t kReplacementUnit = 0xFFFD;

bool IsHighSurrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// One decoded sequence: its code point, where the next one starts, and
// whether it was cut by the end of the text.
struct Decoded {
    uint32_t value;
    size_t next;
    bool cut;
};

Decoded DecodeAt(const uint8_t* s, size_t n, size_t i)
{
    const uint8_t lead = s[i];
    if (lead < 0xC0)
        return {lead, i + 1, false}; // ASCII, or a stray continuation byte as itself
    const size_t length = size_t(UTF8SequenceLength(lead));
    if (i + length > n) {
        // Cut only when every byte that is there continues the sequence;
        // otherwise it is ill-formed before the end.
        bool continues = true;
        for (size_t j = i + 1; j < n; ++j)
            continues = continues && (s[j] & 0xC0) == 0x80;
        if (continues)
            return {kReplacementUnit, n, true};
    }
    Decoded d;
    bool valid;
    d.value = DecodeUTF8Sequence(s, n, i, &d.next, &valid);
    d.cut = false;
    return d;
}

int UnitCount(uint32_t value) { return value >= 0x10000 ? 2 : 1; }

// Writes one or two units of a code point (already free of surrogates and
// of values above U+10FFFF).
void PutUnits(uint32_t value, uint16_t* out)
{
    if (value >= 0x10000) {
        out[0] = uint16_t(0xD800 + ((value - 0x10000) >> 10));
        out[1] = uint16_t(0xDC00 + ((value - 0x10000) & 0x3FF));
    } else {
        out[0] = uint16_t(value);
    }
}

// The code point one or two units stand for, and how many units it takes.
uint32_t CodePointOfUnits(uint16_t unit, uint16_t next, int* units)
{
    *units = 1;
    if (IsHighSurrogate(unit)) {
        if (IsLowSurrogate(next)) {
            *units = 2;
            return 0x10000 + ((uint32_t(unit) - 0xD800) << 10) + (uint32_t(next) - 0xDC00);
        }
        return kReplacementUnit;
    }
    return unit; // a lone low surrogate keeps its own 3-byte form
}

int UTF8Length(uint32_t value) { return value < 0x80 ? 1 : value < 0x800 ? 2 : value < 0x10000 ? 3 : 4; }

uint16_t* AllocUnits(size_t count)
{
    if (count > SIZE_MAX / 2)
        return nullptr;
    return static_cast<uint16_t*>(vxAllocFlags(count * 2, VXgc::kAllocCanFail));
}

} // namespace

bool IsUTF8CharStart(uint8_t byte) { return byte < 0x80 || byte >= 0xC0; }

const char* UTF8BackUp(const char* pos, int n, const char* start)
{
    const char* p = pos;
    for (int k = 0; k < n; ++k) {
        do {
            if (p <= start)
                return nullptr;
            --p;
        } while (!IsUTF8CharStart(uint8_t(*p)));
    }
    return p;
}

int EncodeUTF8Unit(uint16_t unit, uint16_t next, char* dest, const char* destEnd)
{
    int units;
    const uint32_t value = CodePointOfUnits(unit, next, &units);
    const int length = UTF8Length(value);
    if (destEnd - dest < length)
        return 0;
    return EncodeUTF8(value, dest);
}

int DecodeUTF8Char(const char* text, const char* end, uint16_t* first, uint16_t* second)
{
    *second = 0;
    if (text >= end) {
        *first = 0;
        return 0;
    }
    const Decoded d = DecodeAt(reinterpret_cast<const uint8_t*>(text), size_t(end - text), 0);
    if (d.cut) {
        *first = *text == 0 ? 0 : kReplacementUnit;
        return 0;
    }
    uint16_t units[2] = {0, 0};
    PutUnits(d.value, units);
    *first = units[0];
    *second = units[1];
    return int(d.next);
}

bool IsAscii(const char* text)
{
    if (text == nullptr)
        return true;
    for (; *text; ++text) {
        if (uint8_t(*text) & 0x80)
            return false;
    }
    return true;
}

bool IsUTF16CodePage(int codePage) { return codePage == 1200 || codePage == 1201; }

int DetectTextEncoding(const uint8_t* bytes, size_t length)
{
    if (bytes == nullptr || length < 2)
        return kEncodingDefault;
    if (bytes[0] == 0xFE && bytes[1] == 0xFF)
        return kEncodingUTF16BE;
    if (bytes[0] == 0xFF && bytes[1] == 0xFE)
        return kEncodingUTF16LE;
    if (length >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        return kEncodingUTF8;
    return kEncodingDefault;
}

size_t UTF16ToUTF8(const uint16_t* units, size_t count, char* dest, size_t destSize)
{
    if (units == nullptr || count == 0)
        return 0;
    size_t out = 0;
    if (dest == nullptr) {
        for (size_t i = 0; i < count; ++i)
            out += size_t(UTF8Length(units[i] < 0x800 ? units[i] : 0xFFFF));
        return out;
    }
    for (size_t i = 0; i < count; ++i) {
        const uint16_t u = units[i];
        // Fast paths for units that are not surrogates.
        if (u < 0x80 && out < destSize) {
            dest[out++] = char(u);
            continue;
        }
        if (u >= 0x80 && u < 0x800 && destSize - out >= 2) {
            dest[out++] = char(0xC0 | (u >> 6));
            dest[out++] = char(0x80 | (u & 0x3F));
            continue;
        }
        if (u >= 0x800 && (u < 0xD800 || u > 0xDFFF) && destSize - out >= 3) {
            dest[out++] = char(0xE0 | (u >> 12));
            dest[out++] = char(0x80 | ((u >> 6) & 0x3F));
            dest[out++] = char(0x80 | (u & 0x3F));
            continue;
        }
        const uint16_t next = i + 1 < count ? units[i + 1] : 0;
        const int written = EncodeUTF8Unit(u, next, dest + out, dest + destSize);
        if (written == 0) {
            if (destSize > 0)
                dest[0] = 0;
            return 0;
        }
        if (written == 4)
            ++i;
        out += size_t(written);
    }
    return out;
}

size_t UTF8ToUTF16(const char* bytes, size_t count, uint16_t* dest, size_t capacity)
{
    if (bytes == nullptr || count == 0)
        return 0;
    const uint8_t* s = reinterpret_cast<const uint8_t*>(bytes);
    size_t pos = 0;
    for (size_t i = 0; i < count;) {
        // Fast paths for ASCII and for the sequences whose every
        // continuation byte is allowed (no overlong, surrogate or
        // out-of-range forms possible).
        const uint8_t lead = s[i];
        uint32_t value;
        size_t next;
        if (lead < 0x80) {
            value = lead;
            next = i + 1;
        } else if (lead >= 0xC2 && lead <= 0xDF && i + 1 < count && (s[i + 1] & 0xC0) == 0x80) {
            value = (uint32_t(lead & 0x1F) << 6) | (s[i + 1] & 0x3Fu);
            next = i + 2;
        } else if (lead >= 0xE1 && lead <= 0xEF && lead != 0xED && i + 2 < count && (s[i + 1] & 0xC0) == 0x80 &&
                   (s[i + 2] & 0xC0) == 0x80) {
            value = (uint32_t(lead & 0x0F) << 12) | (uint32_t(s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3Fu);
            next = i + 3;
        } else {
            const Decoded d = DecodeAt(s, count, i);
            if (d.cut) {
                if (dest == nullptr)
                    return 0;
                // The 0 unit must itself fit, wherever the text was cut.
                if (capacity >= 2 && pos < capacity) {
                    dest[pos] = 0;
                    return pos + 1;
                }
                if (capacity > 0)
                    dest[0] = 0;
                return 0;
            }
            value = d.value;
            next = d.next;
        }
        const size_t n = size_t(UnitCount(value));
        if (dest != nullptr) {
            if (capacity - pos < n) {
                if (capacity > 0)
                    dest[0] = 0;
                return 0;
            }
            PutUnits(value, dest + pos);
        }
        pos += n;
        i = next;
    }
    return pos;
}

uint16_t* CreateUTF16FromUTF8(const char* text)
{
    const size_t n = text ? std::strlen(text) : 0;
    uint16_t* out = AllocUnits(n + 1);
    if (out == nullptr)
        return nullptr;
    // The ASCII prefix (and stray continuation bytes) are taken as they are.
    size_t prefix = 0;
    while (prefix < n && uint8_t(text[prefix]) < 0xC0) {
        out[prefix] = uint8_t(text[prefix]);
        ++prefix;
    }
    size_t total = prefix;
    if (prefix < n)
        total += UTF8ToUTF16(text + prefix, n - prefix, out + prefix, n - prefix);
    if (n - total > 128) {
        if (uint16_t* smaller = AllocUnits(total + 1)) {
            std::memcpy(smaller, out, total * 2);
            vxFree(out);
            out = smaller;
        }
    }
    out[total] = 0;
    if (n > 0 && total == 0) {
        vxFree(out);
        return nullptr;
    }
    return out;
}

char* CreateUTF8FromUTF16(const uint16_t* units, bool swap) { return UTF16ToUTF8String(units, swap); }

char* ConvertToUTF8ForVersion(const char* text, int swfVersion, int type, int flag)
{
    if (text == nullptr)
        return nullptr;
    return swfVersion >= 6 ? ConvertToUTF8(text, type, flag) : StrDup(text);
}

char* ConvertToUTF8IfNeeded(const char* text, int swfVersion, bool flag)
{
    if (text == nullptr)
        return StrDup("");
    if (!IsAscii(text) && swfVersion >= 6 && flag)
        return ConvertToUTF8(text, kEncodingDefault, 1);
    return StrDup(text);
}

char* ConvertLegacyToUTF8(const char* text, int swfVersion, int flag)
{
    if (text == nullptr)
        return nullptr;
    return swfVersion < 6 ? PlatformConvertToUTF8(text, flag) : StrDup(text);
}

uint16_t* CopyUTF16(const uint16_t* units, int codePage)
{
    const size_t n = WideStrLen(units);
    uint16_t* out = AllocUnits(n + 1);
    if (out == nullptr)
        return nullptr;
    for (size_t i = 0; i < n; ++i)
        out[i] = codePage == 1201 ? uint16_t((units[i] >> 8) | (units[i] << 8)) : units[i];
    out[n] = 0;
    return out;
}

// --- 16-bit strings -----------------------------------------------------------

namespace {

template <class Map>
int CompareUnits(const uint16_t* a, const uint16_t* b, size_t n, Map map)
{
    for (size_t i = 0; i < n; ++i) {
        const int ca = map(a[i]), cb = map(b[i]);
        if (ca != cb || ca == 0)
            return ca - cb;
    }
    return 0;
}

int Same(uint16_t u) { return u; }
int Lower(uint16_t u) { return tervinx::toLowerUnit(u); }

} // namespace

int WideStrCmp(const uint16_t* a, const uint16_t* b) { return CompareUnits(a, b, SIZE_MAX, Same); }

int WideStrNCmp(const uint16_t* a, const uint16_t* b, size_t n) { return CompareUnits(a, b, n, Same); }

int WideStrNCaseCmp(const uint16_t* a, const uint16_t* b, size_t n) { return CompareUnits(a, b, n, Lower); }

uint16_t* WideStrCpy(uint16_t* dest, const uint16_t* src)
{
    std::memmove(dest, src, (WideStrLen(src) + 1) * 2);
    return dest;
}

uint16_t* WideStrNCpy(uint16_t* dest, const uint16_t* src, size_t n)
{
    std::memmove(dest, src, n * 2);
    return dest;
}

uint16_t* WideStrCat(uint16_t* dest, const uint16_t* src)
{
    WideStrCpy(dest + WideStrLen(dest), src);
    return dest;
}

const uint16_t* WideStrStr(const uint16_t* text, const uint16_t* pattern)
{
    const size_t n = WideStrLen(pattern);
    if (n == 0)
        return text;
    for (const uint16_t* p = text; *p; ++p) {
        if (WideStrNCmp(p, pattern, n) == 0)
            return p;
    }
    return nullptr;
}

void WideStrToLower(uint16_t* text)
{
    for (; *text; ++text)
        *text = tervinx::toLowerUnit(*text);
}

void WideStrToUpper(uint16_t* text)
{
    for (; *text; ++text)
        *text = tervinx::toUpperUnit(*text);
}

// --- character-set names ------------------------------------------------------

void CharsetTable::Build(CharsetTable*& holder)
{
    if (holder != nullptr)
        return;
    auto* table = static_cast<CharsetTable*>(vxAlloc(sizeof(CharsetTable)));
    // Keys point into the constant list; lookups ignore case.
    table->m_names = new (vxAlloc(sizeof(StringHashTable))) StringHashTable(15);
    for (size_t i = 0; i < kCharsetNameCount; ++i) {
        table->m_names->InsertItem(kCharsetNames[i].name,
                                   reinterpret_cast<void*>(uintptr_t(kCharsetNames[i].codePage)));
    }
    holder = table;
}

int CharsetTable::Lookup(const CharsetTable* holder, const char* name)
{
    void* value;
    if (holder == nullptr || name == nullptr || !holder->m_names->LookupItem(name, &value))
        return -1;
    return int(reinterpret_cast<uintptr_t>(value));
}

void CharsetTable::Destroy(CharsetTable*& holder)
{
    if (holder == nullptr)
        return;
    holder->m_names->~StringHashTable();
    vxFree(holder->m_names);
    vxFree(holder);
    holder = nullptr;
}

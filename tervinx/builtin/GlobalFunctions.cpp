#include "tervinx/builtin/GlobalFunctions.h"

#include "tervinx/base/BugCompatibility.h"
#include "tervinx/base/NumericUtils.h"
#include "tervinx/base/UTF8Codec.h"
#include "tervinx/builtin/ByteBuilder.h"
#include "tervinx/builtin/HexDigit.h"
#include "tervinx/runtime/AvmCore.h"
#include "tervinx/runtime/CoreStrings.h"
#include "tervinx/runtime/StUTF8String.h"
#include "tervinx/runtime/String.h"
#include "tervinx/runtime/Toplevel.h"
#include "vxgc/VXAlloc.h"

#include <cmath>

namespace tervinx {
namespace GlobalFunctions {

namespace {

// Sets over the units 0-127.
struct CharSet {
    uint32_t words[4];
    bool contains(uint32_t c) const { return c < 128 && (words[c >> 5] >> (c & 31)) & 1; }
};

constexpr CharSet makeSet(const char* members)
{
    CharSet set { { 0, 0, 0, 0 } };
    for (const char* p = members; *p; p++)
        set.words[uint8_t(*p) >> 5] |= 1u << (uint8_t(*p) & 31);
    return set;
}

constexpr CharSet kUriUnreserved = makeSet("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_.!~*'()");
constexpr CharSet kUriReserved = makeSet(";/?:@&=+$,#");
constexpr CharSet kEscapeUnescaped = makeSet("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789@*_+-./");

constexpr char kHex[] = "0123456789ABCDEF";
constexpr int32_t kBugCompat_Bug504525 = 3;
constexpr int32_t kBugCompat_Bug574600 = 11;
constexpr int32_t kBugCompat_ReReadToNumberEnd = 4;

String* orNullText(AvmCore* core, String* s)
{
    return s ? s : core->constant(kstr_null);
}

bool compatBit(AvmCore* core, int32_t bit)
{
    const BugCompatibility* compat = core->currentBugCompatibility();
    return compat && compat->bit(bit);
}

void appendPercentByte(ByteBuilder& out, uint8_t b)
{
    char escape[3] = { '%', kHex[b >> 4], kHex[b & 15] };
    out.append(escape, 3);
}

// A 16-bit buffer of a fixed capacity from the system allocator.
class UnitBuffer {
public:
    explicit UnitBuffer(int32_t capacity)
        : m_units(static_cast<uint16_t*>(vxAllocArray(size_t(capacity > 0 ? capacity : 1), 2, 0, true)))
    {
    }
    ~UnitBuffer() { vxFree(m_units); }
    UnitBuffer(const UnitBuffer&) = delete;
    UnitBuffer& operator=(const UnitBuffer&) = delete;
    uint16_t* get() { return m_units; }

private:
    uint16_t* m_units;
};

String* checkedUri(Toplevel* toplevel, String* result, const char* name)
{
    if (!result)
        toplevel->throwError(1052, toplevel->core()->newStringLatin1(name));
    return result;
}

} // namespace

String* uriEncode(AvmCore* core, String* s, bool isComponent)
{
    ByteBuilder out;
    bool malformed = false;
    {
        StUTF16String units(orNullText(core, s));
        const uint16_t* u = units.c_str();
        const int32_t n = units.length();
        const bool standardPairs = compatBit(core, kBugCompat_Utf8LongForms);
        for (int32_t i = 0; i < n && !malformed; i++) {
            uint32_t c = u[i];
            if (kUriUnreserved.contains(c) || (!isComponent && kUriReserved.contains(c))) {
                char ch = char(c);
                out.append(&ch, 1);
                continue;
            }
            if (c >= 0xDC00 && c <= 0xDFFF) {
                malformed = true;
                break;
            }
            if (c >= 0xD800 && c <= 0xDBFF) {
                if (i + 1 >= n || u[i + 1] < 0xDC00 || u[i + 1] > 0xDFFF) {
                    malformed = true;
                    break;
                }
                uint32_t low = u[++i];
                // Older content sees the pair combined the old way, which
                // most pairs cannot encode.
                c = standardPairs ? (c - 0xD800) * 0x400 + (low - 0xDC00) + 0x10000
                                  : uint32_t((uint64_t(low) * 64 + c - 0x37D800) * 1024);
            }
            uint8_t bytes[6];
            int32_t count = Utf8Codec::encodeChar(c, bytes);
            if (count == 0) {
                malformed = true;
                break;
            }
            for (int32_t k = 0; k < count; k++)
                appendPercentByte(out, bytes[k]);
        }
    }
    if (malformed)
        return nullptr;
    if (out.failed()) {
        out.release();
        return nullptr;
    }
    return core->newStringUTF8(reinterpret_cast<const uint8_t*>(out.bytes()), int32_t(out.length()));
}

String* uriDecode(AvmCore* core, String* s, bool isComponent)
{
    s = orNullText(core, s);
    const int32_t n = s->length();
    UnitBuffer buffer(n);
    uint16_t* out = buffer.get();
    int32_t k = 0;
    const bool longForms = compatBit(core, kBugCompat_Utf8LongForms);
    auto escapedByte = [&](int32_t at) -> int32_t {
        if (at + 2 >= n)
            return -1;
        if (s->charAt(at) != '%')
            return -1;
        int32_t hi = hexDigitValue(s->charAt(at + 1)), lo = hexDigitValue(s->charAt(at + 2));
        return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
    };
    for (int32_t i = 0; i < n;) {
        uint16_t c = s->charAt(i);
        if (c != '%') {
            out[k++] = c;
            i++;
            continue;
        }
        int32_t b = escapedByte(i);
        if (b < 0)
            return nullptr;
        uint32_t codePoint;
        int32_t end; // just past the last unit consumed
        if (b < 0x80) {
            codePoint = uint32_t(b);
            end = i + 3;
        } else {
            if ((b & 0xC0) != 0xC0)
                return nullptr;
            int32_t count = 0;
            while (count < 8 && (b << count) & 0x80)
                count++;
            if (count > 4 || int64_t(i) + 3 * int64_t(count) - 1 >= n)
                return nullptr;
            uint8_t bytes[4] = { uint8_t(b), 0, 0, 0 };
            for (int32_t j = 1; j < count; j++) {
                int32_t next = escapedByte(i + 3 * j);
                if (next < 0 || (next & 0xC0) != 0x80)
                    return nullptr;
                bytes[j] = uint8_t(next);
            }
            if (Utf8Codec::decodeChar(bytes, count, &codePoint, longForms) != count)
                return nullptr;
            end = i + 3 * count;
        }
        if (codePoint > 0x10FFFF)
            return nullptr;
        if (!isComponent && codePoint < 128 && kUriReserved.contains(codePoint)) {
            for (int32_t j = i; j < end; j++)
                out[k++] = s->charAt(j);
        } else if (codePoint > 0xFFFF) {
            codePoint -= 0x10000;
            out[k++] = uint16_t(0xD800 + (codePoint >> 10));
            out[k++] = uint16_t(0xDC00 + (codePoint & 0x3FF));
        } else {
            out[k++] = uint16_t(codePoint);
        }
        i = end;
    }
    return core->newStringUTF16(out, k);
}

String* encodeURI(Toplevel* toplevel, String* s)
{
    return checkedUri(toplevel, uriEncode(toplevel->core(), s, false), "encodeURI");
}

String* encodeURIComponent(Toplevel* toplevel, String* s)
{
    return checkedUri(toplevel, uriEncode(toplevel->core(), s, true), "encodeURIComponent");
}

String* decodeURI(Toplevel* toplevel, String* s)
{
    return checkedUri(toplevel, uriDecode(toplevel->core(), s, false), "decodeURI");
}

String* decodeURIComponent(Toplevel* toplevel, String* s)
{
    return checkedUri(toplevel, uriDecode(toplevel->core(), s, true), "decodeURIComponent");
}

String* escape(Toplevel* toplevel, String* s)
{
    AvmCore* core = toplevel->core();
    s = orNullText(core, s);
    ByteBuilder out;
    for (int32_t i = 0; i < s->length(); i++) {
        uint16_t u = s->charAt(i);
        if (kEscapeUnescaped.contains(u)) {
            char ch = char(u);
            out.append(&ch, 1);
        } else if (u > 0xFF) {
            char escape[6] = { '%', 'u', kHex[u >> 12], kHex[(u >> 8) & 15], kHex[(u >> 4) & 15], kHex[u & 15] };
            out.append(escape, 6);
        } else {
            appendPercentByte(out, uint8_t(u));
        }
    }
    if (out.failed()) {
        out.release();
        toplevel->throwMemoryError(1000);
    }
    return core->newStringLatin1(out.bytes(), int32_t(out.length()));
}

String* unescape(Toplevel* toplevel, String* s)
{
    AvmCore* core = toplevel->core();
    s = orNullText(core, s);
    const int32_t n = s->length();
    UnitBuffer buffer(n); // the result is never longer than the text
    uint16_t* out = buffer.get();
    int32_t k = 0;
    for (int32_t i = 0; i < n;) {
        uint16_t c = s->charAt(i);
        if (c != '%') {
            out[k++] = c;
            i++;
            continue;
        }
        // Signed arithmetic: "%u" needs five units after the percent sign,
        // and a short text must not wrap the test into a long one.
        bool wide = i + 1 < n && s->charAt(i + 1) == 'u' && int64_t(i) + 1 < int64_t(n) - 4;
        int32_t first = wide ? i + 2 : i + 1;
        int32_t digits = wide ? 4 : 2;
        int32_t value = 0;
        bool ok = int64_t(first) + digits <= n;
        for (int32_t j = 0; ok && j < digits; j++) {
            int32_t h = hexDigitValue(s->charAt(first + j));
            ok = h >= 0;
            value = value * 16 + h;
        }
        if (!ok) {
            out[k++] = '%';
            i++;
            continue;
        }
        out[k++] = uint16_t(value);
        i = first + digits;
    }
    return core->newStringUTF16(out, k);
}

double parseInt(Toplevel* toplevel, String* s, int32_t radix)
{
    StUTF16String units(orNullText(toplevel->core(), s));
    return NumericUtils::parseInteger(units.c_str(), units.length(), radix, false);
}

double parseFloat(Toplevel* toplevel, String* s)
{
    StUTF16String units(orNullText(toplevel->core(), s));
    return NumericUtils::parseFloat(units.c_str(), units.length(), compatBit(toplevel->core(), kBugCompat_ReReadToNumberEnd));
}

bool isNaN(double n)
{
    return NumericUtils::isNaN(n);
}

bool isFinite(double n)
{
    return std::isfinite(n);
}

bool vaviruro(Toplevel* toplevel, int32_t n)
{
    if (n == 504525)
        return compatBit(toplevel->core(), kBugCompat_Bug504525);
    if (n == 574600)
        return compatBit(toplevel->core(), kBugCompat_Bug574600);
    return false;
}

} // namespace GlobalFunctions
} // namespace tervinx

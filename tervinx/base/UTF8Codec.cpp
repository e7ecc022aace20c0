#include "tervinx/base/UTF8Codec.h"

namespace tervinx {
namespace Utf8Codec {

namespace {

inline bool isContinuation(uint8_t b)
{
    return (b & 0xC0) == 0x80;
}

} // namespace

int32_t readSequence(const uint8_t* bytes, int32_t byteCount, uint32_t* value)
{
    const uint8_t lead = bytes[0];
    const int32_t left = byteCount - 1; // bytes after the lead
    if (lead < 0x80) {
        *value = lead;
        return 1;
    }
    if (lead >= 0xC0 && lead <= 0xDF) {
        if (left >= 1 && isContinuation(bytes[1])) {
            const uint32_t v = ((lead & 0x1Fu) << 6) | (bytes[1] & 0x3Fu);
            if (v >= 0x80) {
                *value = v;
                return 2;
            }
        }
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        if (left >= 2 && isContinuation(bytes[1]) && isContinuation(bytes[2])) {
            const uint32_t v = ((lead & 0x0Fu) << 12) | ((bytes[1] & 0x3Fu) << 6) | (bytes[2] & 0x3Fu);
            if (v >= 0x800) {
                *value = v;
                return 3;
            }
        }
    } else if (lead >= 0xF0) {
        if (left >= 3 && isContinuation(bytes[1]) && isContinuation(bytes[2]) && isContinuation(bytes[3])) {
            const uint32_t v = ((lead & 0x07u) << 18) | ((bytes[1] & 0x3Fu) << 12) | ((bytes[2] & 0x3Fu) << 6)
                | (bytes[3] & 0x3Fu);
            if (v > 0xFFFF) {
                *value = v;
                return 4;
            }
        }
    }
    return 0; // a stray continuation, a truncated or overlong sequence
}

int32_t sequenceLength(uint8_t lead)
{
    if (lead < 0xC0)
        return 1;
    if (lead < 0xE0)
        return 2;
    if (lead < 0xF0)
        return 3;
    return 4;
}

int32_t toUtf16(const uint8_t* bytes, int32_t byteCount, uint16_t* out, int32_t unitCapacity, bool strict)
{
    if (byteCount < 0 || (byteCount > 0 && bytes == nullptr) || (out != nullptr && unitCapacity < 0))
        return -1;
    int32_t produced = 0;
    // Appends one unit, or a pair; false when the output is full.
    auto emit = [&](uint16_t a, uint16_t b, int32_t count) {
        if (out != nullptr) {
            if (unitCapacity - produced < count)
                return false;
            out[produced] = a;
            if (count == 2)
                out[produced + 1] = b;
        }
        produced += count; // at most one unit per byte: cannot pass INT32_MAX
        return true;
    };
    int32_t i = 0;
    while (i < byteCount) {
        const uint8_t lead = bytes[i];
        if (lead < 0x80) {
            if (!emit(lead, 0, 1))
                return -1;
            i++;
            continue;
        }
        if (strict && lead >= 0xF8)
            return -1;
        uint32_t v;
        const int32_t n = readSequence(bytes + i, byteCount - i, &v);
        if (n == 0) {
            if (strict)
                return -1;
            v = lead; // one unit of the bad byte's own value
        }
        bool fits;
        if (v > 0xFFFF) {
            // Values past U+10FFFF are not refused: the masks fold them.
            const uint16_t high = static_cast<uint16_t>(0xD800 + (((v - 0x10000) >> 10) & 0x3FF));
            const uint16_t low = static_cast<uint16_t>(0xDC00 + (v & 0x3FF));
            fits = emit(high, low, 2);
        } else {
            fits = emit(static_cast<uint16_t>(v), 0, 1); // surrogates pass through as units
        }
        if (!fits)
            return -1;
        i += n ? n : 1;
    }
    return produced;
}

int32_t fromUtf16(const uint16_t* units, int32_t unitCount, uint8_t* out, int32_t byteCapacity)
{
    if (unitCount < 0 || (unitCount > 0 && units == nullptr) || (out != nullptr && byteCapacity < 0))
        return -1;
    int64_t produced = 0; // three bytes per unit can pass INT32_MAX
    auto put = [&](const uint8_t* seq, int32_t n) {
        if (produced + n > INT32_MAX)
            return false;
        if (out != nullptr) {
            if (byteCapacity - produced < n)
                return false;
            for (int32_t j = 0; j < n; j++)
                out[produced + j] = seq[j];
        }
        produced += n;
        return true;
    };
    static const uint8_t kReplacement[3] = {0xEF, 0xBF, 0xBD};
    for (int32_t i = 0; i < unitCount; i++) {
        const uint32_t u = units[i];
        uint8_t seq[4];
        bool ok;
        if (u < 0x80) {
            seq[0] = static_cast<uint8_t>(u);
            ok = put(seq, 1);
        } else if (u < 0x800) {
            seq[0] = static_cast<uint8_t>(0xC0 | (u >> 6));
            seq[1] = static_cast<uint8_t>(0x80 | (u & 0x3F));
            ok = put(seq, 2);
        } else if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 == unitCount)
                return -1;
            const uint32_t next = units[++i]; // consumed either way
            if (next >= 0xDC00 && next <= 0xDFFF) {
                const uint32_t cp = ((u - 0xD800) << 10) + (next - 0xDC00) + 0x10000;
                seq[0] = static_cast<uint8_t>(0xF0 | (cp >> 18));
                seq[1] = static_cast<uint8_t>(0x80 | ((cp >> 12) & 0x3F));
                seq[2] = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
                seq[3] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
                ok = put(seq, 4);
            } else {
                ok = put(kReplacement, 3);
            }
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            ok = put(kReplacement, 3);
        } else {
            seq[0] = static_cast<uint8_t>(0xE0 | (u >> 12));
            seq[1] = static_cast<uint8_t>(0x80 | ((u >> 6) & 0x3F));
            seq[2] = static_cast<uint8_t>(0x80 | (u & 0x3F));
            ok = put(seq, 3);
        }
        if (!ok)
            return -1;
    }
    return static_cast<int32_t>(produced);
}

int32_t decodeChar(const uint8_t* bytes, int32_t byteCount, uint32_t* codePoint, bool allowLongForms)
{
    if (byteCount <= 0 || bytes == nullptr)
        return 0;
    const uint8_t lead = bytes[0];
    if (lead < 0x80) {
        *codePoint = lead;
        return 1;
    }
    if (lead < 0xC0)
        return 0;
    int32_t length;
    uint32_t value;
    if (lead < 0xE0)
        length = 2, value = lead & 0x1Fu;
    else if (lead < 0xF0)
        length = 3, value = lead & 0x0Fu;
    else if (lead < 0xF8)
        length = 4, value = lead & 0x07u;
    else if (lead < 0xFC)
        length = 5, value = lead & 0x03u;
    else
        length = 6, value = lead & 0x01u;
    if (length >= 4 && !allowLongForms)
        return 0;
    if (byteCount < length)
        return 0;
    for (int32_t j = 1; j < length; j++) {
        if (!isContinuation(bytes[j]))
            return 0;
        value = (value << 6) | (bytes[j] & 0x3Fu);
    }
    static const uint32_t kSmallest[7] = {0, 0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000};
    if (value < kSmallest[length])
        return 0; // overlong
    *codePoint = value;
    return length;
}

int32_t encodeChar(uint32_t cp, uint8_t* out)
{
    int32_t length;
    uint8_t leadMark;
    if (cp < 0x80) {
        out[0] = static_cast<uint8_t>(cp);
        return 1;
    }
    if (cp < 0x800)
        length = 2, leadMark = 0xC0;
    else if (cp <= 0xFFFF)
        length = 3, leadMark = 0xE0;
    else if (cp <= 0x1FFFFF)
        length = 4, leadMark = 0xF0;
    else if (cp <= 0x3FFFFFF)
        length = 5, leadMark = 0xF8;
    else if (cp <= 0x7FFFFFFF)
        length = 6, leadMark = 0xFC;
    else
        return 0;
    for (int32_t j = length - 1; j > 0; j--) {
        out[j] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
        cp >>= 6;
    }
    out[0] = static_cast<uint8_t>(leadMark | cp);
    return length;
}

} // namespace Utf8Codec
} // namespace tervinx

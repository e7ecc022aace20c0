#include "tervinx/runtime/String.h"

#include "tervinx/runtime/AvmCore.h"
#include "tervinx/base/CharBuffer.h"
#include "tervinx/base/NumericUtils.h"
#include "tervinx/runtime/RCRelease.h"
#include "tervinx/base/ScriptLimits.h"
#include "tervinx/base/UTF8Codec.h"
#include "vxgc/GC.h"
#include "vxgc/GCHeap.h"
#include "vxgc/WriteBarrier.h"

#include <cstring>

namespace tervinx {

using VXgc::GC;

namespace {

// Units of either width read as numbers.
struct Units {
    const void* p;
    int32_t width;
    uint16_t operator[](int32_t i) const
    {
        return width ? static_cast<const uint16_t*>(p)[i] : static_cast<const uint8_t*>(p)[i];
    }
};

Units unitsOf(const String* s)
{
    return Units{s->is8Bit() ? static_cast<const void*>(s->chars8()) : static_cast<const void*>(s->chars16()),
                 s->getWidth()};
}

// Copies count units of width srcWidth to dst of width dstWidth (dstWidth >=
// srcWidth, or the units are known to fit 8 bits).
void copyUnits(void* dst, int32_t dstWidth, const void* src, int32_t srcWidth, int32_t count)
{
    if (count <= 0)
        return;
    if (dstWidth == srcWidth) {
        std::memcpy(dst, src, size_t(count) << dstWidth);
        return;
    }
    Units in{src, srcWidth};
    if (dstWidth) {
        uint16_t* out = static_cast<uint16_t*>(dst);
        for (int32_t i = 0; i < count; i++)
            out[i] = in[i];
    } else {
        uint8_t* out = static_cast<uint8_t*>(dst);
        for (int32_t i = 0; i < count; i++)
            out[i] = uint8_t(in[i]);
    }
}

AvmCore* coreOfString(const String* s) { return AvmCore::coreOf(GC::GetGC(s)); }

String* emptyOr(AvmCore* core, String* fallback) { return core && core->emptyStringOrNull() ? core->emptyStringOrNull() : fallback; }

} // namespace

// ---- small utilities

int32_t String::checkedStrlen(const char* text)
{
    size_t n = std::strlen(text);
    if (n > size_t(INT32_MAX))
        VXgc::GCHeap::abortTooLarge();
    return int32_t(n);
}

int32_t String::utf16Length(const uint16_t* units)
{
    int32_t n = 0;
    while (units[n] != 0) {
        if (n == INT32_MAX)
            VXgc::GCHeap::abortTooLarge();
        n++;
    }
    return n;
}

int32_t String::checkedAdd(int32_t a, int32_t b)
{
    if (a < 0 || b < 0 || a > INT32_MAX - b)
        VXgc::GCHeap::abortTooLarge();
    return a + b;
}

// ---- records

String* String::allocRecord(GC* gc, int32_t length, uint32_t flags)
{
    // Exactly traced: the buffer field of a dependent string holds an
    // offset, not a pointer, and the index cache holds a number.
    return new (gc, VXgc::kZero | VXgc::kExactlyTraced) String(length, flags);
}

String* String::createDynamic(GC* gc, const void* source, int32_t length, int32_t width, bool asciiHint, int32_t spare)
{
    width = width == k16 ? k16 : k8;
    int32_t total = checkedAdd(length, spare);
    if (total > (INT32_MAX >> width))
        VXgc::GCHeap::abortTooLarge();
    size_t bytes = size_t(total) << width;
    void* buffer = allocCharBuffer(gc, bytes, VXgc::kCanFail);
    if (!buffer) {
        // One retry with at most 16 KiB of spare room before the abort.
        const int32_t cap = 16384 >> width;
        if (spare > cap)
            spare = cap;
        bytes = size_t(length + spare) << width;
        buffer = allocCharBuffer(gc, bytes, 0);
    }
    const uint32_t usable = VXgc::GetBlockHeader(buffer)->size >> width;
    uint32_t left = usable - uint32_t(length);
    if (left > kMaxCharsLeft)
        left = kMaxCharsLeft;
    uint32_t flags = uint32_t(width) | TSTR_KIND_DYNAMIC | (asciiHint && width == k8 ? uint32_t(TSTR_ASCII_FLAG) : 0u);
    String* s = allocRecord(gc, length, flags);
    s->setCharsLeft(left);
    VXgc::privateWriteBarrier(gc, s, &s->m_buffer, buffer);
    if (source)
        std::memcpy(buffer, source, size_t(length) << width);
    return s;
}

String* String::createStatic(GC* gc, const void* chars, int32_t length, int32_t width, bool asciiHint)
{
    width = width == k16 ? k16 : k8;
    uint32_t flags = uint32_t(width) | TSTR_KIND_STATIC | (asciiHint && width == k8 ? uint32_t(TSTR_ASCII_FLAG) : 0u);
    String* s = allocRecord(gc, length, flags);
    s->m_buffer = reinterpret_cast<uintptr_t>(chars);
    return s;
}

String::~String()
{
    GC* gc = GC::GetGC(this);
    if (isDependent()) {
        releaseCountedInDestructor(gc, &m_extra);
    } else if (isDynamic() && m_buffer) {
        // Freed at once, except inside a sweep: there the sweep itself takes
        // the unreferenced buffer.
        if (!gc->collecting() && !gc->destroying())
            GC::freeObject(reinterpret_cast<void*>(m_buffer));
    }
    m_buffer = 0;
    m_extra = 0;
    m_length = 0;
    m_flags = 0;
}

bool String::gcTrace(GC* gc, size_t)
{
    if (isDynamic() && m_buffer)
        gc->markExactPointer(reinterpret_cast<void*>(m_buffer));
    else if (isDependent() && m_extra)
        gc->markExactPointer(reinterpret_cast<void*>(m_extra));
    return false;
}

uint64_t String::bytesUsed() const
{
    uint64_t n = sizeof(String);
    if (isDynamic() && m_buffer)
        n += VXgc::GetBlockHeader(reinterpret_cast<void*>(m_buffer))->size;
    return n;
}

uint32_t String::bufferUnits() const
{
    return VXgc::GetBlockHeader(reinterpret_cast<void*>(m_buffer))->size >> getWidth();
}

// ---- text creators

String* String::createLatin1(AvmCore* core, const char* bytes, int32_t length, int32_t width, bool isStatic)
{
    GC* gc = core->gc;
    if (!bytes)
        return emptyOr(core, createStatic(gc, "", 0, k8, true));
    if (length < 0)
        length = checkedStrlen(bytes);
    if (width != k16) {
        width = k8;
        if (length == 0 && core->emptyStringOrNull())
            return core->emptyStringOrNull();
        if (length == 1 && uint8_t(bytes[0]) < 128 && core->charStringOrNull(uint8_t(bytes[0])))
            return core->charStringOrNull(uint8_t(bytes[0]));
        if (isStatic)
            return createStatic(gc, bytes, length, k8, false);
        return createDynamic(gc, bytes, length, k8, false);
    }
    String* s = createDynamic(gc, nullptr, length, k16, false);
    copyUnits(const_cast<uint16_t*>(s->chars16()), k16, bytes, k8, length);
    return s;
}

String* String::createUTF8(AvmCore* core, const uint8_t* bytes, int32_t length, int32_t width, bool isStatic,
                           bool strict)
{
    GC* gc = core->gc;
    if (!bytes)
        return emptyOr(core, createStatic(gc, "", 0, k8, true));
    if (length < 0)
        length = checkedStrlen(reinterpret_cast<const char*>(bytes));

    // Counting pass: decides the width.
    int64_t narrow = 0, wide = 0, pairs = 0;
    bool allAscii = true;
    for (int32_t i = 0; i < length;) {
        const uint8_t b = bytes[i];
        if (b < 0x80) {
            narrow++, i++;
            continue;
        }
        allAscii = false;
        if (strict && b >= 0xF8)
            return nullptr;
        uint32_t v;
        const int32_t n = Utf8Codec::readSequence(bytes + i, length - i, &v);
        if (n == 0) {
            if (strict)
                return nullptr;
            narrow++, i++; // the bad byte stands for itself
            continue;
        }
        (v > 0xFFFF ? pairs : v <= 254 ? narrow : wide)++;
        i += n;
    }

    const bool needs16 = wide || pairs;
    if (width == k8 && needs16)
        return nullptr;
    if (width == kAuto)
        width = needs16 ? k16 : k8;

    if (width == k16) {
        const int32_t units = Utf8Codec::toUtf16(bytes, length, nullptr, 0, strict);
        if (units < 0)
            return nullptr;
        String* s = createDynamic(gc, nullptr, units, k16, false);
        if (Utf8Codec::toUtf16(bytes, length, const_cast<uint16_t*>(s->chars16()), units, strict) != units)
            return nullptr;
        return s;
    }

    if (length == 0 && core->emptyStringOrNull())
        return core->emptyStringOrNull();
    if (length == 1 && bytes[0] < 0x80 && core->charStringOrNull(bytes[0]))
        return core->charStringOrNull(bytes[0]);
    if (allAscii && isStatic)
        return createStatic(gc, bytes, length, k8, true);
    if (narrow > INT32_MAX)
        VXgc::GCHeap::abortTooLarge();
    String* s = createDynamic(gc, nullptr, int32_t(narrow), k8, allAscii);
    uint8_t* out = const_cast<uint8_t*>(s->chars8());
    const BugCompatibility* compat = core->currentBugCompatibility();
    const bool longForms = compat && compat->bit(kBugCompat_Utf8LongForms);
    int32_t o = 0;
    for (int32_t i = 0; i < length && o < int32_t(narrow);) {
        uint32_t cp = 0;
        int32_t n = bytes[i] >= 0x80 ? Utf8Codec::decodeChar(bytes + i, length - i, &cp, longForms) : 0;
        if (n > 0 && cp < 256) {
            out[o++] = uint8_t(cp);
            i += n;
        } else {
            out[o++] = bytes[i++];
        }
    }
    return s;
}

String* String::createUTF16(AvmCore* core, const uint16_t* units, int32_t length, int32_t width, bool isStatic,
                            bool strict)
{
    GC* gc = core->gc;
    if (!units)
        return emptyOr(core, createStatic(gc, "", 0, k8, true));
    if (length < 0)
        length = utf16Length(units);
    if (width == k16) {
        if (isStatic)
            return createStatic(gc, units, length, k16, false);
        return createDynamic(gc, units, length, k16, false);
    }
    bool allAscii = true, anyWide = false;
    for (int32_t i = 0; i < length; i++) {
        const uint16_t u = units[i];
        if (u < 128)
            continue;
        allAscii = false;
        if (u < 256)
            continue;
        anyWide = true;
        if (u >= 0xD800 && u <= 0xDBFF) {
            const bool pairFollows = i + 1 < length && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF;
            if (strict && !pairFollows)
                return nullptr;
            if (i + 1 < length)
                i++; // the pair, or in lenient mode the unit after the lone high surrogate
        }
    }
    if (width == k8 && anyWide)
        return nullptr;
    width = anyWide ? k16 : k8;
    if (width == k8) {
        if (length == 0 && core->emptyStringOrNull())
            return core->emptyStringOrNull();
        if (length == 1 && units[0] < 128 && core->charStringOrNull(units[0]))
            return core->charStringOrNull(units[0]);
        String* s = createDynamic(gc, nullptr, length, k8, allAscii);
        copyUnits(const_cast<uint8_t*>(s->chars8()), k8, units, k16, length);
        return s;
    }
    if (isStatic)
        return createStatic(gc, units, length, k16, false);
    return createDynamic(gc, units, length, k16, false);
}

// ---- derivation

String* String::makeDependent(String* master, int32_t startUnits, int32_t length, uint32_t asciiFlag)
{
    GC* gc = GC::GetGC(master);
    uint32_t flags = uint32_t(master->getWidth()) | TSTR_KIND_DEPENDENT | asciiFlag;
    String* s = allocRecord(gc, length, flags);
    s->m_buffer = uintptr_t(startUnits) << master->getWidth();
    VXgc::privateWriteBarrierRC(gc, s, &s->m_extra, master);
    return s;
}

String* String::substring(int32_t start, int32_t end)
{
    if (start < 0)
        start = 0;
    if (start > m_length)
        start = m_length;
    if (end < 0)
        end = 0;
    if (end > m_length)
        end = m_length;
    if (start == 0 && end == m_length)
        return this;
    AvmCore* core = coreOfString(this);
    if (start >= end)
        return core->emptyStringOrNull() ? core->emptyStringOrNull() : createStatic(GC::GetGC(this), "", 0, k8, true);
    if (end == start + 1) {
        const uint16_t u = charAt(start);
        if (u < 128 && core->charStringOrNull(u))
            return core->charStringOrNull(u);
    }
    String* base = this;
    if (isDependent()) {
        start += dependentOffset();
        end += dependentOffset();
        base = master();
    }
    return makeDependent(base, start, end - start, m_flags & TSTR_ASCII_FLAG);
}

String* String::appendChars(String* source, const void* chars, int32_t count, int32_t charWidth, Toplevel* toplevel)
{
    if (count < 1)
        return this;
    const int32_t width = getWidth() > charWidth ? getWidth() : charWidth;
    if (int64_t(m_length) + count > int64_t(INT32_MAX >> width)) {
        raiseScriptLimit(ScriptLimit::kStringLength, uint64_t(m_length) + uint64_t(count), toplevel);
        VXgc::GCHeap::abortTooLarge();
    }
    AvmCore* core = coreOfString(this);
    if (m_length == 0 && count == 1) {
        const uint16_t u = Units{chars, charWidth}[0];
        if (u < 128 && core->charStringOrNull(u))
            return core->charStringOrNull(u);
    }
    const int32_t total = checkedAdd(m_length, count);
    String* base = isDependent() ? master() : this;
    const int32_t offset = dependentOffset();

    if (getWidth() >= charWidth && base->isDynamic() && int64_t(base->charsLeft()) >= count) {
        const uint32_t used = base->bufferUnits() - base->charsLeft();
        if (uint32_t(offset) + uint32_t(m_length) == used) {
            uint8_t* dst = reinterpret_cast<uint8_t*>(base->m_buffer) + (size_t(used) << getWidth());
            copyUnits(dst, getWidth(), chars, charWidth, count);
            base->setCharsLeft(base->charsLeft() - uint32_t(count));
            return makeDependent(base, offset, total, 0);
        }
    }

    // Room to grow: up to twice the total (at least 32 units), at most
    // kMaxAppendSpare, and never more than the largest string leaves, so a
    // long string can still be appended to while its total fits.
    int32_t spare = total < 32 ? 32 - total : total;
    if (spare > kMaxAppendSpare)
        spare = kMaxAppendSpare;
    const int32_t room = (INT32_MAX >> width) - total;
    if (spare > room)
        spare = room > 0 ? room : 0;
    // Positions into the units survive the allocation (the collector does
    // not move objects); the addresses are still taken afresh after it.
    const ptrdiff_t sourceOffset =
        source ? static_cast<const uint8_t*>(chars) - static_cast<const uint8_t*>(source->unitAddress()) : 0;
    String* s = createDynamic(GC::GetGC(this), nullptr, total, width, false, spare);
    uint8_t* out = reinterpret_cast<uint8_t*>(s->m_buffer);
    copyUnits(out, width, unitAddress(), getWidth(), m_length);
    if (source)
        chars = static_cast<const uint8_t*>(source->unitAddress()) + sourceOffset;
    copyUnits(out + (size_t(m_length) << width), width, chars, charWidth, count);
    return s;
}

String* String::append(String* other, Toplevel* toplevel)
{
    if (!other || other->m_length == 0)
        return this;
    return appendChars(other, other->unitAddress(), other->m_length, other->getWidth(), toplevel);
}

String* String::concatStrings(String* first, String* second, Toplevel* toplevel)
{
    if (!first || first->m_length == 0)
        return second;
    return first->append(second, toplevel);
}

// ---- comparison and search

double String::toNumber() const
{
    if (is8Bit())
        return NumericUtils::stringToNumber(chars8(), length());
    return NumericUtils::stringToNumber(chars16(), length());
}

bool String::equals(const String* other) const
{
    if (other == this)
        return true;
    if (!other || other->m_length != m_length)
        return false;
    if (getWidth() == other->getWidth())
        return std::memcmp(unitAddress(), other->unitAddress(), size_t(m_length) << getWidth()) == 0;
    Units a = unitsOf(this), b = unitsOf(other);
    for (int32_t i = 0; i < m_length; i++)
        if (a[i] != b[i])
            return false;
    return true;
}

bool String_equals(const String* a, const String* b)
{
    if (a == b)
        return true;
    if (!a || !b)
        return false;
    return a->equals(b);
}

int32_t String::compare(const String* other, int32_t start, int32_t count) const
{
    if (other == this)
        return 0;
    int32_t end = other->m_length;
    if (start >= end)
        return -1;
    if (count > 0 && count < end)
        end = count;
    if (start < 0)
        start = 0;
    // The units other really has from start on: a range that would run
    // past its end is compared only as far as it exists.
    const int32_t available = other->m_length - start;
    int32_t n = m_length < end ? m_length : end;
    const bool cutShort = n > available;
    if (cutShort)
        n = available;
    Units a = unitsOf(this), b = unitsOf(other);
    for (int32_t i = 0; i < n; i++) {
        const int32_t d = int32_t(b[start + i]) - int32_t(a[i]);
        if (d)
            return d;
    }
    if (cutShort)
        return -1; // other's range ended first: it is a proper prefix of this string
    if (end > m_length)
        return 1;
    return end == m_length ? 0 : -1;
}

bool String::equalsLatin1(const char* bytes, int32_t length) const
{
    if (!bytes)
        return false;
    if (length < 0)
        length = checkedStrlen(bytes);
    if (length != m_length)
        return false;
    Units a = unitsOf(this);
    for (int32_t i = 0; i < length; i++)
        if (a[i] != uint8_t(bytes[i]))
            return false;
    return true;
}

bool String::equalsUTF16(const uint16_t* units, int32_t count) const
{
    if (!units || count != m_length)
        return false;
    Units a = unitsOf(this);
    for (int32_t i = 0; i < count; i++)
        if (a[i] != units[i])
            return false;
    return true;
}

int32_t String::indexOfString(const String* sub, int32_t start) const
{
    if (!sub)
        return -1;
    if (start < 0)
        start = 0;
    if (start > m_length)
        start = m_length;
    if (sub->m_length == 0)
        return start;
    if (sub->m_length > m_length)
        return -1;
    Units a = unitsOf(this), b = unitsOf(sub);
    for (int32_t i = start; i <= m_length - sub->m_length; i++) {
        int32_t j = 0;
        while (j < sub->m_length && a[i + j] == b[j])
            j++;
        if (j == sub->m_length)
            return i;
    }
    return -1;
}

int32_t String::lastIndexOfString(const String* sub, int32_t start) const
{
    if (!sub || start < 0)
        return -1;
    if (start > m_length)
        start = m_length;
    if (sub->m_length == 0)
        return start;
    if (sub->m_length > m_length)
        return -1;
    if (start > m_length - sub->m_length)
        start = m_length - sub->m_length;
    Units a = unitsOf(this), b = unitsOf(sub);
    for (int32_t i = start; i >= 0; i--) {
        int32_t j = 0;
        while (j < sub->m_length && a[i + j] == b[j])
            j++;
        if (j == sub->m_length)
            return i;
    }
    return -1;
}

int32_t String::indexOfCharCode(uint16_t unit, int32_t start, int32_t end) const
{
    if (start < 0)
        start = 0;
    if (end > m_length)
        end = m_length;
    Units a = unitsOf(this);
    for (int32_t i = start; i < end; i++)
        if (a[i] == unit)
            return i;
    return -1;
}

int32_t String::indexOfLatin1(const char* bytes, int32_t length, int32_t start, int32_t end) const
{
    if (!bytes)
        return -1;
    if (length < 0)
        length = checkedStrlen(bytes);
    if (end < 0)
        end = 0;
    if (end > m_length)
        end = m_length;
    if (start < 0)
        start = 0;
    if (start >= end)
        return -1;
    Units a = unitsOf(this);
    for (int32_t i = start; i <= end - length; i++) {
        int32_t j = 0;
        while (j < length && a[i + j] == uint8_t(bytes[j]))
            j++;
        if (j == length)
            return i;
    }
    return -1;
}

bool String::matchesLatin1(const char* bytes, int32_t length, int32_t position) const
{
    if (!bytes || position >= m_length)
        return false;
    if (position < 0)
        position = 0;
    if (length < 0)
        length = checkedStrlen(bytes);
    if (length > m_length - position)
        return false;
    Units a = unitsOf(this);
    for (int32_t j = 0; j < length; j++)
        if (a[position + j] != uint8_t(bytes[j]))
            return false;
    return true;
}

bool String::isWhitespace() const
{
    Units a = unitsOf(this);
    for (int32_t i = 0; i < m_length; i++) {
        const uint16_t u = a[i];
        if (u != 9 && u != 10 && u != 13 && u != 32)
            return false;
    }
    return true;
}

// ---- index parsing

template <class F> bool String::parseDigits(uint64_t limit, F accept)
{
    if (m_length == 0 || m_length > 10)
        return false;
    Units a = unitsOf(this);
    if (a[0] == '0' && m_length > 1)
        return false;
    uint64_t v = 0;
    for (int32_t i = 0; i < m_length; i++) {
        const uint16_t u = a[i];
        if (u < '0' || u > '9')
            return false;
        v = v * 10 + (u - '0');
    }
    if (v >= limit)
        return false;
    accept(uint32_t(v));
    return true;
}

bool String::parseIndex(uint32_t* out)
{
    if (m_flags & TSTR_NOUINT_FLAG)
        return false;
    if (m_flags & (TSTR_INT28_FLAG | TSTR_UINT32_FLAG)) {
        *out = uint32_t(m_extra);
        return true;
    }
    uint32_t value = 0;
    if (!parseDigits(0xFFFFFFFFull, [&](uint32_t v) { value = v; })) {
        m_flags |= TSTR_NOINT_FLAG | TSTR_NOUINT_FLAG;
        return false;
    }
    if (value >= (1u << 28))
        m_flags |= TSTR_NOINT_FLAG;
    if (!isDependent()) {
        m_flags |= TSTR_UINT32_FLAG;
        m_extra = value;
    }
    *out = value;
    return true;
}

Atom String::getIntAtom()
{
    if (m_flags & TSTR_NOINT_FLAG)
        return 0;
    if (m_flags & TSTR_INT28_FLAG)
        return intptrToAtomUnchecked(intptr_t(m_extra));
    uint32_t value = 0;
    if (!parseDigits(1u << 28, [&](uint32_t v) { value = v; })) {
        m_flags |= TSTR_NOINT_FLAG;
        return 0;
    }
    if (!isDependent()) {
        m_flags |= TSTR_INT28_FLAG;
        m_extra = value;
    }
    return intptrToAtomUnchecked(intptr_t(value));
}

// ---- hashing

namespace {
inline int32_t hashStep(int32_t h, uint32_t c) { return int32_t(uint32_t(h >> 28) ^ (uint32_t(h) << 4) ^ c); }
} // namespace

int32_t String::hashCode() const
{
    int32_t h = 0;
    Units a = unitsOf(this);
    for (int32_t i = 0; i < m_length; i++)
        h = hashStep(h, a[i]);
    return h;
}

int32_t String::hashLatin1Bytes(const uint8_t* bytes, int32_t length)
{
    int32_t h = 0;
    for (int32_t i = 0; i < length; i++)
        h = hashStep(h, bytes[i]);
    return h;
}

int32_t String::hashUTF16Units(const uint16_t* units, int32_t count)
{
    int32_t h = 0;
    for (int32_t i = 0; i < count; i++)
        h = hashStep(h, units[i]);
    return h;
}

int32_t String::hashUintDigits(uint32_t value)
{
    char digits[10];
    int n = 0;
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value);
    int32_t h = 0;
    while (n > 0)
        h = hashStep(h, uint8_t(digits[--n]));
    return h;
}

// ---- buffer adjustments

void String::becomeDynamicCopy()
{
    GC* gc = GC::GetGC(this);
    const size_t bytes = size_t(m_length) << getWidth();
    void* buffer = allocCharBuffer(gc, bytes, 0);
    std::memcpy(buffer, unitAddress(), bytes);
    if (isDependent())
        VXgc::privateWriteBarrierRC(gc, this, &m_extra, nullptr);
    VXgc::privateWriteBarrier(gc, this, &m_buffer, buffer);
    m_extra = 0;
    // No spare: the block's tail past the length is not free for appends.
    m_flags = (m_flags & ~uint32_t(TSTR_KIND_MASK | TSTR_CHARSLEFT_MASK)) | TSTR_KIND_DYNAMIC;
}

void String::fixDependentString()
{
    if (!isDependent())
        return;
    if (m_length < master()->m_length - (24 >> getWidth()))
        becomeDynamicCopy();
}

void String::makeDynamicIfInside(const void* start, size_t size)
{
    if (isStatic()) {
        if (m_buffer - reinterpret_cast<uintptr_t>(start) < size)
            becomeDynamicCopy();
    } else if (isDependent()) {
        becomeDynamicCopy();
    }
}

} // namespace tervinx

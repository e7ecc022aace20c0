#include "core/StringRep16.h"

#include "core/CorePlayer.h"
#include "core/TextEncoding.h"
#include "platform/PlatformCodePage.h"
#include "platform/PlatformSettings.h"
#include "platform/StringHelpers.h"
#include "platform/TextConversion.h"
#include "tervinx/runtime/String.h"
#include "tervinx/runtime/StringCaseMap.h"
#include "vxgc/GC.h"
#include "vxgc/GCHeap.h"
#include "vxgc/VXAlloc.h"
#include "vxgc/WriteBarrier.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// A pointer-free collected block of n + 1 units, the last one 0.
uint16_t* allocUnits(VXgc::GC* gc, int n)
{
    CheckStringRep16Length(n);
    return static_cast<uint16_t*>(gc->alloc(size_t(n + 1) * 2, VXgc::kZero));
}


bool comparable(StringRep16* a, StringRep16* b)
{
    return a->m_codePage == b->m_codePage || (IsAscii16(a->m_buf, a->m_length) && IsAscii16(b->m_buf, b->m_length));
}

bool matchesGC(void* player, void* gc) { return static_cast<CorePlayer*>(player)->m_gc == gc; }

} // namespace

uint16_t* PackCodePageText(const char* text, int* outCount)
{
    const size_t length = std::strlen(text);
    uint16_t* units = static_cast<uint16_t*>(vxAllocArray(length + 1, 2, 0, true));
    int n = 0;
    for (size_t i = 0; i < length; i++) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (PlatformIsLeadByte(c)) {
            if (i + 1 >= length)
                break;
            units[n++] = uint16_t(c << 8 | static_cast<unsigned char>(text[++i]));
        } else {
            units[n++] = c;
        }
    }
    units[n] = 0;
    *outCount = n;
    return units;
}

void CheckStringRep16Length(int64_t n)
{
    // Lengths are int; the byte size of n + 1 units must fit in 32 bits.
    if (n < 0 || n > std::numeric_limits<int>::max() - 1 ||
        (n + 1) * 2 > int64_t(std::numeric_limits<uint32_t>::max()))
        VXgc::GCHeap::abortTooLarge();
}

bool IsAscii16(const uint16_t* units, int count)
{
    if (!units || count == 0 || (count < 0 && count != -1))
        return true;
    for (int i = 0; count == -1 ? units[i] != 0 : i < count; i++) {
        if (units[i] >= 128)
            return false;
    }
    return true;
}

CorePlayer* PlayerOfString(const StringRep16* s)
{
    return static_cast<CorePlayer*>(FindRegisteredPlayer(matchesGC, VXgc::GC::GetGC(s)));
}

void* StringRep16::operator new(size_t size, VXgc::GC* gc) noexcept
{
    return gc->alloc(size, VXgc::kFinalize | VXgc::kContainsPointers | VXgc::kZero);
}

StringRep16::StringRep16(const uint16_t* units, int count, bool codePage)
    : m_codePage(codePage)
{
    const int length = units ? int(WideStrLen(units)) : 0;
    if (count > length || count < 0)
        count = length;
    uint16_t* buf = allocUnits(VXgc::GC::GetGC(this), count);
    if (buf && count)
        std::memcpy(buf, units, size_t(count) * 2);
    VXgc::writeBarrier(&m_buf, buf);
    m_length = count;
}

StringRep16::StringRep16(StringRep16* source, int start, int count)
    : m_codePage(source->m_codePage)
{
    const uint16_t* from = source->GetBuffer();
    uint16_t* buf = allocUnits(VXgc::GC::GetGC(this), count);
    if (buf && count)
        std::memcpy(buf, from + start, size_t(count) * 2);
    VXgc::writeBarrier(&m_buf, buf);
    m_length = count;
}

StringRep16::StringRep16(StringRep16* left, StringRep16* right)
    : m_codePage(left->m_codePage)
{
    VXgc::writeBarrier(&m_left, left);
    VXgc::writeBarrier(&m_buf, right->GetBuffer());
    m_length = left->m_length + right->m_length;
}

StringRep16::~StringRep16()
{
    if (m_reserved)
        vxFree(m_reserved);
    if (m_utf8)
        vxFree(m_utf8);
    m_buf = nullptr;
    m_left = nullptr;
    m_lower = nullptr;
    m_reserved = nullptr;
    m_utf8 = nullptr;
}

void StringRep16::Flatten()
{
    if (!m_left)
        return;
    uint16_t* block = allocUnits(VXgc::GC::GetGC(this), m_length);
    if (block) {
        // Each node contributes the part after its left operand.
        StringRep16* s = this;
        int end = m_length;
        while (s->m_left) {
            const int leftLength = s->m_left->m_length;
            std::memcpy(block + leftLength, s->m_buf, size_t(s->m_length - leftLength) * 2);
            end = leftLength;
            s = s->m_left;
        }
        std::memcpy(block, s->m_buf, size_t(end) * 2);
        block[m_length] = 0;
    }
    VXgc::writeBarrier(&m_buf, block);
    VXgc::writeBarrier(&m_left, nullptr);
}

double StringRep16::CharCodeAt(int index)
{
    if (index < 0)
        return std::numeric_limits<double>::quiet_NaN();
    if (index >= m_length)
        return m_codePage ? 0.0 : std::numeric_limits<double>::quiet_NaN();
    return GetBuffer()[index];
}

char* StringRep16::CopyUTF8()
{
    if (m_length == 0)
        return nullptr;
    if (!m_utf8)
        m_utf8 = UTF16ToUTF8StringN(GetBuffer(), size_t(m_length), false);
    return StrDup(m_utf8);
}

char* StringRep16::CopyCString()
{
    if (m_length == 0)
        return nullptr;
    if (!m_codePage)
        return CopyUTF8();
    const uint16_t* units = GetBuffer();
    char* out = static_cast<char*>(vxAllocArray(size_t(m_length) * 2 + 1, 1, 0, true));
    size_t n = 0;
    for (int i = 0; i < m_length; i++) {
        if (units[i] >= 256)
            out[n++] = char(units[i] >> 8);
        out[n++] = char(units[i] & 0xFF);
    }
    out[n] = '\0';
    return out;
}

int StringRep16::Compare(StringRep16* other)
{
    if (other == this)
        return 0;
    if (!other)
        return m_length;
    if (m_length == 0)
        return other->m_length == 0 ? 0 : 1;
    if (other->m_length == 0)
        return -1;
    Flatten();
    other->Flatten();
    if (!comparable(this, other))
        return 1;
    return WideStrCmp(m_buf, other->m_buf);
}

bool StringRep16::Equals(StringRep16* a, StringRep16* b)
{
    if (a == b)
        return true;
    if (!b)
        return a->m_length == 0;
    if (a->m_length == 0)
        return b->m_length == 0;
    if (b->m_length == 0 || a->m_length != b->m_length)
        return false;
    a->Flatten();
    b->Flatten();
    if (!comparable(a, b))
        return false;
    return std::memcmp(a->m_buf, b->m_buf, size_t(a->m_length) * 2) == 0;
}

bool StringRep16::SubstringEquals(StringRep16* a, int start, int end, StringRep16* b)
{
    const int bLength = b ? b->m_length : 0;
    if (a->m_length == 0 || start == end || start >= a->m_length)
        return bLength == 0;
    const int count = (end == -1 ? a->m_length : end) - start;
    // An end past the text cannot match, and must not be read past.
    if (count != bLength || count > a->m_length - start)
        return false;
    if (a->m_codePage || (b && b->m_codePage)) {
        if (count <= 0)
            return count == 0;
        return Equals(MakeSubstring(a, start, start + count), b);
    }
    if (count <= 0)
        return count == 0;
    return std::memcmp(a->GetBuffer() + start, b->GetBuffer(), size_t(count) * 2) == 0;
}

int StringRep16::CompareToText(const uint16_t* units, bool codePage) const
{
    if (units == m_buf)
        return 0;
    if (!units)
        return -1;
    if (m_length == 0)
        return units[0] == 0 ? 0 : 1;
    if (units[0] == 0)
        return -1;
    if (codePage == m_codePage || (IsAscii16(m_buf, m_length) && IsAscii16(units, -1)))
        return WideStrCmp(m_buf, units);
    return 1;
}

int StringRep16::FindChar(uint16_t unit, int start)
{
    if (start < 0)
        start = 0;
    const uint16_t* units = GetBuffer();
    // An occurrence that is the last unit does not count: a name ending in
    // the separator has no prefix.
    for (int i = start; i < m_length - 1; i++) {
        if (units[i] == unit)
            return i - start;
    }
    return -1;
}

bool StringRep16::StartsWithAscii(const char* prefix)
{
    const uint16_t* units = GetBuffer();
    for (int i = 0; prefix[i]; i++) {
        if (i >= m_length)
            return true;
        if (int(units[i]) != int(static_cast<signed char>(prefix[i])))
            return false;
    }
    return true;
}

void StringRep16::Concat(StringRep16*& a, StringRep16* b)
{
    if (!b || b->m_length == 0)
        return;
    if (a->m_length == 0) {
        a = b;
        return;
    }
    // Checked here: a chain of cheap nodes can reach a length no flatten
    // could ever allocate, and the sum itself must not wrap.
    CheckStringRep16Length(int64_t(a->m_length) + int64_t(b->m_length));
    a = new (VXgc::GC::GetGC(a)) StringRep16(a, b);
}

StringRep16* StringRep16::MakeSubstring(StringRep16* source, int start, int end)
{
    if (source->m_length != 0 && start != end && start >= 0 && start < source->m_length) {
        if (end > source->m_length)
            end = source->m_length;
        const int count = (end == -1 ? source->m_length : end) - start;
        if (count > 0)
            return new (VXgc::GC::GetGC(source)) StringRep16(source, start, count);
    }
    CorePlayer* player = PlayerOfString(source);
    return player ? player->m_emptyString : nullptr;
}

StringRep16* StringRep16::CaseConverted(bool lower)
{
    if (m_length == 0)
        return this;
    const uint16_t* units = GetBuffer();
    VXgc::GC* gc = VXgc::GC::GetGC(this);
    uint16_t* out = static_cast<uint16_t*>(vxAllocArray(size_t(m_length) + 1, 2, 0, true));
    int i = 0;
    for (; i < m_length && units[i] < 128; i++)
        out[i] = lower ? AsciiToLower(uint8_t(units[i])) : AsciiToUpper(uint8_t(units[i]));
    for (; i < m_length; i++)
        out[i] = lower ? tervinx::toLowerUnit(units[i]) : tervinx::toUpperUnit(units[i]);
    out[m_length] = 0;
    StringRep16* s = new (gc) StringRep16(out, m_length, m_codePage);
    vxFree(out);
    return s;
}

StringRep16* StringRep16::ToLowerCase() { return CaseConverted(true); }
StringRep16* StringRep16::ToUpperCase() { return CaseConverted(false); }

StringRep16* StringRep16::GetLowerCaseForm()
{
    if (m_lower)
        return m_lower;
    const uint16_t* units = GetBuffer();
    bool unchanged = true;
    for (int i = 0; i < m_length && unchanged; i++)
        unchanged = units[i] < 128 && AsciiToLower(uint8_t(units[i])) == units[i];
    if (unchanged) {
        VXgc::writeBarrier(&m_lower, this);
        return this;
    }
    StringRep16* lower = ToLowerCase();
    if (CorePlayer* player = PlayerOfString(this)) {
        if (StringRep16* interned = player->InternStringRep16(lower).GetName())
            lower = interned;
    }
    VXgc::writeBarrier(&lower->m_lower, lower);
    VXgc::writeBarrier(&m_lower, lower);
    return lower;
}

// ---- Makers ------------------------------------------------------------------------------

StringRep16* MakeStringRep16FromUnits(CorePlayer* player, const uint16_t* units, int count, int version)
{
    if (!units || count == 0 || units[0] == 0)
        return player->m_emptyString;
    return new (player->m_gc) StringRep16(units, count, version < 6);
}

StringRep16* MakeStringRep16FromWide(CorePlayer* player, const uint16_t* units, int version)
{
    return MakeStringRep16FromUnits(player, units, units ? int(WideStrLen(units)) : 0, version);
}

StringRep16* MakeStringRep16FromCharCode(CorePlayer* player, double code, int version)
{
    // Truncated to 16 bits the way a double-to-uint32 conversion would.
    double t = std::isfinite(code) ? std::trunc(code) : 0.0;
    t = std::fmod(t, 65536.0);
    if (t < 0)
        t += 65536.0;
    const uint16_t units[2] = {uint16_t(t), 0};
    return MakeStringRep16FromUnits(player, units, units[0] ? 1 : 0, version);
}

StringRep16* MakeStringRep16FromString(CorePlayer* player, tervinx::String* string)
{
    if (!string || string->length() == 0)
        return player->m_emptyString;
    const int n = string->length();
    uint16_t* units = static_cast<uint16_t*>(vxAllocArray(size_t(n) + 1, 2, 0, true));
    for (int i = 0; i < n; i++)
        units[i] = string->charAt(i);
    units[n] = 0;
    // Embedded 0 units end the text, as they end every 16-bit text here.
    StringRep16* s = MakeStringRep16FromUnits(player, units, n, 6);
    vxFree(units);
    return s;
}

uint16_t* DecodeUTF8Text(const char* text, uint16_t* local, int* count)
{
    const size_t length = std::strlen(text);
    CheckStringRep16Length(int64_t(length));
    uint16_t* units = length < kLocalDecodeUnits ? local : static_cast<uint16_t*>(vxAllocArray(length + 1, 2, 0, true));
    // At most one unit per byte, so the output always fits; a sequence cut
    // by the end leaves a 0 unit last, which is not part of the text.
    size_t n = UTF8ToUTF16(text, length, units, length);
    if (n > 0 && units[n - 1] == 0)
        n--;
    units[n] = 0;
    *count = int(n);
    return units;
}

StringRep16* MakeStringRep16(CorePlayer* player, const char* text, int version)
{
    if (!text || !*text)
        return player->m_emptyString;
    if (version < 6) {
        int n = 0;
        uint16_t* units = PackCodePageText(text, &n);
        StringRep16* s = MakeStringRep16FromUnits(player, units, n, version);
        vxFree(units);
        return s;
    }
    uint16_t local[kLocalDecodeUnits];
    int n = 0;
    uint16_t* units = DecodeUTF8Text(text, local, &n);
    StringRep16* s = MakeStringRep16FromUnits(player, units, n, version);
    if (units != local)
        vxFree(units);
    return s;
}

// ---- WideStringBuffer --------------------------------------------------------------------

namespace {
uint16_t* newUnits(int capacity)
{
    return static_cast<uint16_t*>(vxAllocArray(size_t(capacity), 2, VXgc::SizeClassMalloc::kZero, true));
}

// Capacities are int: growth that would leave that range ends in the
// too-large abort instead of a wrapped size.
int checkedCapacity(int64_t capacity)
{
    if (capacity > std::numeric_limits<int>::max())
        VXgc::GCHeap::abortTooLarge();
    return int(capacity);
}
} // namespace

void WideStringBuffer::Init(int capacity)
{
    m_capacity = capacity > 0 ? capacity : 1;
    m_buf = newUnits(m_capacity);
    m_length = 0;
}

void WideStringBuffer::Reserve(int capacity)
{
    uint16_t* buf = newUnits(capacity);
    if (m_buf) {
        std::memcpy(buf, m_buf, size_t(m_length) * 2);
        vxFree(m_buf);
    }
    m_buf = buf;
    m_capacity = capacity;
}

void WideStringBuffer::AppendUnit(uint16_t unit)
{
    if (m_length + 1 >= m_capacity)
        Reserve(checkedCapacity(int64_t(m_capacity) * 2 + (m_capacity == 0 ? 2 : 0)));
    m_buf[m_length++] = unit;
    m_buf[m_length] = 0;
}

void WideStringBuffer::AppendUnits(const uint16_t* units, int count)
{
    if (count <= 0)
        return;
    if (int64_t(m_length) + count >= m_capacity)
        Reserve(checkedCapacity(int64_t(count) + 2 * int64_t(m_capacity) + 1));
    std::memcpy(m_buf + m_length, units, size_t(count) * 2);
    m_length += count;
    m_buf[m_length] = 0;
}

void WideStringBuffer::AppendString(StringRep16* string)
{
    if (string)
        AppendUnits(string->GetBuffer(), string->m_length);
}

void WideStringBuffer::Free()
{
    if (m_buf)
        vxFree(m_buf);
    m_buf = nullptr;
    m_capacity = m_length = 0;
}

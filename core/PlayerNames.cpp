// The player's classic-name table: interning, its rebuild, and the purge of
// names the collector found dead; index and number names.

#include "core/CorePlayer.h"

#include "core/NumberText.h"
#include "core/ScriptNameTable.h"
#include "core/StringRep16.h"
#include "platform/PlatformCodePage.h"
#include "platform/StringHelpers.h"
#include "tervinx/runtime/String.h"
#include "vxgc/GC.h"
#include "vxgc/VXAlloc.h"

#include <cmath>
#include <cstring>

namespace {

constexpr uintptr_t kSlotEmpty = 0;
constexpr uintptr_t kSlotDeleted = 1;
constexpr uintptr_t kFilterBits = 7;
// Indexes above this are never cached.
constexpr int kMaxCachedIndex = 999999;

// The name hash, over ASCII-lower-cased units so that names differing only
// in ASCII case meet in one probe chain (old content compares them equal).
uint32_t hashName(const uint16_t* text)
{
    uint32_t h = 0;
    for (; *text; text++) {
        uint16_t c = *text;
        if (c < 128)
            c = AsciiToLower(uint8_t(c));
        h = (h << 4) ^ uint32_t(int32_t(h) >> 28) ^ c;
    }
    return h;
}

StringRep16* slotName(uintptr_t slot) { return reinterpret_cast<StringRep16*>(slot & ~kFilterBits); }

uintptr_t slotValue(StringRep16* name)
{
    const uint16_t first = name->m_length ? name->m_buf[0] : 0;
    return reinterpret_cast<uintptr_t>(name) | (first & kFilterBits);
}

bool equalNoCase(const StringRep16* name, const uint16_t* text)
{
    const uint16_t* a = name->m_buf;
    for (int i = 0;; i++) {
        uint16_t x = a[i], y = text[i];
        if (x < 128)
            x = AsciiToLower(uint8_t(x));
        if (y < 128)
            y = AsciiToLower(uint8_t(y));
        if (x != y)
            return false;
        if (x == 0)
            return true;
    }
}

// The integer a name's whole text spells (blanks, one sign, digits), when
// it spells one within 32 bits.
bool nameIntValue(const uint16_t* text, int32_t* out)
{
    bool negative = false;
    text = SkipBlanksAndSign(text, &negative);
    if (!*text)
        return false;
    int64_t value = 0;
    for (; *text; text++) {
        if (*text < '0' || *text > '9')
            return false;
        value = value * 10 + (*text - '0');
        // A longer number would name some other index after wrapping.
        if (value > int64_t(INT32_MAX) + 1)
            return false;
    }
    value = negative ? -value : value;
    if (value > INT32_MAX)
        return false;
    *out = int32_t(value);
    return true;
}

} // namespace

int CorePlayer::FindNameSlot(const uint16_t* text, uint32_t hash)
{
    if (5 * (uint64_t(m_internCount) + m_internDeleted) + 5 > 4 * uint64_t(m_internTableSize))
        RehashNameTable(m_internTableSize < 2 * m_internCount ? m_internTableSize * 2 : m_internTableSize);
    const bool noCase = GetExecutingSwfVersion() <= 5;
    const uint32_t mask = m_internTableSize - 1;
    const uintptr_t filter = text[0] & kFilterBits;
    uint32_t index = hash & 0x7FFFFFFF & mask;
    int firstDeleted = -1;
    for (uint32_t step = 7;; step++) {
        const uintptr_t slot = m_internTable[index];
        if (slot == kSlotEmpty)
            return firstDeleted >= 0 ? firstDeleted : int(index);
        if (slot == kSlotDeleted) {
            if (firstDeleted < 0)
                firstDeleted = int(index);
        } else if ((slot & kFilterBits) == filter) {
            StringRep16* name = slotName(slot);
            if (noCase ? equalNoCase(name, text) : name->CompareToText(text, false) == 0)
                return int(index);
        }
        index = (index + step) & mask;
    }
}

void CorePlayer::RehashNameTable(uint32_t capacity)
{
    uintptr_t* old = m_internTable;
    const uint32_t oldSize = m_internTableSize;
    m_internTable = static_cast<uintptr_t*>(
        vxAllocArray(capacity, sizeof(uintptr_t), VXgc::SizeClassMalloc::kZero, true));
    m_internTableSize = capacity;
    m_internDeleted = 0;
    const uint32_t mask = capacity - 1;
    for (uint32_t i = 0; i < oldSize; i++) {
        if (old[i] <= kFilterBits)
            continue;
        StringRep16* name = slotName(old[i]);
        uint32_t index = hashName(name->m_buf) & 0x7FFFFFFF & mask;
        for (uint32_t step = 7; m_internTable[index] != kSlotEmpty; step++)
            index = (index + step) & mask;
        m_internTable[index] = slotValue(name);
    }
    vxFree(old);
}

ScriptAtom CorePlayer::InsertName(StringRep16* name, int slot)
{
    if (m_internTable[slot] == kSlotDeleted)
        m_internDeleted--;
    m_internTable[slot] = slotValue(name);
    m_internCount++;
    int32_t value;
    if (nameIntValue(name->m_buf, &value)) {
        name->m_hasIntValue = true;
        name->m_intValue = value;
    }
    name->m_interned = true;
    return ScriptAtom::Name(name);
}

ScriptAtom CorePlayer::InternUTF16(const uint16_t* text)
{
    if (!text || !*text)
        return m_names[kNameEmpty];
    const int slot = FindNameSlot(text, hashName(text));
    if (m_internTable[slot] > kFilterBits)
        return ScriptAtom::Name(slotName(m_internTable[slot]));
    StringRep16* name = new (m_gc) StringRep16(text, -1, GetExecutingSwfVersion() < 6);
    return InsertName(name, slot);
}

ScriptAtom CorePlayer::InternStringRep16(StringRep16* string)
{
    if (!string || string->Length() == 0)
        return m_names[kNameEmpty];
    const uint16_t* text = string->GetBuffer();
    const int slot = FindNameSlot(text, hashName(text));
    if (m_internTable[slot] > kFilterBits)
        return ScriptAtom::Name(slotName(m_internTable[slot]));
    return InsertName(string, slot);
}

ScriptAtom CorePlayer::InternString(const char* name, int swfVersion)
{
    if (!name || !*name)
        return m_names[kNameEmpty];
    if (swfVersion < 6) {
        int count = 0;
        uint16_t* units = PackCodePageText(name, &count);
        ScriptAtom atom = InternUTF16(units);
        vxFree(units);
        return atom;
    }
    uint16_t local[kLocalDecodeUnits];
    int n = 0;
    uint16_t* units = DecodeUTF8Text(name, local, &n);
    ScriptAtom atom = InternUTF16(units);
    if (units != local)
        vxFree(units);
    return atom;
}

ScriptAtom CorePlayer::Intern(const char* name) { return InternString(name, m_rootSwfVersion); }

ScriptAtom CorePlayer::InternVMString(tervinx::String* string)
{
    if (!string || string->length() == 0)
        return m_names[kNameEmpty];
    const int n = string->length();
    uint16_t* units = static_cast<uint16_t*>(vxAllocArray(size_t(n) + 1, 2, 0, true));
    for (int i = 0; i < n; i++)
        units[i] = string->charAt(i);
    units[n] = 0;
    ScriptAtom atom = InternUTF16(units);
    vxFree(units);
    return atom;
}

void CorePlayer::PurgeDeadNames()
{
    if (!m_internTable)
        return;
    for (uint32_t i = 0; i < m_internTableSize; i++) {
        const uintptr_t slot = m_internTable[i];
        if (slot > kFilterBits && !m_gc->isMarked(slotName(slot))) {
            m_internTable[i] = kSlotDeleted;
            m_internDeleted++;
            m_internCount--;
        }
    }
    for (int i = 0; i < m_indexNamesCapacity; i++) {
        if (m_indexNames[i] && !m_gc->isMarked(m_indexNames[i]))
            m_indexNames[i] = nullptr;
    }
    SweepDeadSharedObjects();
}

ScriptAtom CorePlayer::InternIndex(int index)
{
    bool cacheable = index >= 0;
    if (cacheable && index >= m_indexNamesCapacity) {
        const int grown = m_indexNamesCapacity * 5 / 4;
        if (index >= grown || index > kMaxCachedIndex) {
            cacheable = false;
        } else {
            StringRep16** names = static_cast<StringRep16**>(
                vxAllocArray(size_t(grown), sizeof(StringRep16*), VXgc::SizeClassMalloc::kZero, true));
            std::memcpy(names, m_indexNames, sizeof(StringRep16*) * size_t(m_indexNamesCapacity));
            vxFree(m_indexNames);
            m_indexNames = names;
            m_indexNamesCapacity = grown;
        }
    }
    if (cacheable && m_indexNames[index])
        return ScriptAtom::Name(m_indexNames[index]);
    uint16_t digits[16];
    IntToStringRadix16(index, digits, 10);
    ScriptAtom atom = InternUTF16(digits);
    if (cacheable)
        m_indexNames[index] = atom.GetName();
    return atom;
}

ScriptAtom CorePlayer::InternNumber(double value)
{
    uint16_t text[kFormatNumberBufferUnits];
    FormatNumber16(value, text, 0, 15);
    return InternUTF16(text);
}

ScriptAtom CorePlayer::MakeNumber(double value)
{
    constexpr double kLimit = double(1 << 28);
    if (value >= -kLimit && value < kLimit && value == std::trunc(value)) {
        const int32_t i = int32_t(value);
        return ScriptAtom::FromWord(uintptr_t(intptr_t(i) * 8) | ScriptAtom::kInteger);
    }
    double* box = static_cast<double*>(m_gc->alloc(sizeof(double), 0));
    *box = value;
    return ScriptAtom::FromWord(reinterpret_cast<uintptr_t>(box) | ScriptAtom::kDouble);
}

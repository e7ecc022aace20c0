#include "tervinx/runtime/StringInternTable.h"

#include "tervinx/runtime/String.h"
#include "vxgc/GC.h"
#include "vxgc/VXAlloc.h"

namespace tervinx {

namespace {

uintptr_t* newSlots(int32_t n) { return static_cast<uintptr_t*>(vxAllocArray(size_t(n), sizeof(uintptr_t), VXgc::kAllocZero, true)); }

void releaseSlots(uintptr_t* slots, int32_t n)
{
    for (int32_t i = n - 1; i >= 0; i--) {
        if (slots[i] > StringInternTable::kDeleted)
            reinterpret_cast<String*>(slots[i])->DecrementRef();
    }
    vxFree(slots);
}

// Whether entry holds exactly the canonical decimal text of value.
bool entryIsUint(String* entry, uint32_t value)
{
    char digits[10];
    int32_t n = 0;
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value);
    if (entry->length() != n)
        return false;
    for (int32_t i = 0; i < n; i++)
        if (entry->charAt(i) != uint8_t(digits[n - 1 - i]))
            return false;
    return true;
}

} // namespace

StringInternTable::StringInternTable()
    : m_strings(newSlots(kInitialSize))
    , m_size(kInitialSize)
    , m_count(0)
    , m_deleted(0)
{
}

StringInternTable::~StringInternTable()
{
    if (m_strings)
        releaseSlots(m_strings, m_size);
    m_strings = nullptr;
    m_size = 0;
    m_count = m_deleted = 0;
}

void StringInternTable::growIfNeeded()
{
    const int64_t n = m_size;
    if (n * 4 < (int64_t(m_count) + m_deleted) * 5 + 5) {
        if (n < 2 * int64_t(m_count)) {
            if (m_size > (1 << 29))
                VXgc::GCHeap::abortTooLarge();
            rebuild(m_size * 2);
        } else {
            rebuild(m_size); // mostly deleted markers: purge them
        }
    }
}

template <class Match> int32_t StringInternTable::probe(int32_t hash, Match match)
{
    growIfNeeded();
    const uint32_t mask = uint32_t(m_size - 1);
    uint32_t i = uint32_t(hash) & 0x7FFFFFFF & mask;
    uint32_t step = 7;
    int32_t firstDeleted = -1;
    for (;;) {
        const uintptr_t w = m_strings[i];
        if (w == 0)
            return firstDeleted >= 0 ? firstDeleted : int32_t(i);
        if (w == kDeleted) {
            if (firstDeleted < 0)
                firstDeleted = int32_t(i);
        } else if (match(reinterpret_cast<String*>(w))) {
            return int32_t(i);
        }
        i = (i + step++) & mask;
    }
}

int32_t StringInternTable::probeString(const String* key)
{
    return probe(key->hashCode(), [key](String* e) { return e == key || e->equals(key); });
}

int32_t StringInternTable::probeLatin1(const uint8_t* chars, int32_t length)
{
    return probe(String::hashLatin1Bytes(chars, length), [chars, length](String* e) {
        return e->equalsLatin1(reinterpret_cast<const char*>(chars), length);
    });
}

int32_t StringInternTable::probeUTF16(const uint16_t* units, int32_t length)
{
    return probe(String::hashUTF16Units(units, length),
                 [units, length](String* e) { return e->equalsUTF16(units, length); });
}

int32_t StringInternTable::probeUint(uint32_t value)
{
    return probe(String::hashUintDigits(value), [value](String* e) { return entryIsUint(e, value); });
}

void StringInternTable::insertAt(int32_t i, String* s)
{
    if (m_strings[i] == kDeleted)
        m_deleted--;
    m_strings[i] = reinterpret_cast<uintptr_t>(s);
    s->IncrementRef();
    m_count++;
    s->setInterned();
}

void StringInternTable::rebuild(int32_t m)
{
    uintptr_t* old = m_strings;
    const int32_t oldSize = m_size;
    uintptr_t* fresh = newSlots(m);
    const uint32_t mask = uint32_t(m - 1);
    for (int32_t j = 0; j < oldSize; j++) {
        if (old[j] <= kDeleted)
            continue;
        String* s = reinterpret_cast<String*>(old[j]);
        uint32_t i = uint32_t(s->hashCode()) & mask;
        uint32_t step = 7;
        while (fresh[i] != 0)
            i = (i + step++) & mask;
        fresh[i] = old[j];
        s->IncrementRef();
    }
    m_strings = fresh;
    m_size = m;
    m_deleted = 0;
    releaseSlots(old, oldSize);
}

void StringInternTable::presweep(VXgc::GC* gc)
{
    for (int32_t i = 0; i < m_size; i++) {
        const uintptr_t w = m_strings[i];
        if (w > kDeleted && !gc->isMarked(reinterpret_cast<void*>(w))) {
            m_strings[i] = kDeleted;
            reinterpret_cast<String*>(w)->DecrementRef();
            m_deleted++;
            m_count--;
        }
    }
}

} // namespace tervinx

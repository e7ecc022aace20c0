#include "platform/HashTable.h"

#include "platform/StringHelpers.h"
#include "vxgc/VXAlloc.h"

#include <climits>
#include <cstring>

namespace {

// Bucket arrays use the counted array form, whose count header sits this far
// ahead of the address handed out.
constexpr size_t kArrayHeader = 8;

} // namespace

HashTable::HashTable(int size) : m_buckets(nullptr), m_numItems(0), m_size(0)
{
    if (size <= 0)
        return;
    Bucket** buckets = HashTable::AllocBuckets(size);
    if (!buckets)
        return;
    std::memset(buckets, 0, sizeof(Bucket*) * static_cast<size_t>(size));
    m_buckets = buckets;
    m_size = size;
}

HashTable::~HashTable()
{
    // Runs after a subclass destructor has already disposed the entries with
    // its own hooks; whatever is left goes with the base hooks.
    RemoveAll();
    FreeBuckets(m_buckets);
    m_buckets = nullptr;
}

void HashTable::Init(int size)
{
    if (m_buckets) {
        // Re-initialising must not strand the old entries and array.
        RemoveAll();
        FreeBuckets(m_buckets);
        m_buckets = nullptr;
    }
    m_numItems = 0;
    m_size = 0;
    if (size <= 0)
        return;
    Bucket** buckets = AllocBuckets(size);
    if (!buckets)
        return;
    std::memset(buckets, 0, sizeof(Bucket*) * static_cast<size_t>(size));
    m_buckets = buckets;
    m_size = size;
}

HashTable::Bucket* HashTable::AllocNode()
{
    return static_cast<Bucket*>(vxAlloc(sizeof(Bucket), 0, VXgc::kAllocZero));
}

void HashTable::FreeNode(Bucket* node)
{
    if (node)
        vxFree(node);
}

HashTable::Bucket** HashTable::AllocBuckets(int n)
{
    if (n <= 0)
        return nullptr;
    return static_cast<Bucket**>(vxAllocArray(static_cast<size_t>(n), sizeof(Bucket*), 0, false));
}

void HashTable::FreeBuckets(Bucket** buckets)
{
    if (buckets)
        vxFree(reinterpret_cast<char*>(buckets) - kArrayHeader);
}

uint32_t HashTable::Hash(Key key)
{
    // Pointer keys of the 64-bit build keep their high half in the hash.
    if constexpr (sizeof(Key) > sizeof(uint32_t))
        return static_cast<uint32_t>(key ^ (static_cast<uint64_t>(key) >> 32));
    else
        return static_cast<uint32_t>(key);
}

bool HashTable::KeysEqual(Key entryKey, Key key)
{
    return entryKey == key;
}

void HashTable::DisposeEntry(Key, void*) {}

HashTable::Bucket** HashTable::FindSlot(Key key)
{
    uint32_t index = Hash(key) % static_cast<uint32_t>(m_size);
    for (Bucket** link = &m_buckets[index]; *link; link = &(*link)->next) {
        if (KeysEqual((*link)->key, key))
            return link;
    }
    return nullptr;
}

bool HashTable::LookupItem(Key key, void** outValue)
{
    if (!m_buckets)
        return false;
    Bucket** slot = FindSlot(key);
    if (!slot)
        return false;
    *outValue = (*slot)->value;
    return true;
}

bool HashTable::InsertItem(Key key, void* value)
{
    if (!m_buckets)
        return false;
    if (Bucket** slot = FindSlot(key)) {
        Bucket* entry = *slot;
        // Putting back the very same entry must not dispose of what it keeps.
        if (entry->key == key && entry->value == value)
            return true;
        DisposeEntry(entry->key, entry->value);
        entry->key = key;
        entry->value = value;
    } else {
        Bucket* node = AllocNode();
        if (!node)
            return false;
        uint32_t index = Hash(key) % static_cast<uint32_t>(m_size);
        node->next = m_buckets[index];
        node->key = key;
        node->value = value;
        m_buckets[index] = node;
        ++m_numItems;
    }
    if (m_numItems >= m_size / 2)
        Grow();
    return true;
}

bool HashTable::RemoveItem(Key key)
{
    if (!m_buckets)
        return false;
    Bucket** slot = FindSlot(key);
    if (!slot)
        return false;
    Bucket* entry = *slot;
    *slot = entry->next; // unlinked before the hooks run, so they see a consistent table
    --m_numItems;
    DisposeEntry(entry->key, entry->value);
    FreeNode(entry);
    return true;
}

void HashTable::RemoveAll()
{
    if (m_numItems == 0 || !m_buckets)
        return;
    for (int i = 0; i < m_size; ++i) {
        while (Bucket* entry = m_buckets[i]) {
            m_buckets[i] = entry->next;
            --m_numItems;
            DisposeEntry(entry->key, entry->value);
            FreeNode(entry);
        }
    }
    m_numItems = 0;
}

bool HashTable::Grow()
{
    if (!m_buckets || m_size > INT_MAX / 2)
        return false;
    int newSize = m_size * 2;
    Bucket** buckets = AllocBuckets(newSize);
    if (!buckets)
        return false;
    std::memset(buckets, 0, sizeof(Bucket*) * static_cast<size_t>(newSize));
    for (int i = 0; i < m_size; ++i) {
        Bucket* entry = m_buckets[i];
        while (entry) {
            Bucket* next = entry->next;
            uint32_t index = Hash(entry->key) % static_cast<uint32_t>(newSize);
            entry->next = buckets[index];
            buckets[index] = entry;
            entry = next;
        }
    }
    FreeBuckets(m_buckets);
    m_buckets = buckets;
    m_size = newSize;
    return true;
}

template <typename Visit>
void HashTable::Walk(Visit visit)
{
    if (m_numItems == 0)
        return;
    for (int i = 0; i < m_size; ++i) {
        for (Bucket* entry = m_buckets[i]; entry; entry = entry->next) {
            if (!visit(entry))
                return;
        }
    }
}

void HashTable::ForEach(void (*fn)(void* value, void* user), void* user)
{
    Walk([&](Bucket* entry) {
        fn(entry->value, user);
        return true;
    });
}

void HashTable::ForEachUntil(bool (*fn)(void* value, void* user), void* user)
{
    Walk([&](Bucket* entry) { return fn(entry->value, user); });
}

void HashTable::ForEachKeyValue(void (*fn)(Key key, void* value, void* user), void* user)
{
    Walk([&](Bucket* entry) {
        fn(entry->key, entry->value, user);
        return true;
    });
}

void HashTable::ForEachKeyValueUntil(bool (*fn)(Key key, void* value, void* user), void* user)
{
    Walk([&](Bucket* entry) { return fn(entry->key, entry->value, user); });
}

uint32_t HashStringNoCase(const char* text)
{
    uint32_t h = 0;
    if (!text)
        return h;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        h = ((h << 4) | (h >> 28)) ^ AsciiToUpper(*p);
    return h;
}

StringHashTable::StringHashTable(int size) : HashTable(size), m_flags(0) {}

StringHashTable::~StringHashTable()
{
    RemoveAll(); // with this class's hooks, so owned keys are freed
}

bool StringHashTable::InsertItem(const char* key, void* value)
{
    // Re-inserting the very string an entry already owns must not free it
    // and keep the freed pointer; only the value changes.
    if ((m_flags & kOwnsKeys) && key && m_buckets) {
        if (Bucket** slot = FindSlot(ToKey(key)); slot && (*slot)->key == ToKey(key)) {
            (*slot)->value = value;
            return true;
        }
    }
    return HashTable::InsertItem(ToKey(key), value);
}

uint32_t StringHashTable::Hash(Key key)
{
    return HashStringNoCase(reinterpret_cast<const char*>(key));
}

bool StringHashTable::KeysEqual(Key entryKey, Key key)
{
    return StrEqualMaybeNoCase(reinterpret_cast<const char*>(entryKey), reinterpret_cast<const char*>(key),
                               (m_flags & kCaseSensitive) != 0);
}

void StringHashTable::DisposeEntry(Key key, void*)
{
    if ((m_flags & kOwnsKeys) && key)
        vxFree(reinterpret_cast<void*>(key));
}

#pragma once

// The player's separately chained map from a word-sized key (an integer, a
// pointer or a pointer to a NUL-terminated string) to a pointer value. Its
// policies live in virtual hooks: node and bucket allocation, hashing and
// comparison, and what happens to an entry's key and value when it goes.
// Not thread-safe: each table is used from one thread or under its owner's
// lock.

#include <cstddef>
#include <cstdint>

class HashTable {
public:
    using Key = uintptr_t;

    struct Bucket {
        Bucket* next;
        Key key;
        void* value;
    };

    explicit HashTable(int size);
    virtual ~HashTable();

    HashTable(const HashTable&) = delete;
    HashTable& operator=(const HashTable&) = delete;

    // Initialises the bucket array through the current AllocBuckets (for
    // subclasses that allocate differently); does not free an existing one.
    void Init(int size);

    bool LookupItem(Key key, void** outValue);
    // Inserts or replaces. False only when there is no bucket array or a node
    // could not be had (the table is then unchanged).
    bool InsertItem(Key key, void* value);
    bool RemoveItem(Key key);
    void RemoveAll();
    // Doubles the bucket array; false (and nothing changed) when there is no
    // array or no new one could be had.
    bool Grow();

    // Visits buckets in index order, chains from head to tail. A callback must
    // not remove or free the entry it is visiting.
    void ForEach(void (*fn)(void* value, void* user), void* user);
    void ForEachUntil(bool (*fn)(void* value, void* user), void* user);
    void ForEachKeyValue(void (*fn)(Key key, void* value, void* user), void* user);
    void ForEachKeyValueUntil(bool (*fn)(Key key, void* value, void* user), void* user);

    int Count() const { return m_numItems; }
    int BucketCount() const { return m_size; }

protected:
    virtual Bucket* AllocNode();
    virtual void FreeNode(Bucket* node);
    virtual Bucket** AllocBuckets(int n);
    virtual void FreeBuckets(Bucket** buckets);
    virtual uint32_t Hash(Key key);
    virtual bool KeysEqual(Key entryKey, Key key);
    virtual void DisposeEntry(Key key, void* value);

    // The link that points at the entry of key, or null; needs a bucket array.
    Bucket** FindSlot(Key key);

    Bucket** m_buckets;
    int m_numItems;
    int m_size;

private:
    // Calls visit(entry) for every entry in ForEach's order until it gives false.
    template <typename Visit>
    void Walk(Visit visit);
};

// Case-insensitive hash of a NUL-terminated string: h = rotl(h, 4) XOR the
// upper-cased byte, so keys equal with or without regard to case share a
// bucket. 0 for null.
uint32_t HashStringNoCase(const char* text);

// Keys are NUL-terminated strings.
class StringHashTable : public HashTable {
public:
    enum : uint8_t {
        kCaseSensitive = 1, // compare keys byte for byte
        kOwnsKeys = 2,      // free a key (vxFree) when its entry goes
    };

    explicit StringHashTable(int size);
    ~StringHashTable() override;

    bool LookupItem(const char* key, void** outValue) { return HashTable::LookupItem(ToKey(key), outValue); }
    bool InsertItem(const char* key, void* value);
    bool RemoveItem(const char* key) { return HashTable::RemoveItem(ToKey(key)); }

    uint8_t m_flags;

protected:
    uint32_t Hash(Key key) override;
    bool KeysEqual(Key entryKey, Key key) override;
    void DisposeEntry(Key key, void* value) override;

private:
    static Key ToKey(const char* key) { return reinterpret_cast<Key>(key); }
};

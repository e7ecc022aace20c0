#pragma once

// The VM's open-addressing map from key atom to value atom: the dynamic
// properties of script objects, sparse arrays, dictionaries and the core's
// caches. The table itself is a few words embedded in its owner; the pairs
// live in a separate collected block (word 2i key, 2i+1 value) that is
// replaced when the table grows. Keys compare by their atom bits, so string
// keys must be interned.
//
// Key words: 0 an empty slot, 4 (undefined) in key and value a deleted pair,
// anything else a live key. With DontEnum support bit 0 of a stored key is
// its not-enumerable mark, so such tables hold only interned strings and
// integers as keys; tables keyed by objects, namespaces or doubles are made
// without it.
//
// A table without a block must lie inside a collected object: put, grow and
// next take the collector from their owner then.

#include "tervinx/runtime/Forward.h"
#include "tervinx/runtime/Atom.h"
#include "vxgc/GCObject.h"

#include <cstddef>
#include <cstdint>

namespace tervinx {

// The pair block: its words are traced as atoms, in steps of 500 words.
// A table with DontEnum support uses the DontEnum class, whose tracer clears
// the mark bit of key words first: a marked integer key would otherwise read
// as a double's pointer. The enumeration cache words after the pairs are
// kept as integer atoms for the same reason.
class AtomArray : public VXgc::GCTraceableObject {
public:
    static constexpr size_t kHeader = sizeof(void*);
    AtomArray() {} // keeps the zeroed words
    bool gcTrace(VXgc::GC* gc, size_t cursor) override;
    Atom* words() { return reinterpret_cast<Atom*>(reinterpret_cast<char*>(this) + kHeader); }
    const Atom* words() const { return reinterpret_cast<const Atom*>(reinterpret_cast<const char*>(this) + kHeader); }
    // Words the block has room for (its size class may give more than asked).
    uint32_t wordCapacity() const;

protected:
    bool traceWords(VXgc::GC* gc, size_t cursor, Atom keyMask);
};

class DontEnumAtomArray : public AtomArray {
public:
    DontEnumAtomArray() {}
    bool gcTrace(VXgc::GC* gc, size_t cursor) override;
};

class InlineHashtable {
public:
    // Table-word flag bits.
    enum : uintptr_t {
        kDontEnumSupport = 1,
        kHasDeletedItems = 2,
        kHasIterIndex = 4,
        kFlagMask = 7,
    };
    // Most words one block may hold (2^26 pairs).
    static constexpr uint32_t kMaxWords = 0x8000000;
    static constexpr uint32_t kMaxOccupied = 0x7FFFFFF; // 27-bit field

    InlineHashtable() = default;
    InlineHashtable(const InlineHashtable&) = delete;
    InlineHashtable& operator=(const InlineHashtable&) = delete;

    // A zeroed block for at least n pairs' worth of words (2 × the power of
    // two at or above n); flag bits are kept.
    void initialize(VXgc::GC* gc, int32_t capacity);
    // Switch on before keys are stored.
    void setDontEnumSupport();
    bool hasDontEnumSupport() const { return (m_table & kDontEnumSupport) != 0; }

    // Word index of the key's pair or of the empty slot ending the probe;
    // wordCount() when there is neither.
    uint32_t find(Atom key) const;
    uint32_t find(String* key) const;
    Atom get(Atom key) const;
    bool contains(Atom key) const;
    // Adds or replaces; grows first when the table is full (also when the
    // key is present). A rehash beyond the limit with a toplevel goes
    // through raiseScriptLimit and stores nothing; without one it is the
    // heap's too-large abort.
    void put(Atom key, Atom value, Toplevel* toplevel = nullptr);
    // For callers that have made room already.
    void putNoGrow(Atom key, Atom value);
    Atom remove(Atom key);
    bool isEnumerable(Atom key) const;
    void setEnumerable(Atom key, bool enumerable);

    // Enumeration, 1-based: integer keys first, then the others, each in
    // position order. next(0) starts; 0 means the end.
    int32_t next(int32_t index);
    Atom keyAt(int32_t index);
    Atom valueAt(int32_t index);
    void removeAt(int32_t index);

    // The rehash: same size when deleted pairs exist, else double. Answers
    // false (table unchanged) when the limit refused it.
    bool grow(Toplevel* toplevel = nullptr);
    // The word count a rehash moves to (same when deleted pairs exist, else
    // doubled; 2 from none); 0 when it would pass kMaxWords.
    static uint32_t rehashWordCount(uint32_t words, bool hasDeleted);
    bool isFull() const;
    // Removes (as remove does) every pair whose key (or value) is a weak
    // reference word whose object is gone; answers how many.
    uint32_t removeDeadWeakPairs(bool inKeys);
    // Releases every key and value, frees the block, zeroes the table.
    void destroy();

    // ---- shape
    AtomArray* block() const { return reinterpret_cast<AtomArray*>(m_table & ~kFlagMask); }
    Atom* atoms() const { return block() ? block()->words() : nullptr; }
    // Words of the pair area (twice the pair count).
    uint32_t wordCount() const { return capCode() ? 1u << (capCode() - 1) : 0; }
    uint32_t pairCount() const { return wordCount() / 2; }
    // Live plus deleted pairs.
    uint32_t occupied() const;
    bool hasDeletedItems() const { return (m_table & kHasDeletedItems) != 0; }
    bool hasIterIndex() const { return (m_table & kHasIterIndex) != 0; }
    uint64_t bytesUsed() const;

    // The owner's tracer calls this: marks the pair block.
    void gcTrace(VXgc::GC* gc) const;

    static constexpr Atom kEmpty = 0;
    static constexpr Atom kDeleted = undefinedAtom;

private:
    uint32_t capCode() const;
    void setSize(uint32_t occupied, uint32_t capCode);
    Atom mask() const { return hasDontEnumSupport() ? ~Atom(1) : ~Atom(0); }
    VXgc::GC* collector() const;
    void setBlock(VXgc::GC* gc, AtomArray* block, uintptr_t flags);
    static AtomArray* allocBlock(VXgc::GC* gc, uint32_t words, bool dontEnum);
    static uint32_t probe(const Atom* atoms, uint32_t pairs, Atom key, Atom mask);
    void storeNew(uint32_t pos, Atom key, Atom value);
    void removePosition(uint32_t pos);
    void installIterCache();
    // Position (word index) of enumeration index i; words + 1 past the end.
    uint32_t positionOf(int32_t index, bool* intPass);
    bool isIntKey(Atom k) const { return (k & 7) == kIntptrType; }
    bool isOtherLiveKey(Atom k) const;
    void setCache(uint32_t index, uint32_t position);

    uintptr_t m_table = 0;
#if UINTPTR_MAX == 0xFFFFFFFFu
    uint32_t m_size = 0; // bits 0-26 occupied, 27-31 capacity code
#else
    uint32_t m_occupied = 0;
    uint32_t m_capCode = 0;
#endif
};

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(InlineHashtable) == 8);
#else
static_assert(sizeof(InlineHashtable) == 16);
#endif

} // namespace tervinx

#include "tervinx/runtime/InlineHashtable.h"

#include "tervinx/base/MathUtils.h"
#include "tervinx/base/ScriptLimits.h"
#include "tervinx/runtime/String.h"
#include "vxgc/GC.h"
#include "vxgc/GCWeakRef.h"
#include "vxgc/WriteBarrier.h"

#include <cstring>
#include <new>

namespace tervinx {

namespace {

void releaseAtom(Atom a)
{
    if (atomIsCountedPtr(a))
        VXgc::rcRelease(atomPtr(a));
}

uint32_t bitLength(uint32_t v) { return v ? 32u - uint32_t(__builtin_clz(v)) : 0; }

// Is this word a weak-reference word whose object has gone?
bool isDeadWeak(Atom a)
{
    if ((a & 7) != kDoubleType || !(a & ~Atom(7)))
        return false;
    return static_cast<VXgc::GCWeakRef*>(atomPtr(a))->get() == nullptr;
}

} // namespace

// ---- the pair block

uint32_t AtomArray::wordCapacity() const
{
    return uint32_t((VXgc::GetBlockHeader(this)->size - kHeader) / sizeof(Atom));
}

bool AtomArray::traceWords(VXgc::GC* gc, size_t cursor, Atom keyMask)
{
    const Atom* w = words();
    // Slices start at even words, so even words are keys.
    return VXgc::traceSlice(cursor, wordCapacity(),
                            [&](size_t i) { gc->markExactAtom((i & 1) ? w[i] : (w[i] & keyMask)); });
}

bool AtomArray::gcTrace(VXgc::GC* gc, size_t cursor) { return traceWords(gc, cursor, ~Atom(0)); }

bool DontEnumAtomArray::gcTrace(VXgc::GC* gc, size_t cursor) { return traceWords(gc, cursor, ~Atom(1)); }

// ---- shape

#if UINTPTR_MAX == 0xFFFFFFFFu
uint32_t InlineHashtable::capCode() const { return m_size >> 27; }
uint32_t InlineHashtable::occupied() const { return m_size & kMaxOccupied; }
void InlineHashtable::setSize(uint32_t occupied, uint32_t capCode) { m_size = (capCode << 27) | (occupied & kMaxOccupied); }
#else
uint32_t InlineHashtable::capCode() const { return m_capCode; }
uint32_t InlineHashtable::occupied() const { return m_occupied; }
void InlineHashtable::setSize(uint32_t occupied, uint32_t capCode)
{
    m_occupied = occupied & kMaxOccupied;
    m_capCode = capCode;
}
#endif

VXgc::GC* InlineHashtable::collector() const
{
    if (AtomArray* b = block())
        return VXgc::GetBlockHeader(b)->gc;
    return VXgc::GC::GetGC(this);
}

AtomArray* InlineHashtable::allocBlock(VXgc::GC* gc, uint32_t words, bool dontEnum)
{
    // words <= kMaxWords + 2: the byte count cannot wrap.
    void* p = gc->alloc(AtomArray::kHeader + size_t(words) * sizeof(Atom),
                        VXgc::kZero | VXgc::kContainsPointers | VXgc::kExactlyTraced);
    if (dontEnum)
        return ::new (p) DontEnumAtomArray();
    return ::new (p) AtomArray();
}

void InlineHashtable::setBlock(VXgc::GC* gc, AtomArray* b, uintptr_t flags)
{
    const uintptr_t word = reinterpret_cast<uintptr_t>(b) | flags;
    if (void* container = gc->containerOf(&m_table))
        VXgc::privateWriteBarrier(gc, container, &m_table, reinterpret_cast<const void*>(word));
    else
        m_table = word;
}

void InlineHashtable::setDontEnumSupport()
{
    m_table |= kDontEnumSupport;
    // The tracer must mask the marks from now on.
    if (AtomArray* b = block())
        ::new (b) DontEnumAtomArray();
}

void InlineHashtable::initialize(VXgc::GC* gc, int32_t capacity)
{
    if (block())
        destroy();
    const int32_t pairs = roundUpToPowerOf2(capacity);
    if (pairs <= 0 || uint32_t(pairs) > kMaxWords / 2)
        VXgc::GCHeap::abortTooLarge();
    const uint32_t words = uint32_t(pairs) * 2;
    const uintptr_t flags = m_table & kFlagMask;
    AtomArray* b = allocBlock(gc, words + (hasIterIndex() ? 2 : 0), hasDontEnumSupport());
    setBlock(gc, b, flags);
    setSize(0, bitLength(words));
}

// ---- lookup

uint32_t InlineHashtable::probe(const Atom* atoms, uint32_t pairs, Atom key, Atom m)
{
    const uint32_t pairMask = pairs - 1;
    uint32_t p = uint32_t((key & 0x7FFFFFF8) >> 3) & pairMask;
    const Atom mk = key & m;
    // The steps 8, 9, 10, ... reach every pair of a power-of-two table
    // within 2 x `pairs` probes; a table with no empty slot left (a one-pair
    // table after its first put) ends there instead of looping.
    const uint32_t limit = 2 * pairs + 1;
    for (uint32_t k = 1; k <= limit; k++) {
        const Atom stored = atoms[2 * p] & m;
        if (stored == mk || stored == 0)
            return 2 * p;
        p = (p + 7 + k) & pairMask;
    }
    return pairs * 2;
}

uint32_t InlineHashtable::find(Atom key) const
{
    if (!pairCount())
        return wordCount();
    return probe(atoms(), pairCount(), key, mask());
}

uint32_t InlineHashtable::find(String* key) const { return find(reinterpret_cast<Atom>(key) | kStringType); }

Atom InlineHashtable::get(Atom key) const
{
    if (key == kEmpty || !pairCount())
        return undefinedAtom;
    const uint32_t pos = probe(atoms(), pairCount(), key, mask());
    if (pos < wordCount() && atoms()[pos] == key)
        return atoms()[pos + 1];
    return undefinedAtom;
}

bool InlineHashtable::contains(Atom key) const
{
    if (key == kEmpty || key == kDeleted || !pairCount())
        return false;
    const Atom m = mask();
    const uint32_t pos = probe(atoms(), pairCount(), key, m);
    return pos < wordCount() && (atoms()[pos] & m) == (key & m);
}

bool InlineHashtable::isEnumerable(Atom key) const
{
    if (key == kEmpty || key == kDeleted || !pairCount())
        return false;
    const uint32_t pos = probe(atoms(), pairCount(), key, mask());
    if (pos >= wordCount())
        return false;
    const Atom stored = atoms()[pos];
    if (hasDontEnumSupport())
        return (stored & ~Atom(1)) == key && !(stored & 1);
    return stored == key;
}

void InlineHashtable::setEnumerable(Atom key, bool enumerable)
{
    if (!hasDontEnumSupport() || key == kEmpty || key == kDeleted || !pairCount())
        return;
    const uint32_t pos = probe(atoms(), pairCount(), key, ~Atom(1));
    Atom* w = atoms();
    // Same referent either way: no count or barrier change.
    if (pos < wordCount() && (w[pos] & ~Atom(1)) == (key & ~Atom(1)))
        w[pos] = enumerable ? (key & ~Atom(1)) : (key | 1);
}

// ---- changes

bool InlineHashtable::isFull() const
{
    if (!block())
        return true;
    return 5 * uint64_t(occupied()) + 5 >= 2 * uint64_t(wordCount());
}

void InlineHashtable::put(Atom key, Atom value, Toplevel* toplevel)
{
    // 0 and undefined would read as an empty slot or a deleted pair.
    if (key == kEmpty || key == kDeleted)
        return;
    if (isFull() && !grow(toplevel))
        return;
    putNoGrow(key, value);
}

void InlineHashtable::putNoGrow(Atom key, Atom value)
{
    if (key == kEmpty || key == kDeleted || !pairCount())
        return;
    const Atom m = mask();
    const uint32_t pos = probe(atoms(), pairCount(), key, m);
    if (pos >= wordCount())
        return;
    VXgc::GC* gc = collector();
    AtomArray* b = block();
    Atom* w = b->words();
    if ((w[pos] & m) != (key & m)) {
        atomWriteBarrierInit(gc, b, &w[pos], key);
        setSize(occupied() + 1, capCode());
    }
    atomWriteBarrier(gc, b, &w[pos + 1], value);
}

void InlineHashtable::removePosition(uint32_t pos)
{
    Atom* w = atoms();
    releaseAtom(w[pos]);
    releaseAtom(w[pos + 1]);
    w[pos] = kDeleted;
    w[pos + 1] = kDeleted;
    m_table |= kHasDeletedItems;
}

Atom InlineHashtable::remove(Atom key)
{
    if (key == kEmpty || key == kDeleted || !pairCount())
        return undefinedAtom;
    const Atom m = mask();
    const uint32_t pos = probe(atoms(), pairCount(), key, m);
    if (pos >= wordCount() || (atoms()[pos] & m) != (key & m))
        return undefinedAtom;
    const Atom value = atoms()[pos + 1];
    removePosition(pos);
    return value;
}

uint32_t InlineHashtable::removeDeadWeakPairs(bool inKeys)
{
    const uint32_t words = wordCount();
    uint32_t removed = 0;
    for (uint32_t pos = 0; pos < words; pos += 2) {
        const Atom k = atoms()[pos];
        if (k == kEmpty || k == kDeleted)
            continue;
        if (isDeadWeak(inKeys ? k : atoms()[pos + 1])) {
            removePosition(pos);
            removed++;
        }
    }
    return removed;
}

uint32_t InlineHashtable::rehashWordCount(uint32_t words, bool hasDeleted)
{
    if (words > kMaxWords)
        return 0;
    if (hasDeleted && words)
        return words;
    const int32_t r = roundUpToPowerOf2(int32_t(words) + 1);
    return r > 0 && uint32_t(r) <= kMaxWords ? uint32_t(r) : 0;
}

bool InlineHashtable::grow(Toplevel* toplevel)
{
    const uint32_t oldWords = wordCount();
    const uint32_t newWords = rehashWordCount(oldWords, hasDeletedItems());
    if (!newWords) {
        if (!toplevel)
            VXgc::GCHeap::abortTooLarge();
        raiseScriptLimit(ScriptLimit::kHashtableSize, newWords, toplevel);
        return false;
    }
    VXgc::GC* gc = collector();
    AtomArray* old = block();
    const uintptr_t flags = m_table & kFlagMask;
    const bool iter = (flags & kHasIterIndex) != 0;
    AtomArray* nb = allocBlock(gc, newWords + (iter ? 2 : 0), (flags & kDontEnumSupport) != 0);
    Atom* nw = nb->words();
    // The cached enumeration position names a position of the old block;
    // the cache words start cleared (0) instead, so the next index lookup
    // counts afresh rather than resuming at a stale position.
    uint32_t count = 0;
    if (old) {
        const Atom* ow = old->words();
        const Atom m = mask();
        for (uint32_t pos = 0; pos < oldWords; pos += 2) {
            const Atom k = ow[pos];
            if (k == kEmpty || k == kDeleted)
                continue;
            const uint32_t np = probe(nw, newWords / 2, k, m);
            // Plain stores: the references move with the words.
            nw[np] = k;
            nw[np + 1] = ow[pos + 1];
            count++;
        }
    }
    setBlock(gc, nb, flags & ~uintptr_t(kHasDeletedItems));
    setSize(count, bitLength(newWords));
    if (old)
        VXgc::GC::freeObject(old);
    return true;
}

void InlineHashtable::destroy()
{
    AtomArray* b = block();
    // From a holder's destructor run by the sweep the block is the sweep's
    // to take, and an unmarked referent may be destroyed already: only
    // surviving referents are released then.
    VXgc::GC* gc = b ? VXgc::GetBlockHeader(b)->gc : nullptr;
    const bool inSweep = gc && (gc->collecting() || gc->destroying());
    if (b) {
        Atom* w = b->words();
        const uint32_t words = wordCount();
        for (uint32_t i = 0; i < words; i++) {
            if (!inSweep)
                releaseAtom(w[i]);
            else if (atomIsCountedPtr(w[i]) && !gc->destroying() && gc->isMarked(atomPtr(w[i])))
                VXgc::rcRelease(atomPtr(w[i]));
            w[i] = 0;
        }
    }
    m_table = 0;
    setSize(0, 0);
    if (b && !inSweep)
        VXgc::GC::freeObject(b);
}

// ---- enumeration

bool InlineHashtable::isOtherLiveKey(Atom k) const
{
    if (k == kEmpty || k == kDeleted || isIntKey(k))
        return false;
    return !(hasDontEnumSupport() && (k & 1));
}

void InlineHashtable::setCache(uint32_t index, uint32_t position)
{
    // Kept as integer atoms (see AtomArray); position carries the pass in
    // its lowest bit.
    Atom* c = atoms() + wordCount();
    c[0] = index ? intptrToAtomUnchecked(intptr_t(index)) : 0;
    c[1] = index ? intptrToAtomUnchecked(intptr_t(position)) : 0;
}

void InlineHashtable::installIterCache()
{
    VXgc::GC* gc = collector();
    AtomArray* old = block();
    const uint32_t words = wordCount();
    AtomArray* nb = allocBlock(gc, words + 2, hasDontEnumSupport());
    if (old)
        memcpy(nb->words(), old->words(), size_t(words) * sizeof(Atom));
    setBlock(gc, nb, (m_table & kFlagMask) | kHasIterIndex);
    if (old)
        VXgc::GC::freeObject(old);
}

uint32_t InlineHashtable::positionOf(int32_t index, bool* intPass)
{
    const uint32_t words = wordCount();
    if (index <= 0 || !block())
        return words + 1;
    const Atom* w = atoms();
    if (hasIterIndex()) {
        const Atom* c = w + words;
        if (c[0] && atomGetIntptr(c[0]) == index) {
            const uint32_t enc = uint32_t(atomGetIntptr(c[1]));
            *intPass = (enc & 1) != 0;
            return enc >> 1;
        }
    }
    int32_t n = 0;
    for (uint32_t pos = 0; pos < words; pos += 2)
        if (isIntKey(w[pos]) && ++n == index) {
            *intPass = true;
            return pos;
        }
    for (uint32_t pos = 0; pos < words; pos += 2)
        if (isOtherLiveKey(w[pos]) && ++n == index) {
            *intPass = false;
            return pos;
        }
    return words + 1;
}

int32_t InlineHashtable::next(int32_t index)
{
    if (!hasIterIndex())
        installIterCache();
    const uint32_t words = wordCount();
    const Atom* w = atoms();
    if (index < 0 || uint32_t(index) > words) {
        setCache(0, 0);
        return 0;
    }
    uint32_t from = 0;
    bool intPass = true;
    if (index > 0) {
        const uint32_t pos = positionOf(index, &intPass);
        if (pos >= words) {
            setCache(0, 0);
            return 0;
        }
        from = pos + 2;
    }
    if (intPass) {
        for (uint32_t pos = from; pos < words; pos += 2)
            if (isIntKey(w[pos])) {
                setCache(uint32_t(index) + 1, pos * 2 + 1);
                return index + 1;
            }
        from = 0;
    }
    for (uint32_t pos = from; pos < words; pos += 2)
        if (isOtherLiveKey(w[pos])) {
            setCache(uint32_t(index) + 1, pos * 2);
            return index + 1;
        }
    setCache(0, 0);
    return 0;
}

Atom InlineHashtable::keyAt(int32_t index)
{
    bool intPass;
    const uint32_t pos = positionOf(index, &intPass);
    if (pos >= wordCount())
        return nullStringAtom;
    const Atom k = atoms()[pos];
    return hasDontEnumSupport() ? (k & ~Atom(1)) : k;
}

Atom InlineHashtable::valueAt(int32_t index)
{
    bool intPass;
    const uint32_t pos = positionOf(index, &intPass);
    if (pos >= wordCount())
        return undefinedAtom;
    return atoms()[pos + 1];
}

void InlineHashtable::removeAt(int32_t index)
{
    bool intPass;
    const uint32_t pos = positionOf(index, &intPass);
    if (pos < wordCount())
        removePosition(pos);
}

uint64_t InlineHashtable::bytesUsed() const
{
    if (!block())
        return 0;
    return uint64_t(wordCount()) * sizeof(Atom) + (hasIterIndex() ? 2 * sizeof(Atom) : 0);
}

void InlineHashtable::gcTrace(VXgc::GC* gc) const
{
    if (AtomArray* b = block())
        gc->markExactPointer(b);
}

} // namespace tervinx

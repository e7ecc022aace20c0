#include "tervinx/runtime/HeapHashtable.h"

#include "vxgc/GC.h"
#include "vxgc/GCWeakRef.h"

namespace tervinx {

namespace {
constexpr int kHolderFlags = VXgc::kZero | VXgc::kContainsPointers | VXgc::kExactlyTraced;

// Every counted atom referent (string, namespace, script object) is an
// AtomSource.
Atom countedAtomOf(void* referent)
{
    return static_cast<AtomSource*>(referent)->toAtom();
}
} // namespace

// ---- HeapHashtableRC

HeapHashtableRC* HeapHashtableRC::create(VXgc::GC* gc, int32_t capacity)
{
    HeapHashtableRC* h = new (gc, kHolderFlags) HeapHashtableRC();
    h->m_table.initialize(gc, capacity);
    return h;
}

HeapHashtableRC::~HeapHashtableRC() { m_table.destroy(); }

bool HeapHashtableRC::gcTrace(VXgc::GC* gc, size_t)
{
    m_table.gcTrace(gc);
    return false;
}

// ---- ScriptHashtable

ScriptHashtable* ScriptHashtable::create(VXgc::GC* gc, int32_t capacity, bool dontEnum)
{
    ScriptHashtable* h = new (gc, kHolderFlags) ScriptHashtable();
    if (dontEnum)
        h->m_table.setDontEnumSupport();
    h->m_table.initialize(gc, capacity);
    return h;
}

ScriptHashtable::~ScriptHashtable() { m_table.destroy(); }

bool ScriptHashtable::gcTrace(VXgc::GC* gc, size_t)
{
    m_table.gcTrace(gc);
    return false;
}

VXgc::GC* ScriptHashtable::gc() const { return VXgc::GC::GetGC(this); }

int32_t ScriptHashtable::next(int32_t index) { return m_table.next(index); }
void ScriptHashtable::add(Atom key, Atom value, Toplevel* toplevel) { m_table.put(key, value, toplevel); }
Atom ScriptHashtable::get(Atom key) { return m_table.get(key); }
Atom ScriptHashtable::remove(Atom key) { return m_table.remove(key); }
bool ScriptHashtable::contains(Atom key) { return m_table.contains(key); }

uint64_t ScriptHashtable::bytesUsed() const { return VXgc::GetBlockHeader(this)->size + m_table.bytesUsed(); }

Atom ScriptHashtable::weakMap(VXgc::GC* gc, Atom a)
{
    const uintptr_t k = atomKind(a);
    if (k == kSpecialType || k == kBooleanType || k == kIntptrType || !atomPtr(a))
        return a;
    return reinterpret_cast<Atom>(gc->getWeakRef(atomPtr(a))) | kDoubleType;
}

Atom ScriptHashtable::weakUnmap(Atom stored)
{
    if (atomKind(stored) != kDoubleType || !atomPtr(stored))
        return stored;
    void* referent = static_cast<VXgc::GCWeakRef*>(atomPtr(stored))->get();
    if (!referent)
        return undefinedAtom;
    if (VXgc::GetBlockHeader(referent)->rcobject)
        return countedAtomOf(referent);
    // Not counted: the only such atom referent is a boxed double. Answering
    // it as a double keeps the weak reference's own address from ever
    // reading as a number.
    return reinterpret_cast<Atom>(referent) | kDoubleType;
}

// ---- weak keys

namespace {

// Room for one more pair of a weak table: a full table first drops its
// pairs whose weak side died, then grows. False when it cannot grow.
bool makeRoomForWeakPair(InlineHashtable& table, bool weakKeys, Toplevel* toplevel)
{
    if (table.block() && table.isFull()) {
        table.removeDeadWeakPairs(weakKeys);
        return table.grow(toplevel);
    }
    if (!table.block() || !table.pairCount())
        return table.grow(toplevel);
    return true;
}

} // namespace

WeakKeyScriptHashtable* WeakKeyScriptHashtable::create(VXgc::GC* gc, int32_t capacity)
{
    WeakKeyScriptHashtable* h = new (gc, kHolderFlags) WeakKeyScriptHashtable();
    h->m_table.initialize(gc, capacity);
    return h;
}

void WeakKeyScriptHashtable::add(Atom key, Atom value, Toplevel* toplevel)
{
    if (key == InlineHashtable::kEmpty || key == InlineHashtable::kDeleted)
        return;
    if (!makeRoomForWeakPair(m_table, true, toplevel))
        return;
    m_table.putNoGrow(weakMap(gc(), key), value);
}

Atom WeakKeyScriptHashtable::get(Atom key) { return m_table.get(weakMap(gc(), key)); }
Atom WeakKeyScriptHashtable::remove(Atom key) { return m_table.remove(weakMap(gc(), key)); }
bool WeakKeyScriptHashtable::contains(Atom key) { return m_table.contains(weakMap(gc(), key)); }

int32_t WeakKeyScriptHashtable::next(int32_t index)
{
    for (;;) {
        index = m_table.next(index);
        if (!index)
            return 0;
        const Atom k = m_table.keyAt(index);
        if (atomKind(k) == kDoubleType && atomPtr(k) && weakUnmap(k) == undefinedAtom) {
            m_table.removeAt(index);
            continue;
        }
        return index;
    }
}

// ---- weak values

WeakValueScriptHashtable* WeakValueScriptHashtable::create(VXgc::GC* gc, int32_t capacity)
{
    WeakValueScriptHashtable* h = new (gc, kHolderFlags) WeakValueScriptHashtable();
    h->m_table.initialize(gc, capacity);
    return h;
}

void WeakValueScriptHashtable::add(Atom key, Atom value, Toplevel* toplevel)
{
    if (key == InlineHashtable::kEmpty || key == InlineHashtable::kDeleted)
        return;
    if (!makeRoomForWeakPair(m_table, false, toplevel))
        return;
    m_table.putNoGrow(key, weakMap(gc(), value));
}

Atom WeakValueScriptHashtable::get(Atom key)
{
    const Atom stored = m_table.get(key);
    const Atom value = weakUnmap(stored);
    if (value == undefinedAtom && stored != undefinedAtom)
        remove(key);
    return value;
}

Atom WeakValueScriptHashtable::remove(Atom key) { return weakUnmap(m_table.remove(key)); }

} // namespace tervinx

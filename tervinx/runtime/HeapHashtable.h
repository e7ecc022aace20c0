#pragma once

// Collected holders of one InlineHashtable each.
//
// HeapHashtableRC: a plain holder the player drives through the embedded
// table's own operations.
//
// ScriptHashtable (alias HeapHashtable) and its weak-key and weak-value
// subclasses: the same operations as virtual functions, so strong, weak-key
// and weak-value tables serve through one interface. The weak classes map an
// object atom to its one GCWeakRef word (tagged as a double, tag 7), so the
// same object always maps to the same word; undefined, booleans, integers
// and nulls stay as they are. Their tables hold no DontEnum marks.
//
// Reading a weak word back: a reference-counted referent (string, namespace,
// script object) answers its own atom through its toAtom operation (they
// share the AtomSource base); any other referent is a boxed double and comes back as a
// double atom. A referent that has gone reads as undefined.

#include "tervinx/runtime/Forward.h"
#include "tervinx/runtime/Atom.h"
#include "tervinx/runtime/AtomSource.h"
#include "tervinx/runtime/InlineHashtable.h"
#include "vxgc/GCObject.h"
#include "vxgc/RCObject.h"

#include <cstdint>

namespace tervinx {

class HeapHashtableRC : public VXgc::GCTraceableObject {
public:
    // With room for 4 pairs.
    static HeapHashtableRC* create(VXgc::GC* gc, int32_t capacity = 4);
    ~HeapHashtableRC() override;
    bool gcTrace(VXgc::GC* gc, size_t cursor) override;

    InlineHashtable* table() { return &m_table; }

private:
    HeapHashtableRC() = default;
    InlineHashtable m_table;
};

class ScriptHashtable : public VXgc::GCTraceableObject {
public:
    // With room for 2 pairs; dontEnum switches on the enumerability marks
    // (string and integer keys only).
    static ScriptHashtable* create(VXgc::GC* gc, int32_t capacity = 2, bool dontEnum = false);
    ~ScriptHashtable() override;
    bool gcTrace(VXgc::GC* gc, size_t cursor) override;

    virtual int32_t next(int32_t index);
    virtual void add(Atom key, Atom value, Toplevel* toplevel = nullptr);
    virtual Atom get(Atom key);
    virtual Atom remove(Atom key);
    virtual bool contains(Atom key);
    virtual bool weakKeys() const { return false; }
    virtual bool weakValues() const { return false; }
    virtual uint64_t bytesUsed() const;

    InlineHashtable* table() { return &m_table; }

    // The weak word of an atom (see the class comment); may allocate the
    // object's weak reference.
    static Atom weakMap(VXgc::GC* gc, Atom a);
    // A stored word read back: weak words become the referent's atom, or
    // undefined when it has gone; other atoms are returned as they are.
    static Atom weakUnmap(Atom stored);

protected:
    ScriptHashtable() = default;
    VXgc::GC* gc() const;
    InlineHashtable m_table;
};

class WeakKeyScriptHashtable : public ScriptHashtable {
public:
    static WeakKeyScriptHashtable* create(VXgc::GC* gc, int32_t capacity = 2);

    // Skips (and removes) entries whose key object has gone; returned
    // indexes may jump. keyAt of an index answers the weak word: read it
    // back with weakUnmap.
    int32_t next(int32_t index) override;
    void add(Atom key, Atom value, Toplevel* toplevel = nullptr) override;
    Atom get(Atom key) override;
    Atom remove(Atom key) override;
    bool contains(Atom key) override;
    bool weakKeys() const override { return true; }

private:
    WeakKeyScriptHashtable() = default;
};

class WeakValueScriptHashtable : public ScriptHashtable {
public:
    static WeakValueScriptHashtable* create(VXgc::GC* gc, int32_t capacity = 2);

    void add(Atom key, Atom value, Toplevel* toplevel = nullptr) override;
    // The value's atom, or undefined (and the pair removed) when its object
    // has gone.
    Atom get(Atom key) override;
    Atom remove(Atom key) override;
    bool weakValues() const override { return true; }

private:
    WeakValueScriptHashtable() = default;
};

using HeapHashtable = ScriptHashtable;
using WeakKeyHashtable = WeakKeyScriptHashtable;
using WeakValueHashtable = WeakValueScriptHashtable;

} // namespace tervinx

#pragma once

// The base of every script object: plain objects, class and function
// objects, arrays, vectors and the native classes of the script API. It
// holds the object's vtable, its prototype (delegate), its typed slots and,
// for dynamic classes, a table of dynamic properties. Its virtual operations
// are the one interface through which the interpreter, compiled code, the
// toplevel helpers and native classes read, write, delete, enumerate, call
// and construct properties; the order of the virtual operations is fixed.

#include "tervinx/runtime/Forward.h"
#include "tervinx/runtime/Atom.h"
#include "tervinx/runtime/AtomSource.h"
#include "tervinx/runtime/Traits.h"
#include "tervinx/runtime/VTable.h"
#include "vxgc/RCObject.h"

#include <cstddef>
#include <cstdint>

namespace tervinx {

class ScriptObject : public AtomSource {
public:
    // Allocation flags of every script object: zeroed, holds pointers,
    // finalized, counted, exactly traced.
    static constexpr int kAllocFlags = 0x1F;
    static void* operator new(size_t size, VXgc::GC* gc, size_t extra) noexcept;

    ScriptObject(VTable* vtable, ScriptObject* delegate);
    ScriptObject(VTable* vtable, ScriptObject* delegate, int32_t capacity);
    ~ScriptObject() override;

    // ---- virtual operations, in their fixed order
    bool gcTrace(VXgc::GC* gc, size_t cursor) override;
    Atom toAtom() const override { return reinterpret_cast<Atom>(this) | kObjectType; }
    virtual uint64_t bytesUsed() const;
    virtual Atom getDescendants(const Multiname* m) const;
    virtual Atom callProperty(const Multiname* m, int32_t argc, Atom* argv);
    virtual Atom getAtomProperty(Atom name) const;
    virtual void setAtomProperty(Atom name, Atom value);
    virtual bool deleteAtomProperty(Atom name);
    virtual bool hasAtomProperty(Atom name) const;
    virtual bool getAtomPropertyIsEnumerable(Atom name) const;
    virtual void setAtomPropertyIsEnumerable(Atom name, bool enumerable);
    virtual Atom getMultinameProperty(const Multiname* m) const;
    virtual void setMultinameProperty(const Multiname* m, Atom value);
    virtual bool deleteMultinameProperty(const Multiname* m);
    virtual bool hasMultinameProperty(const Multiname* m) const;
    virtual Atom getUintProperty(uint32_t i) const;
    virtual void setUintProperty(uint32_t i, Atom value);
    virtual bool delUintProperty(uint32_t i);
    virtual bool hasUintProperty(uint32_t i) const;
    virtual Atom defaultValue();
    virtual String* toString();
    virtual Atom call(int32_t argc, Atom* argv);
    virtual Atom construct(int32_t argc, Atom* argv);
    virtual Atom nextName(int32_t index);
    virtual Atom nextValue(int32_t index);
    virtual int32_t nextNameIndex(int32_t index);
    virtual Atom applyTypeArgs(int32_t argc, Atom* argv);
    virtual ScriptObject* asMethodClosure() { return nullptr; }
    virtual String* implToString() const; // the describe operation
    // "[object " and the name of t ("null" when it has none) and "]".
    static String* describeInstanceOf(AvmCore* core, const Traits* t);
    virtual CodeContext* getFunctionCodeContext() const { return nullptr; }
    virtual ArrayObject* toArrayObject() { return nullptr; }
    virtual uint32_t getLength();
    virtual void setLength(uint32_t newLength);
    virtual ClassClosure* toClassClosure() { return nullptr; }
    virtual void debugPrint(TextWriter& w) const;
    virtual MethodEnv* getCallMethodEnv() { return nullptr; }

    // ---- non-virtual operations
    // The dynamic table, made on first use (inline, or a holder when the
    // traits keep it by reference); null when the traits give no table.
    InlineHashtable* getTable() const;
    Atom getSlotAtom(uint32_t i) const;
    ScriptObject* getSlotObject(uint32_t i) const;
    void coerceAndSetSlot(uint32_t i, Atom value);
    Atom getAtomPropertyFromProtoChain(Atom name, const ScriptObject* start, Traits* traits) const;
    bool isScriptGlobal() const;
    [[noreturn]] void throwCantInstantiateError() const;
    [[noreturn]] void throwWriteSealedError(Atom name) const;
    [[noreturn]] void throwWriteSealedError(const Multiname& m) const;

    // The key form of a property name: int atoms for canonical indices
    // below 2^28, else an interned string atom.
    Atom canonicalKey(Atom name) const;

    Traits* traits() const { return vtable->traits; }
    Toplevel* toplevel() const { return vtable->toplevel(); }
    AvmCore* core() const;
    VXgc::GC* gc() const;
    ScriptObject* getDelegate() const { return delegate; }
    void setDelegate(ScriptObject* d);

    VTable* const vtable;
    ScriptObject* delegate; // counted

private:
    Atom getUintPropertyFromChain(uint32_t i) const;
};

// Generated code and the traits' slot offsets rely on this header size:
// virtual table, count word, vtable, delegate (the count word padded to a
// pointer in the 64-bit build).
static_assert(sizeof(ScriptObject) == 4 * sizeof(void*), "a script object's fixed part is four words");

} // namespace tervinx

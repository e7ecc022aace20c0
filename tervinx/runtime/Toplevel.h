#pragma once

// The per-domain global context of the VM: the builtin class objects, the
// vtables of plain objects and of class objects, and the receiver of every
// operation that raises a builtin script error or looks a property up by
// name when no compiled fast path applies. The player's toplevel replaces
// the hooks after the tracer and keeps their order.

#include "tervinx/runtime/Forward.h"
#include "tervinx/runtime/Atom.h"
#include "tervinx/runtime/ClassClosure.h"
#include "tervinx/runtime/Traits.h"
#include "vxgc/GCObject.h"

#include <cstddef>
#include <cstdint>

namespace tervinx {

class Toplevel : public VXgc::GCTraceableObject {
public:
    // Builds the toplevel for abcEnv: its two vtables (Object's instances,
    // class objects) and their scope chains; the manifest makes the builtin
    // classes through factory.
    static Toplevel* create(AvmCore* core, AbcEnv* abcEnv, ClassManifest::ClassFactory factory);
    ~Toplevel() override;

    // ---- virtual operations, in their fixed order (destructors first)
    bool gcTrace(VXgc::GC* gc, size_t cursor) override;
    virtual bool hasPermission(int32_t what) { (void)what; return true; }
    virtual uint32_t getCodePage(String* charset) { (void)charset; return 0; }
    virtual String* decodeBytesAsUTF16String(const uint8_t* bytes, uint32_t length, uint32_t codePage);
    virtual void encodeUTF16StringAsBytes(String* text, uint32_t codePage, void* out) {
        (void)text; (void)codePage; (void)out; }
    virtual String* convertText(String* text) { (void)text; return nullptr; }
    virtual Atom readObject(uint32_t encoding, void* input);
    virtual void writeObject(uint32_t encoding, void* output, Atom value);
    virtual void finalHook() {}

    // ---- builtin classes
    ClassClosure* getBuiltinClass(int32_t index) const { return builtinClasses->lazyInitClass(index); }
    ClassClosure* objectClass() const { return getBuiltinClass(abcclass_Object); }
    // The class object for index, never null: a builtin class that its
    // defining script does not create raises TypeError 1014 instead.
    ClassClosure* requireBuiltinClass(int32_t index) const;
    ErrorClass* errorClass(int32_t index) const;

    // ---- raising errors (none returns)
    [[noreturn]] void throwError(int32_t id, String* a1 = nullptr, String* a2 = nullptr) const;
    [[noreturn]] void throwRangeError(int32_t id, String* a1 = nullptr, String* a2 = nullptr, String* a3 = nullptr) const;
    [[noreturn]] void throwRangeErrorWithArgs(int32_t id, String* a1, String* a2) const { throwRangeError(id, a1, a2); }
    [[noreturn]] void throwTypeError(int32_t id) const;
    [[noreturn]] void throwTypeErrorWithArg(int32_t id, String* a1) const;
    [[noreturn]] void throwTypeErrorWithArgs(int32_t id, String* a1, String* a2) const;
    [[noreturn]] void throwTypeErrorWithName(int32_t id, const char* namestr) const;
    [[noreturn]] void throwNullArgumentError(const char* name) const;
    [[noreturn]] void throwReferenceError(int32_t id, const Multiname* m, const Traits* traits) const;
    [[noreturn]] void throwReferenceError(int32_t id, const Multiname* m) const;
    [[noreturn]] void throwReferenceError(int32_t id, String* name, const Traits* traits = nullptr) const;
    [[noreturn]] void throwArgumentError(int32_t id, const char* namestr) const;
    [[noreturn]] void throwArgumentError(int32_t id, String* a1 = nullptr, String* a2 = nullptr) const;
    [[noreturn]] void throwArgumentError(int32_t id, String* a1, String* a2, String* a3) const;
    [[noreturn]] void throwIOError(int32_t id) const;
    [[noreturn]] void throwMemoryError(int32_t id) const;
    [[noreturn]] void throwEOFError(int32_t id) const;
    [[noreturn]] void throwVerifyError(int32_t id, String* a1 = nullptr, String* a2 = nullptr, String* a3 = nullptr) const;

    // TypeError 1009 for null (any kind), 1010 for undefined.
    [[noreturn]] void throwNullOrUndefined(Atom v) const;

    // ---- conversions and lookups
    // The value converted to type t (null: any), or TypeError 1034.
    Atom coerceAtom(Atom a, Traits* t) const;
    Traits* toTraits(Atom v) const;
    ScriptObject* toPrototype(Atom v) const;
    Traits* toClassITraits(Atom v) const;
    Binding getBindingAndDeclarer(Traits* traits, const Multiname& name, Traits** declarer) const;
    Binding getBinding(Traits* traits, const Multiname* name) const;
    static Binding getBindingStatic(const Toplevel* toplevel, Traits* traits, const Multiname* name);
    // Calls the method, getter or function the binding names on obj.
    Atom callBinding(Atom obj, VTable* vtable, Binding b, int32_t argc, Atom* argv) const;
    Atom getproperty(Atom obj, const Multiname* name, VTable* vtable) const;
    void setproperty(Atom obj, const Multiname* name, Atom value, VTable* vtable) const;
    void setpropertyWithBinding(Atom obj, const Multiname* name, Atom value, VTable* vtable, Binding b) const;
    bool hasMultinameProperty(Atom obj, const Multiname* name, VTable* vtable) const;
    Atom in(Atom name, Atom obj) const;
    Atom instanceof(Atom value, Atom type) const;
    VTable* toVTable(Atom a) const;

    // ---- E4X names
    Namespace* getDefaultNamespace() const;
    void ToXMLName(Atom v, Multiname& out) const;
    void CoerceE4XMultiname(const Multiname* m, Multiname& out) const;
    Atom ToAttributeName(Atom v) const;

    // ---- ABC integers
    // A variable-length integer below 2^30 from [p, end), p moved past it;
    // VerifyError 1107 when it is larger or runs past end. The form without
    // an end is for a reader that knows five bytes are there.
    int32_t readU30(const uint8_t*& p, const uint8_t* end) const;
    int32_t readU30(const uint8_t*& p) const;

    AvmCore* core() const { return m_core; }
    VXgc::GC* gc() const;
    AbcEnv* abcEnv() const { return _abcEnv; }

    // ---- fields
    AbcEnv* _abcEnv;
    ClassManifest* builtinClasses;
    VTable* object_ivtable; // instances of Object
    VTable* class_ivtable;  // class objects
    ScopeChain* object_scope;
    ScopeChain* class_scope;

protected:
    Toplevel(AvmCore* core, AbcEnv* abcEnv);

private:
    [[noreturn]] void throwErrorOfClass(int32_t classIndex, int32_t id, String* a1, String* a2, String* a3) const;
    AvmCore* const m_core;
};

} // namespace tervinx

#pragma once

// The type description of one kind of script object: an instance type, a
// class object's type, a script's global object, an activation or catch
// scope, an interface or a type made at run time. Objects reach their traits
// through their vtable; the traits give the object's size, where its slots
// and its dynamic-property table lie and how its names bind.
//
// Traits are declared either by the bytecode reader from a block or in code
// (`addSlot`, `addMethod`); either way the declarations are kept, and
// resolving the traits builds the bindings and lays out the slots.

#include "tervinx/runtime/Atom.h"
#include "tervinx/runtime/ObjectCache.h"
#include "vxgc/GCObject.h"

#include <cstddef>
#include <cstdint>

namespace VXgc {
class GC;
class GCWeakRef;
}

namespace tervinx {

class AbcPool;
class AvmCore;
class ClassClosure;
class MethodInfo;
class MultinameHashtable;
class Multiname;
class Namespace;
class NamespaceSet;
class ScopeTypeChain;
class ScriptObject;
class String;
class TextWriter;
class Toplevel;
class Traits;
class VTable;

enum TraitsPosType : uint8_t {
    TRAITSTYPE_INSTANCE = 0,
    TRAITSTYPE_CLASS = 1,
    TRAITSTYPE_SCRIPT = 2,
    TRAITSTYPE_CATCH = 3,
    TRAITSTYPE_ACTIVATION = 4,
    TRAITSTYPE_NVA = 5, // the null and void types
    TRAITSTYPE_RT = 6,
    TRAITSTYPE_INTERFACE = 7,
};

// Builtin type codes of traits (every other traits has BUILTIN_none).
enum BuiltinTypeCode : uint8_t {
    BUILTIN_any = 0,
    BUILTIN_array = 1,
    BUILTIN_boolean_t = 2,
    BUILTIN_class = 3,
    BUILTIN_date = 4,
    BUILTIN_error = 5,
    BUILTIN_function = 6,
    BUILTIN_int_t = 7,
    BUILTIN_math = 8,
    BUILTIN_methodClosure = 9,
    BUILTIN_namespace_t = 10,
    BUILTIN_null_t = 11,
    BUILTIN_number_t = 12,
    BUILTIN_object_t = 13,
    BUILTIN_qName_t = 14,
    BUILTIN_regexp = 15,
    BUILTIN_string_t = 16,
    BUILTIN_uint_t = 17,
    BUILTIN_vector = 18,
    BUILTIN_vectordouble = 19,
    BUILTIN_vectorint = 20,
    BUILTIN_vectorobj = 21,
    BUILTIN_vectoruint = 22,
    BUILTIN_void_t = 23,
    BUILTIN_xmlList_t = 24,
    BUILTIN_xml_t = 25,
    BUILTIN_none = 26,
};

// How a slot holds its value. Kinds 0-3 hold references, 4-7 do not.
enum SlotStorageType : uint8_t {
    SST_atom = 0,
    SST_string = 1,
    SST_namespace = 2,
    SST_scriptobject = 3,
    SST_int32 = 4,
    SST_uint32 = 5,
    SST_bool32 = 6,
    SST_double = 7,
};
SlotStorageType storageKindOfBuiltinType(int builtinType);
inline bool isReferenceStorage(SlotStorageType k) { return k <= SST_scriptobject; }

// A binding: index << 3 | kind. 0 none; -1 (MultinameHashtable's
// ambiguity marker) ambiguous.
typedef intptr_t Binding;
enum BindingKind : int {
    BKIND_NONE = 0,
    BKIND_METHOD = 1,
    BKIND_VAR = 2,
    BKIND_CONST = 3,
    BKIND_ITRAMP = 4, // read gives undefined, write is ignored
    BKIND_GET = 5,
    BKIND_SET = 6,
    BKIND_GETSET = 7,
};
constexpr Binding BIND_NONE = 0;
constexpr Binding BIND_AMBIGUOUS = -1;
inline BindingKind bindingKind(Binding b) { return BindingKind(b & 7); }
inline int32_t bindingIndex(Binding b) { return int32_t(b >> 3); }
inline Binding makeBinding(int32_t index, BindingKind kind) { return (Binding(index) << 3) | kind; }
inline bool isSlotBinding(Binding b) { return bindingKind(b) == BKIND_VAR || bindingKind(b) == BKIND_CONST; }
inline bool hasGetterBinding(Binding b) { return (b & 5) == 5; }  // 5 or 7
inline bool hasSetterBinding(Binding b) { return (b & 6) == 6; }  // 6 or 7

// What a declaration adds (the tag of an ABC trait).
enum TraitKind : uint8_t {
    TRAIT_Slot = 0,
    TRAIT_Method = 1,
    TRAIT_Getter = 2,
    TRAIT_Setter = 3,
    TRAIT_Class = 4,
    TRAIT_Const = 6,
};

// The name bindings of one traits and the layout of its slots, chained to
// the base's. Immutable once built. The traits reach them only through a
// weak reference; the core's bindings cache keeps the recent ones alive and
// a dropped set is built again from the traits' declarations.
class TraitsBindings : public ObjectCacheEntry {
public:
    struct SlotInfo {
        Traits* type;       // declared type; null for any
        uint32_t placement; // (byte offset from the object start / 4) * 8 + storage kind
        SlotStorageType kind() const { return SlotStorageType(placement & 7); }
        uint32_t offset() const { return (placement >> 3) * 4; }
    };
    struct MethodEntry {
        MethodInfo* method;
    };

    bool gcTrace(VXgc::GC* gc, size_t cursor) override;

    // The binding of name in ns along the chain (this table first).
    Binding findBinding(String* name, Namespace* ns) const;
    // The first table along the chain that has the name in any namespace of
    // the set; may answer BIND_AMBIGUOUS.
    Binding findBindingNS(String* name, NamespaceSet* nsset) const;
    // The name in any namespace (the first table that has it).
    Binding findBinding(String* name) const;
    // For a multiname with a name and a namespace or set (no runtime parts,
    // not an attribute): the binding and the declaring traits.
    Binding findBindingAndDeclarer(const Multiname& m, Traits** declarer) const;

    // Whether an overriding method's signature agrees with the overridden
    // one's (methods declared in code have none and always agree).
    static bool checkOverrideSignature(AvmCore* core, MethodInfo* overridden, MethodInfo* overriding);
    // Whether an interface binding of kind want is satisfied by have.
    static bool isAcceptableInterfaceBinding(Binding want, Binding have);

    const SlotInfo& slot(uint32_t i) const { return slots()[i]; }
    MethodInfo* method(uint32_t i) const { return methods()[i].method; }
    // The traits whose own table binds the name in ns (or null).
    Traits* findDeclarer(String* name, Namespace* ns) const;

    Traits* const owner;
    TraitsBindings* const base;
    MultinameHashtable* const names;
    const uint32_t slotCount;   // including the base's
    const uint32_t methodCount; // including the base's
    uint32_t slotAreaSize;      // own slot bytes plus the base's
    // Whether the slot and method entries below are present (bindings
    // built before resolution have none).
    bool hasEntries() const { return m_hasEntries; }

    SlotInfo* slots() { return reinterpret_cast<SlotInfo*>(this + 1); }
    const SlotInfo* slots() const { return reinterpret_cast<const SlotInfo*>(this + 1); }
    MethodEntry* methods() { return reinterpret_cast<MethodEntry*>(slots() + slotCount); }
    const MethodEntry* methods() const { return reinterpret_cast<const MethodEntry*>(slots() + slotCount); }

    static TraitsBindings* create(VXgc::GC* gc, Traits* owner, TraitsBindings* base, MultinameHashtable* names,
                                  uint32_t slotCount, uint32_t methodCount, bool withEntries = true);

private:
    TraitsBindings(Traits* owner, TraitsBindings* base, MultinameHashtable* names, uint32_t slotCount,
                   uint32_t methodCount, bool withEntries);
    bool m_hasEntries;
};

class TraitsDecls;

class Traits : public VXgc::GCTraceableObject {
public:
    // Flag bits.
    enum : uint16_t {
        kDynamic = 0x1,          // instances have a dynamic-property table
        kResolved = 0x2,
        kFinal = 0x4,
        kTableByReference = 0x8, // the instance holds a pointer to a holder
        kHasInterfaces = 0x10,
        kHasObjectKeys = 0x20,   // class keeps object-valued keys (inherited)
        kSealedNative = 0x40,    // native-class flags copied from its entry
        kNativeFlag1 = 0x80,
        kNativeFlag2 = 0x100,
    };
    static constexpr int kMaxPrimary = 8;

    // Traits for instances of nativeSize bytes (at least sizeof the native
    // object), with base or none.
    static Traits* create(AvmCore* core, AbcPool* pool, Traits* base, uint16_t nativeSize, uint16_t slotStart,
                          TraitsPosType kind);
    ~Traits() override;
    bool gcTrace(VXgc::GC* gc, size_t cursor) override;

    // ---- declaration (before resolve)
    void setName(Namespace* ns, String* name);
    void setProtectedNamespace(Namespace* ns);
    // A slot (or constant) named name in ns of the given type (null = any).
    // slotId 0 numbers it after the highest so far. Answers the slot index.
    uint32_t addSlot(Namespace* ns, String* name, Traits* type, bool isConst = false, uint32_t slotId = 0);
    // A method, getter or setter; answers the binding it got.
    Binding addMethod(Namespace* ns, String* name, MethodInfo* method, TraitKind kind = TRAIT_Method,
                      bool isOverride = false);
    // A declaration as a block gives it (slot, constant, class, method or
    // accessor), appended without building bindings: the reader validates
    // all of a traits' declarations at once.
    void addDeclaration(TraitKind kind, Namespace* ns, String* name, Traits* type, MethodInfo* method,
                        uint32_t slotId, bool isOverride);
    // An interface this traits implements (instance and interface traits).
    void addInterface(Traits* iface);

    // The traits of a catch block's scope object: one variable named name
    // in ns of the handler's type (null: any), final, resolved at once.
    static Traits* newCatchTraits(Toplevel* toplevel, AbcPool* pool, Traits* handlerType, String* name,
                                  Namespace* ns);

    // Builds the bindings and lays out slots, for this traits and any
    // unresolved supertypes. Errors go through toplevel when given.
    void resolve(Toplevel* toplevel = nullptr);
    bool isResolved() const { return (flags & kResolved) != 0; }
    void setDynamic() { flags |= kDynamic; }
    void setFinal() { flags |= kFinal; }
    bool isFinal() const { return (flags & kFinal) != 0; }

    // ---- the subtype test
    bool subtypeof(Traits* other);
    bool containsInterface(Traits* iface) { return subtypeof(iface); }
    static bool isMachineCompatible(Traits* a, Traits* b);
    static bool canAssignWithoutConversion(Traits* to, Traits* from);

    // ---- bindings
    // The bindings: the kept ones, or new ones built without a toplevel
    // (with slot and method entries once resolved).
    TraitsBindings* getTraitsBindings() const;
    // Bindings without entries, built with error reports (validation).
    TraitsBindings* resolveTraitsBindings(Toplevel* toplevel);
    // Slot type for a variable or constant, the getter's return type (else
    // the setter's parameter type) for accessors, else none (any).
    Traits* readBindingType(Binding b) const;
    // Whether every base with slots comes from this traits' pool.
    bool isBaseSlotsInSamePool() const;
    // The overridden base binding, or 0 (see the override rules).
    Binding checkOverride(TraitsBindings* baseBindings, Namespace* ns, String* name, TraitKind tag,
                          bool isOverride, Toplevel* toplevel) const;
    // The declared count of this traits' own traits (slots, methods, ...).
    uint32_t declarationCount() const;

    // ---- layout (valid once resolved)
    uint32_t getTotalSize() const { return totalSize; }
    uint32_t getExtraSize() const { return totalSize - nativeSize; }
    // The offset of the dynamic-property table; 0 = none.
    uint32_t getHashtableOffset() const { return hashTableOffset; }
    bool isDynamic() const { return (flags & kDynamic) != 0; }
    bool needsHashtable() const { return hashTableOffset != 0; }
    bool isInterface() const { return posType == TRAITSTYPE_INTERFACE; }
    bool isPrimary() const;
    // Whether instances hold reference slots at all (from the slot bitmap).
    bool hasReferenceSlots() const;
    // Whether the 4-byte word w after the native part begins a reference.
    bool isReferenceWord(uint32_t w) const;
    // A zeroed, null-terminated array of n traits.
    static Traits** newTraitsList(VXgc::GC* gc, uint32_t n);
    Traits** secondarySupertypes() const { return m_secondary_supertypes; }

    // Clears an instance when it is destroyed: releases its reference slots
    // and its dynamic table.
    void destroyInstanceSlots(ScriptObject* obj) const;
    // Marks an instance's reference slots.
    void traceSlots(VXgc::GC* gc, ScriptObject* obj) const;

    // ---- names
    String* qualifiedNameString();
    void print(TextWriter& w, bool hideNonPublicNamespaces = false) const;
    void describe(TextWriter& w) const;

    // ---- fields (declaration order of the record)
    AvmCore* const core;
    Traits* const base;
    Traits* m_supertype_cache;
    uintptr_t m_supertype_neg_cache; // inverted pointer, ~0 when empty
    Traits* m_primary_supertypes[kMaxPrimary];
    Traits** m_secondary_supertypes; // null-terminated
    AbcPool* const pool;
    Traits* itraits; // class traits: the instances' traits
    Namespace* ns;
    String* name;
    Namespace* protectedNamespace;
    MethodInfo* init;
    // Class traits: makes the class object.
    ClassClosure* (*creator)(VTable* cvtable);
    uint32_t abcPosition;
    uint32_t metadataPosition;
    // The scope types this traits' methods run in, recorded when the code
    // that makes the class is verified (null until then).
    const ScopeTypeChain* declaringScope;
    uintptr_t m_slotBitmap; // bit 0 set: inline form
    VXgc::GCWeakRef* m_tbref; // the bindings, weakly; null before any
    String* m_qualifiedName;
    uint16_t nativeSize;
    uint16_t slotStart;
    uint32_t hashTableOffset;
    uint32_t totalSize;
    uint8_t builtinType;
    uint8_t posType;
    uint8_t bindingSizeHint;
    uint8_t supertypeOffset;
    uint16_t flags;

    // Where this traits sits in its subtypes' primary arrays; kMaxPrimary
    // stands for the positive-cache field (secondary types).
    static constexpr uint8_t kCacheOffset = kMaxPrimary;

    bool searchSecondarySupertypes(Traits* t);
    TraitsBindings* generateBindings(Toplevel* toplevel, bool includeEntries);

private:
    Traits(AvmCore* core, AbcPool* pool, Traits* base, uint16_t nativeSize, uint16_t slotStart,
           TraitsPosType kind);
    void finishResolution(Toplevel* toplevel);
    void buildSecondarySupertypes();
    void setBindings(TraitsBindings* tb);
    bool checkInterfaces(TraitsBindings* tb) const;
    void buildSlotBitmap(TraitsBindings* tb);
    void setRC(void* slot, const void* value);
    Traits* supertypeAt(uint8_t offset) const
    {
        return offset == kCacheOffset ? m_supertype_cache : m_primary_supertypes[offset];
    }

    // The declarations (kept: a dropped set of bindings is rebuilt from
    // them) and the interfaces this traits names directly.
    TraitsDecls* m_decls;
    Traits** m_interfaces; // collected array of m_interfaceCount
    uint32_t m_interfaceCount;
    friend class TraitsDecls;
    friend class TraitsBindingsBuilder;
};

// The traits of the builtin types, kept by the core (null until the
// builtin classes are made).
struct BuiltinTraits {
    Traits* object_itraits;
    Traits* object_ctraits;
    Traits* class_itraits;
    Traits* class_ctraits;
    Traits* function_itraits;
    Traits* methodClosure_itraits;
    Traits* boolean_itraits;
    Traits* number_itraits;
    Traits* int_itraits;
    Traits* uint_itraits;
    Traits* string_itraits;
    Traits* namespace_itraits;
    Traits* qName_itraits;
    Traits* array_itraits;
    Traits* error_itraits;
    Traits* xml_itraits;
    Traits* xmlList_itraits;
    Traits* null_itraits;
    Traits* void_itraits;
};

} // namespace tervinx

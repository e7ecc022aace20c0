#include "tervinx/runtime/Traits.h"

#include "tervinx/runtime/AvmCore.h"
#include "tervinx/runtime/InlineHashtable.h"
#include "tervinx/runtime/HeapHashtable.h"
#include "tervinx/runtime/MethodInfo.h"
#include "tervinx/runtime/Multiname.h"
#include "tervinx/runtime/MultinameHashtable.h"
#include "tervinx/runtime/Namespace.h"
#include "tervinx/runtime/NamespaceSet.h"
#include "tervinx/runtime/RCRelease.h"
#include "tervinx/runtime/ScriptObject.h"
#include "tervinx/runtime/String.h"
#include "tervinx/runtime/TextWriter.h"
#include "tervinx/runtime/Toplevel.h"
#include "vxgc/GC.h"
#include "vxgc/GCHeap.h"
#include "vxgc/GCWeakRef.h"
#include "vxgc/RCObject.h"
#include "vxgc/WriteBarrier.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>

namespace tervinx {

namespace {

constexpr uint32_t kPtrSize = sizeof(void*);
constexpr uint32_t kVerboseTraits = 0x04000000;
constexpr int kCollectedArrayFlags = VXgc::kZero | VXgc::kContainsPointers;
constexpr int kExactFlags = VXgc::kZero | VXgc::kContainsPointers | VXgc::kFinalize | VXgc::kExactlyTraced;
// Slots, methods and declarations of one traits stay far below this, so
// that every offset and size computed from them fits 32 bits.
constexpr uint32_t kMaxDeclarations = 0x00FFFFFF;

// Error ids raised while building bindings.
constexpr int32_t kIllegalOverrideError = 1053;
constexpr int32_t kCannotContainOnlyMethodsError = 1057;
constexpr int32_t kCorruptABCError = 1107;

inline uint32_t roundUp(uint32_t v, uint32_t to) { return (v + to - 1) & ~(to - 1); }

inline bool isPrimitiveStorageType(const Traits* t)
{
    if (!t)
        return false;
    switch (t->builtinType) {
    case BUILTIN_boolean_t:
    case BUILTIN_int_t:
    case BUILTIN_number_t:
    case BUILTIN_uint_t:
    case BUILTIN_void_t:
        return true;
    default:
        return false;
    }
}

inline bool isAnyLike(const Traits* t)
{
    return !t || t->builtinType == BUILTIN_object_t || t->builtinType == BUILTIN_void_t;
}

inline int builtinTypeOf(const Traits* t) { return t ? int(t->builtinType) : int(BUILTIN_any); }

// Which region of the slot area a slot of type t takes.
enum SlotRegion { kScalarRegion, kReferenceRegion, kDoubleRegion };
inline SlotRegion regionOf(const Traits* t)
{
    switch (builtinTypeOf(t)) {
    case BUILTIN_number_t:
        return kDoubleRegion;
    case BUILTIN_boolean_t:
    case BUILTIN_int_t:
    case BUILTIN_uint_t:
        return kScalarRegion;
    default:
        return kReferenceRegion;
    }
}

const char* const kKindWords[8] = { "instance", "class", "script", "catch", "activation", "singleton", "rt",
                                    "interface" };

void writeAddress(TextWriter& w, const void* p)
{
    char buffer[2 * sizeof(void*) + 1];
    std::snprintf(buffer, sizeof(buffer), "%" PRIxPTR, reinterpret_cast<uintptr_t>(p));
    w.writeChars(buffer);
}

// Calls f(name, namespace, binding) for each name of the interfaces t
// implements that its base does not; f answers false to stop the walk.
// Answers whether the walk ran to the end.
template <class F> bool eachNewInterfaceName(const Traits* t, F&& f)
{
    for (Traits** p = t->secondarySupertypes(); p && *p; p++) {
        Traits* iface = *p;
        if (!iface->isInterface() || (t->base && t->base->subtypeof(iface)))
            continue;
        TraitsBindings* ib = iface->getTraitsBindings();
        for (int32_t i = ib->names->next(0); i != 0; i = ib->names->next(i)) {
            if (!f(ib->names->keyAt(i), ib->names->nsAt(i), Binding(ib->names->valueAt(i))))
                return false;
        }
    }
    return true;
}

// Verification errors are raised only with a toplevel; without one the
// caller skips the faulty declaration.
void verifyError(Toplevel* toplevel, int32_t id, String* a1 = nullptr, String* a2 = nullptr)
{
    if (toplevel)
        toplevel->throwVerifyError(id, a1, a2);
}

} // namespace

// ---------------------------------------------------------------------------
// Declarations

struct TraitDecl {
    String* name;  // counted
    Namespace* ns; // counted
    Traits* type;
    MethodInfo* method;
    uint32_t slotId;
    uint8_t kind;
    uint8_t isOverride;
};

// The declarations of one traits, in declaration order. Finalized so that it
// releases its own counted names.
class TraitsDecls : public VXgc::GCTraceableObject {
public:
    static TraitsDecls* create(VXgc::GC* gc, uint32_t capacity)
    {
        if (capacity == 0 || capacity > kMaxDeclarations)
            VXgc::GCHeap::abortTooLarge();
        const size_t size = sizeof(TraitsDecls) + size_t(capacity - 1) * sizeof(TraitDecl);
        return ::new (gc->alloc(size, kExactFlags)) TraitsDecls(capacity);
    }
    ~TraitsDecls() override
    {
        VXgc::GC* gc = VXgc::GC::GetGC(this);
        for (uint32_t i = 0; i < count; i++) {
            releaseCountedInDestructor(gc, reinterpret_cast<uintptr_t*>(&decls[i].name));
            releaseCountedInDestructor(gc, reinterpret_cast<uintptr_t*>(&decls[i].ns));
        }
        count = 0;
    }

    void releaseAll()
    {
        for (uint32_t i = 0; i < count; i++) {
            VXgc::writeBarrierRCClear(&decls[i].name);
            VXgc::writeBarrierRCClear(&decls[i].ns);
        }
        count = 0;
    }

    bool gcTrace(VXgc::GC* gc, size_t cursor) override
    {
        return VXgc::traceSlice(cursor, count, [&](size_t i) {
            gc->markExactPointer(decls[i].name);
            gc->markExactPointer(decls[i].ns);
            gc->markExactPointer(decls[i].type);
            gc->markExactPointer(decls[i].method);
        });
    }

    uint32_t count;
    const uint32_t capacity;
    TraitDecl decls[1];

private:
    explicit TraitsDecls(uint32_t cap)
        : count(0)
        , capacity(cap)
    {
    }
};

// ---------------------------------------------------------------------------
// Storage kinds

SlotStorageType storageKindOfBuiltinType(int builtinType)
{
    switch (builtinType) {
    case BUILTIN_any:
    case BUILTIN_object_t:
    case BUILTIN_void_t:
        return SST_atom;
    case BUILTIN_string_t:
        return SST_string;
    case BUILTIN_namespace_t:
        return SST_namespace;
    case BUILTIN_boolean_t:
        return SST_bool32;
    case BUILTIN_int_t:
        return SST_int32;
    case BUILTIN_uint_t:
        return SST_uint32;
    case BUILTIN_number_t:
        return SST_double;
    default:
        return SST_scriptobject;
    }
}

// ---------------------------------------------------------------------------
// TraitsBindings

TraitsBindings::TraitsBindings(Traits* owner_, TraitsBindings* base_, MultinameHashtable* names_,
                               uint32_t slotCount_, uint32_t methodCount_, bool withEntries)
    : owner(owner_)
    , base(base_)
    , names(names_)
    , slotCount(slotCount_)
    , methodCount(methodCount_)
    , slotAreaSize(0)
    , m_hasEntries(withEntries)
{
}

TraitsBindings* TraitsBindings::create(VXgc::GC* gc, Traits* owner, TraitsBindings* base, MultinameHashtable* names,
                                       uint32_t slotCount, uint32_t methodCount, bool withEntries)
{
    if (slotCount > kMaxDeclarations * 2 || methodCount > kMaxDeclarations * 2)
        VXgc::GCHeap::abortTooLarge();
    size_t extra = 0;
    if (withEntries)
        extra = size_t(slotCount) * sizeof(SlotInfo) + size_t(methodCount) * sizeof(MethodEntry);
    void* memory = gc->allocExtra(sizeof(TraitsBindings), extra, kExactFlags);
    TraitsBindings* tb = ::new (memory) TraitsBindings(owner, base, names, slotCount, methodCount, withEntries);
    // The constructor stored the pointers into a zeroed object that nothing
    // reaches yet; the barrier is still needed while marking runs, because
    // new objects may be allocated black.
    if (gc->marking())
        gc->writeBarrierTrap(tb);
    return tb;
}

bool TraitsBindings::gcTrace(VXgc::GC* gc, size_t cursor)
{
    if (cursor == 0) {
        ObjectCacheEntry::gcTrace(gc, 0);
        gc->markExactPointer(owner);
        gc->markExactPointer(base);
        gc->markExactPointer(names);
    }
    if (!m_hasEntries)
        return false;
    return VXgc::traceSlice(cursor, size_t(slotCount) + methodCount, [&](size_t i) {
        if (i < slotCount)
            gc->markExactPointer(slots()[i].type);
        else
            gc->markExactPointer(methods()[i - slotCount].method);
    });
}

Binding TraitsBindings::findBinding(String* name, Namespace* ns) const
{
    for (const TraitsBindings* tb = this; tb; tb = tb->base) {
        if (uintptr_t b = tb->names->get(name, ns))
            return Binding(b);
    }
    return BIND_NONE;
}

Binding TraitsBindings::findBindingNS(String* name, NamespaceSet* nsset) const
{
    for (const TraitsBindings* tb = this; tb; tb = tb->base) {
        const MultinameHashtable::Quad* q = tb->names->getNSSet(name, nsset);
        if (q->value)
            return Binding(q->value);
    }
    return BIND_NONE;
}

Binding TraitsBindings::findBinding(String* name) const
{
    for (const TraitsBindings* tb = this; tb; tb = tb->base) {
        if (uintptr_t b = tb->names->getName(name))
            return Binding(b);
    }
    return BIND_NONE;
}

Traits* TraitsBindings::findDeclarer(String* name, Namespace* ns) const
{
    for (const TraitsBindings* tb = this; tb; tb = tb->base) {
        if (tb->names->get(name, ns))
            return tb->owner;
    }
    return nullptr;
}

Binding TraitsBindings::findBindingAndDeclarer(const Multiname& m, Traits** declarer) const
{
    *declarer = nullptr;
    if (m.isAttr() || m.isRuntime() || !m.getName() || m.isAnyNamespace())
        return BIND_NONE;
    for (const TraitsBindings* tb = this; tb; tb = tb->base) {
        Namespace* matched = nullptr;
        const uintptr_t value = tb->names->getMulti(m, &matched);
        if (!value)
            continue;
        const Binding b = Binding(value);
        Traits* t = tb->owner;
        if (b != BIND_AMBIGUOUS && matched && matched == t->protectedNamespace) {
            // A protected member is declared by the highest base that binds
            // it the same way under its own protected namespace.
            while (t->base && t->base->protectedNamespace) {
                TraitsBindings* bb = t->base->getTraitsBindings();
                if (bb->findBinding(m.getName(), t->base->protectedNamespace) != b)
                    break;
                t = t->base;
            }
        }
        *declarer = t;
        return b;
    }
    return BIND_NONE;
}

namespace {

void writeSignatureMismatch(AvmCore* core, const char* what, Traits* virtType, MethodInfo* overridden,
                            Traits* overType, MethodInfo* overriding)
{
    if (!(core->config.verbose & kVerboseTraits) && !core->verifyOnly())
        return;
    TextWriter& w = core->console();
    w.writeChar('\n').writeChars(what).writeChar('\n');
    w.writeChars("   virt ");
    if (virtType)
        virtType->print(w);
    else
        w.writeChar('*');
    w.writeChar(' ');
    overridden->print(w);
    w.writeChars("\n   over ");
    if (overType)
        overType->print(w);
    else
        w.writeChar('*');
    w.writeChar(' ');
    overriding->print(w);
    w.writeChar('\n');
}

} // namespace

bool TraitsBindings::checkOverrideSignature(AvmCore* core, MethodInfo* overridden, MethodInfo* overriding)
{
    if (overridden == overriding)
        return true;
    const MethodSignature* virt = overridden ? overridden->signature : nullptr;
    const MethodSignature* over = overriding ? overriding->signature : nullptr;
    // Methods declared in code carry no signature: nothing to compare.
    if (!virt || !over)
        return true;
    if (virt->returnTraits() != over->returnTraits()) {
        writeSignatureMismatch(core, "return types dont match", virt->returnTraits(), overridden,
                               over->returnTraits(), overriding);
        return false;
    }
    if (virt->param_count() != over->param_count() || virt->optional_count() != over->optional_count()) {
        if ((core->config.verbose & kVerboseTraits) || core->verifyOnly()) {
            TextWriter& w = core->console();
            w.writeChars("\nparam count mismatch\n   virt params=").writeInt(virt->param_count());
            w.writeChars(" optional=").writeInt(virt->optional_count()).writeChar(' ');
            overridden->print(w);
            w.writeChars("\n   over params=").writeInt(over->param_count());
            w.writeChars(" optional=").writeInt(over->optional_count()).writeChar(' ');
            overriding->print(w);
            w.writeChar('\n');
        }
        return false;
    }
    // The receiver: the overriding method's own traits must be a subtype
    // of the overridden receiver type, stored alike.
    Traits* receiver = virt->paramTraits(0);
    Traits* owner = over->paramTraits(0);
    if (receiver && owner && (!owner->subtypeof(receiver) || !Traits::isMachineCompatible(receiver, owner))) {
        writeSignatureMismatch(core, "param 0 incompatible", receiver, overridden, owner, overriding);
        return false;
    }
    for (int32_t i = 1; i <= virt->param_count(); i++) {
        if (virt->paramTraits(i) != over->paramTraits(i)) {
            char what[40];
            std::snprintf(what, sizeof(what), "param %d incompatible", int(i));
            writeSignatureMismatch(core, what, virt->paramTraits(i), overridden, over->paramTraits(i), overriding);
            return false;
        }
    }
    return true;
}

bool TraitsBindings::isAcceptableInterfaceBinding(Binding want, Binding have)
{
    if (have == BIND_NONE || have == BIND_AMBIGUOUS)
        return false;
    switch (bindingKind(want)) {
    case BKIND_METHOD:
        return bindingKind(have) == BKIND_METHOD;
    case BKIND_GET:
    case BKIND_SET:
    case BKIND_GETSET:
        return bindingKind(have) == BKIND_GET || bindingKind(have) == BKIND_SET || bindingKind(have) == BKIND_GETSET;
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------
// Construction

Traits** Traits::newTraitsList(VXgc::GC* gc, uint32_t n)
{
    if (n >= 0x7FFFFFFFu / sizeof(Traits*))
        VXgc::GCHeap::abortTooLarge();
    return static_cast<Traits**>(gc->alloc((size_t(n) + 1) * sizeof(Traits*), kCollectedArrayFlags));
}

Traits* Traits::create(AvmCore* core, AbcPool* pool, Traits* base, uint16_t nativeSize, uint16_t slotStart,
                       TraitsPosType kind)
{
    void* memory = core->gc->alloc(sizeof(Traits), kExactFlags);
    return ::new (memory) Traits(core, pool, base, nativeSize, slotStart, kind);
}

Traits::Traits(AvmCore* core_, AbcPool* pool_, Traits* base_, uint16_t nativeSize_, uint16_t slotStart_,
               TraitsPosType kind)
    : core(core_)
    , base(base_)
    , m_supertype_cache(nullptr)
    , m_supertype_neg_cache(~uintptr_t(0))
    , m_primary_supertypes{}
    , m_secondary_supertypes(nullptr)
    , pool(pool_)
    , itraits(nullptr)
    , ns(nullptr)
    , name(nullptr)
    , protectedNamespace(nullptr)
    , init(nullptr)
    , creator(nullptr)
    , abcPosition(0)
    , metadataPosition(0)
    , declaringScope(nullptr)
    , m_slotBitmap(1)
    , m_tbref(nullptr)
    , m_qualifiedName(nullptr)
    , nativeSize(nativeSize_)
    , slotStart(slotStart_)
    , hashTableOffset(0)
    , totalSize(nativeSize_)
    , builtinType(BUILTIN_none)
    , posType(kind)
    , bindingSizeHint(0)
    , supertypeOffset(kCacheOffset)
    , flags(0)
    , m_decls(nullptr)
    , m_interfaces(nullptr)
    , m_interfaceCount(0)
{
    VXgc::GC* gc = core->gc;
    if (gc->marking())
        gc->writeBarrierTrap(this);
    if (base) {
        for (int i = 0; i < kMaxPrimary; i++)
            m_primary_supertypes[i] = base->m_primary_supertypes[i];
        if (base->supertypeOffset != kCacheOffset && base->supertypeOffset + 1 < kMaxPrimary) {
            supertypeOffset = uint8_t(base->supertypeOffset + 1);
            m_primary_supertypes[supertypeOffset] = this;
        }
    } else if (kind != TRAITSTYPE_INTERFACE) {
        supertypeOffset = 0;
        m_primary_supertypes[0] = this;
    }
    buildSecondarySupertypes();
}

Traits::~Traits()
{
    // The core may be gone already when the collector itself is destroyed.
    VXgc::GC* gc = VXgc::GC::GetGC(this);
    releaseCountedInDestructor(gc, reinterpret_cast<uintptr_t*>(&ns));
    releaseCountedInDestructor(gc, reinterpret_cast<uintptr_t*>(&name));
    releaseCountedInDestructor(gc, reinterpret_cast<uintptr_t*>(&protectedNamespace));
    releaseCountedInDestructor(gc, reinterpret_cast<uintptr_t*>(&m_qualifiedName));
}

void Traits::setRC(void* slot, const void* value) { VXgc::writeBarrierRC(slot, value); }

bool Traits::gcTrace(VXgc::GC* gc, size_t /*cursor*/)
{
    gc->markExactPointer(base);
    gc->markExactPointer(m_supertype_cache);
    // The negative cache is an inverted pointer: never marked.
    for (int i = 0; i < kMaxPrimary; i++)
        gc->markExactPointer(m_primary_supertypes[i]);
    gc->markExactPointer(m_secondary_supertypes);
    gc->markExactPointer(pool);
    gc->markExactPointer(itraits);
    gc->markExactPointer(ns);
    gc->markExactPointer(name);
    gc->markExactPointer(protectedNamespace);
    gc->markExactPointer(init);
    gc->markExactPointer(m_tbref);
    gc->markExactPointer(declaringScope);
    gc->markExactPointer(m_qualifiedName);
    gc->markExactPointer(m_decls);
    gc->markExactPointer(m_interfaces);
    if ((m_slotBitmap & 1) == 0)
        gc->markExactPointer(reinterpret_cast<const void*>(m_slotBitmap & ~uintptr_t(7)));
    return false;
}

Traits* Traits::newCatchTraits(Toplevel* toplevel, AbcPool* pool, Traits* handlerType, String* name_,
                               Namespace* ns_)
{
    if (!pool)
        return nullptr;
    AvmCore* core = pool->core;
    Traits* t = create(core, pool, nullptr, uint16_t(sizeof(ScriptObject)), 0, TRAITSTYPE_CATCH);
    t->setName(ns_, name_);
    t->flags |= kFinal;
    if (name_)
        t->addSlot(ns_, name_, handlerType);
    t->resolve(toplevel);
    return t;
}

void Traits::setName(Namespace* ns_, String* name_)
{
    setRC(&ns, ns_);
    setRC(&name, name_ ? core->internString(name_) : nullptr);
    setRC(&m_qualifiedName, nullptr);
}

void Traits::setProtectedNamespace(Namespace* ns_) { setRC(&protectedNamespace, ns_); }

uint32_t Traits::declarationCount() const { return m_decls ? m_decls->count : 0; }

namespace {

// Appends a declaration, growing the list by a quarter when full.
TraitDecl* appendDecl(VXgc::GC* gc, TraitsDecls** list)
{
    TraitsDecls* decls = *list;
    if (!decls || decls->count == decls->capacity) {
        const uint32_t old = decls ? decls->capacity : 0;
        if (old >= kMaxDeclarations)
            VXgc::GCHeap::abortTooLarge();
        uint32_t cap = old < 4 ? 4 : old + old / 4;
        if (cap > kMaxDeclarations)
            cap = kMaxDeclarations;
        TraitsDecls* grown = TraitsDecls::create(gc, cap);
        if (decls) {
            for (uint32_t i = 0; i < decls->count; i++) {
                TraitDecl& to = grown->decls[i];
                const TraitDecl& from = decls->decls[i];
                VXgc::writeBarrierRCInit(&to.name, from.name);
                VXgc::writeBarrierRCInit(&to.ns, from.ns);
                VXgc::writeBarrier(&to.type, from.type);
                VXgc::writeBarrier(&to.method, from.method);
                to.slotId = from.slotId;
                to.kind = from.kind;
                to.isOverride = from.isOverride;
            }
            grown->count = decls->count;
            decls->releaseAll();
        }
        VXgc::writeBarrier(list, grown);
        decls = grown;
    }
    return &decls->decls[decls->count++];
}

// A new declaration of name (interned) in ns (public when none), the rest
// left for the caller.
TraitDecl* appendNamedDecl(AvmCore* core, TraitsDecls** list, Namespace* ns, String* name)
{
    TraitDecl* d = appendDecl(core->gc, list);
    VXgc::writeBarrierRCInit(&d->name, name ? core->internString(name) : nullptr);
    VXgc::writeBarrierRCInit(&d->ns, ns ? ns : core->publicNamespace);
    return d;
}

} // namespace

void Traits::addDeclaration(TraitKind kind, Namespace* ns_, String* name_, Traits* type, MethodInfo* method,
                            uint32_t slotId, bool isOverride)
{
    if (isResolved())
        return; // the layout of existing objects is fixed
    TraitDecl* d = appendNamedDecl(core, &m_decls, ns_, name_);
    VXgc::writeBarrier(&d->type, type);
    VXgc::writeBarrier(&d->method, method);
    d->slotId = slotId;
    d->kind = kind;
    d->isOverride = isOverride ? 1 : 0;
    m_tbref = nullptr; // the declarations changed: rebuild on the next use
    if (method) {
        if (kind == TRAIT_Getter)
            method->flags |= MethodInfo::kGetter;
        else if (kind == TRAIT_Setter)
            method->flags |= MethodInfo::kSetter;
        if (isOverride)
            method->flags |= MethodInfo::kOverride;
    }
}

uint32_t Traits::addSlot(Namespace* ns_, String* name_, Traits* type, bool isConst, uint32_t slotId)
{
    if (isResolved())
        return ~0u;
    addDeclaration(isConst ? TRAIT_Const : TRAIT_Slot, ns_, name_, type, nullptr, slotId, false);
    // The number this slot gets, as the walk will give it.
    const bool honour = isBaseSlotsInSamePool();
    TraitsBindings* bb = base ? base->getTraitsBindings() : nullptr;
    uint32_t highest = bb ? bb->slotCount : 0;
    uint32_t number = 0;
    for (uint32_t i = 0; i < m_decls->count; i++) {
        const TraitDecl& e = m_decls->decls[i];
        if (e.kind != TRAIT_Slot && e.kind != TRAIT_Const && e.kind != TRAIT_Class)
            continue;
        number = (honour && e.slotId) ? e.slotId : highest + 1;
        if (number > highest)
            highest = number;
    }
    return number - 1;
}

Binding Traits::addMethod(Namespace* ns_, String* name_, MethodInfo* method, TraitKind kind, bool isOverride)
{
    if (isResolved())
        return BIND_NONE;
    if (kind != TRAIT_Method && kind != TRAIT_Getter && kind != TRAIT_Setter)
        return BIND_NONE;
    addDeclaration(kind, ns_, name_, nullptr, method, 0, isOverride);
    String* interned = m_decls->decls[m_decls->count - 1].name;
    Namespace* space = m_decls->decls[m_decls->count - 1].ns;
    if (!interned)
        return BIND_NONE;
    return Binding(getTraitsBindings()->names->get(interned, space));
}

void Traits::addInterface(Traits* iface)
{
    if (!iface || isResolved() || iface == this)
        return;
    if (m_interfaceCount >= kMaxDeclarations)
        VXgc::GCHeap::abortTooLarge();
    Traits** list = static_cast<Traits**>(
        core->gc->alloc((size_t(m_interfaceCount) + 1) * sizeof(Traits*), kCollectedArrayFlags));
    for (uint32_t i = 0; i < m_interfaceCount; i++)
        VXgc::writeBarrier(&list[i], m_interfaces[i]);
    VXgc::writeBarrier(&list[m_interfaceCount], iface);
    VXgc::writeBarrier(&m_interfaces, list);
    m_interfaceCount++;
    // The supertypes changed: the caches may answer for the old set.
    m_supertype_cache = nullptr;
    m_supertype_neg_cache = ~uintptr_t(0);
    m_tbref = nullptr;
    buildSecondarySupertypes();
}

// ---------------------------------------------------------------------------
// Supertypes

bool Traits::isPrimary() const { return supertypeOffset != kCacheOffset; }

void Traits::buildSecondarySupertypes()
{
    VXgc::GC* gc = core->gc;
    Traits** collected = nullptr;
    uint32_t count = 0;
    if ((posType == TRAITSTYPE_INSTANCE || posType == TRAITSTYPE_INTERFACE) && m_interfaceCount) {
        // Depth-first over the named interfaces and theirs, with an explicit
        // stack that grows by a quarter when full.
        uint32_t stackCap = 128, stackTop = 0, collectedCap = 16;
        Traits** stack = static_cast<Traits**>(gc->alloc(stackCap * sizeof(Traits*), kCollectedArrayFlags));
        collected = static_cast<Traits**>(gc->alloc(collectedCap * sizeof(Traits*), kCollectedArrayFlags));
        // Both arrays grow by a quarter when full.
        auto growFull = [gc](Traits**& array, uint32_t& capacity, uint32_t used) {
            const uint32_t bigger = capacity + capacity / 4;
            Traits** grown = static_cast<Traits**>(gc->alloc(bigger * sizeof(Traits*), kCollectedArrayFlags));
            std::memcpy(grown, array, used * sizeof(Traits*));
            array = grown;
            capacity = bigger;
        };
        auto push = [&](Traits* t) {
            if (stackTop == stackCap)
                growFull(stack, stackCap, stackTop);
            stack[stackTop++] = t;
        };
        for (uint32_t i = m_interfaceCount; i > 0; i--)
            push(m_interfaces[i - 1]);
        while (stackTop) {
            Traits* t = stack[--stackTop];
            if (!t || t == this || (base && base->subtypeof(t)))
                continue;
            bool seen = false;
            for (uint32_t i = 0; i < count && !seen; i++)
                seen = collected[i] == t;
            if (seen)
                continue;
            if (count == collectedCap)
                growFull(collected, collectedCap, count);
            collected[count++] = t;
            for (uint32_t i = t->m_interfaceCount; i > 0; i--)
                push(t->m_interfaces[i - 1]);
        }
    }
    Traits** baseList = base ? base->m_secondary_supertypes : core->emptyTraitsList;
    if (count) {
        flags |= kHasInterfaces;
        uint32_t baseLen = 0;
        while (baseList && baseList[baseLen])
            baseLen++;
        const bool addBase = base && !base->isPrimary() && baseList[0] != base;
        Traits** list = newTraitsList(gc, baseLen + (addBase ? 1 : 0) + count);
        uint32_t n = 0;
        for (uint32_t i = 0; i < baseLen; i++)
            VXgc::writeBarrier(&list[n++], baseList[i]);
        if (addBase)
            VXgc::writeBarrier(&list[n++], base);
        for (uint32_t i = 0; i < count; i++)
            VXgc::writeBarrier(&list[n++], collected[i]);
        VXgc::writeBarrier(&m_secondary_supertypes, list);
        return;
    }
    flags &= uint16_t(~kHasInterfaces);
    if (!base) {
        VXgc::writeBarrier(&m_secondary_supertypes, core->emptyTraitsList);
    } else if (base->isPrimary()) {
        VXgc::writeBarrier(&m_secondary_supertypes, baseList);
    } else {
        if (!baseList || baseList[0] != base) {
            uint32_t baseLen = 0;
            while (baseList && baseList[baseLen])
                baseLen++;
            Traits** list = newTraitsList(gc, baseLen + 1);
            VXgc::writeBarrier(&list[0], base);
            for (uint32_t i = 0; i < baseLen; i++)
                VXgc::writeBarrier(&list[i + 1], baseList[i]);
            VXgc::writeBarrier(&base->m_secondary_supertypes, list);
        }
        VXgc::writeBarrier(&m_secondary_supertypes, base->m_secondary_supertypes);
    }
}

bool Traits::subtypeof(Traits* t)
{
    // Null stands for the any type here, which the callers test first.
    if (!t)
        return false;
    const uint8_t off = t->supertypeOffset;
    if (supertypeAt(off) == t)
        return true;
    if (off != kCacheOffset)
        return false;
    if (m_supertype_neg_cache == ~reinterpret_cast<uintptr_t>(t))
        return false;
    if (t == this)
        return true;
    return searchSecondarySupertypes(t);
}

bool Traits::searchSecondarySupertypes(Traits* t)
{
    for (Traits** p = m_secondary_supertypes; p && *p; p++) {
        if (*p == t) {
            VXgc::writeBarrier(&m_supertype_cache, t);
            return true;
        }
    }
    // A traits allocated later at the same address cannot be in the list,
    // which was fixed before it existed, so a stale entry still answers
    // right.
    m_supertype_neg_cache = ~reinterpret_cast<uintptr_t>(t);
    return false;
}

bool Traits::isMachineCompatible(Traits* a, Traits* b)
{
    return a == b || (isAnyLike(a) && isAnyLike(b)) ||
           (a && b && !isPrimitiveStorageType(a) && !isPrimitiveStorageType(b));
}

bool Traits::canAssignWithoutConversion(Traits* to, Traits* from)
{
    if (to != from && !(isAnyLike(to) && isAnyLike(from)) &&
        (!to || isPrimitiveStorageType(to) || !from || isPrimitiveStorageType(from)))
        return false;
    if (!to || to == from)
        return true;
    if (!from)
        return false;
    for (Traits* t = from->base; t; t = t->base) {
        if (t == to)
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Bindings

bool Traits::isBaseSlotsInSamePool() const
{
    for (const Traits* t = base; t; t = t->base) {
        if (t->pool != pool) {
            TraitsBindings* tb = t->getTraitsBindings();
            if (tb->slotCount > 0)
                return false;
        }
    }
    return true;
}

TraitsBindings* Traits::getTraitsBindings() const
{
    if (m_tbref) {
        if (void* tb = m_tbref->get())
            return static_cast<TraitsBindings*>(tb);
    }
    Traits* self = const_cast<Traits*>(this);
    TraitsBindings* tb = self->generateBindings(nullptr, isResolved());
    self->setBindings(tb);
    return tb;
}

TraitsBindings* Traits::resolveTraitsBindings(Toplevel* toplevel)
{
    return generateBindings(toplevel, false);
}

void Traits::setBindings(TraitsBindings* tb)
{
    VXgc::writeBarrier(&m_tbref, core->gc->getWeakRef(tb));
    if (core->tbCache)
        core->tbCache->add(tb);
}

Traits* Traits::readBindingType(Binding b) const
{
    TraitsBindings* tb = getTraitsBindings();
    const uint32_t i = uint32_t(bindingIndex(b));
    if (!tb->hasEntries())
        return nullptr;
    if (isSlotBinding(b))
        return i < tb->slotCount ? tb->slot(i).type : nullptr;
    // An accessor's type: the getter's return type, else the setter's
    // parameter type.
    if (hasGetterBinding(b) && i < tb->methodCount) {
        MethodInfo* getter = tb->method(i);
        return getter && getter->signature ? getter->signature->returnTraits() : nullptr;
    }
    if (hasSetterBinding(b) && i + 1 < tb->methodCount) {
        MethodInfo* setter = tb->method(i + 1);
        const MethodSignature* ms = setter ? setter->signature : nullptr;
        return ms && ms->param_count() >= 1 ? ms->paramTraits(1) : nullptr;
    }
    return nullptr;
}

Binding Traits::checkOverride(TraitsBindings* baseBindings, Namespace* space, String* nm, TraitKind tag,
                              bool isOverride, Toplevel* toplevel) const
{
    Binding found = BIND_NONE;
    if (baseBindings) {
        Namespace* lookup = space;
        if (protectedNamespace && space == protectedNamespace && base && base->protectedNamespace)
            lookup = base->protectedNamespace;
        found = baseBindings->findBinding(nm, lookup);
    }
    bool legal;
    if (found == BIND_AMBIGUOUS) {
        legal = false;
    } else {
        switch (bindingKind(found)) {
        case BKIND_NONE:
            legal = !isOverride;
            break;
        case BKIND_METHOD:
            legal = tag == TRAIT_Method && isOverride;
            break;
        case BKIND_GET:
            legal = (tag == TRAIT_Getter && isOverride) || (tag == TRAIT_Setter && !isOverride);
            break;
        case BKIND_SET:
            legal = (tag == TRAIT_Setter && isOverride) || (tag == TRAIT_Getter && !isOverride);
            break;
        case BKIND_GETSET:
            legal = (tag == TRAIT_Getter || tag == TRAIT_Setter) && isOverride;
            break;
        default:
            legal = false;
            break;
        }
    }
    if (legal)
        return found;
    if ((core->config.verbose & kVerboseTraits) || core->verifyOnly()) {
        TextWriter& w = core->console();
        w.writeChars("illegal override in ");
        print(w);
        w.writeChars(": ").writeString(nm).writeChar('\n');
    }
    verifyError(toplevel, kIllegalOverrideError, nm, core->toErrorString(this));
    return BIND_NONE;
}

// Builds one traits' bindings in phases: the names the base's protected
// namespace lends, one binding per declaration, then (once the traits is
// resolved) the slot layout and the method table, then the names interfaces
// reach through public implementations.
class TraitsBindingsBuilder {
public:
    TraitsBindingsBuilder(Traits* traits, Toplevel* toplevel, bool includeEntries)
        : t(traits)
        , core(traits->core)
        , toplevel(toplevel)
        , verbose((traits->core->config.verbose & kVerboseTraits) != 0)
        , bb(traits->base ? traits->base->getTraitsBindings() : nullptr)
        , includeEntries(includeEntries && !(bb && !bb->hasEntries())) // an unresolved base has no layout
        , declCount(traits->declarationCount())
        , baseSlots(bb ? bb->slotCount : 0)
        , baseMethods(bb ? bb->methodCount : 0)
        , highest(baseSlots)
        , methodCount(baseMethods)
    {
    }

    TraitsBindings* build()
    {
        announce();
        names = MultinameHashtable::create(core->gc, t->bindingSizeHint ? 1u << t->bindingSizeHint : 2u);
        copyProtectedNames();
        bindDeclarations();
        if (highest > kMaxDeclarations * 2 || methodCount > kMaxDeclarations * 2)
            VXgc::GCHeap::abortTooLarge();
        // Slot numbers the declarations skipped become any-typed references.
        nRef += (highest - baseSlots) - placed;
        TraitsBindings* tb = TraitsBindings::create(core->gc, t, bb, names, highest, methodCount, includeEntries);
        uint32_t newArea = 0;
        if (includeEntries)
            newArea = layOut(tb);
        bindInterfaceNames();
        tb->slotAreaSize = roundUp((bb ? bb->slotAreaSize : 0) + newArea, kPtrSize);
        rememberSizeHint();
        dump();
        return tb;
    }

private:
    const TraitDecl& decl(uint32_t i) const { return t->m_decls->decls[i]; }

    void announce()
    {
        if (!verbose)
            return;
        TextWriter& w = core->console();
        w.writeChars("Generate TraitsBindings for ");
        t->print(w);
        w.writeChar('\n');
    }

    // Protected members of the base stay reachable under ours.
    void copyProtectedNames()
    {
        Namespace* baseProtected = t->base ? t->base->protectedNamespace : nullptr;
        if (!bb || !t->protectedNamespace || !baseProtected)
            return;
        for (int32_t i = bb->names->next(0); i != 0; i = bb->names->next(i)) {
            if (bb->names->nsAt(i) == baseProtected)
                names->put(bb->names->keyAt(i), t->protectedNamespace, bb->names->valueAt(i));
        }
    }

    void bindDeclarations()
    {
        if (declCount) {
            // Collected scratch arrays, so that a raised error leaks nothing.
            // Undeclared numbers follow the highest so far, so no new number
            // passes the base's count plus twice the declarations.
            VXgc::GC* gc = core->gc;
            slotNumbers = static_cast<uint32_t*>(gc->alloc(size_t(declCount) * sizeof(uint32_t), VXgc::kZero));
            used = static_cast<uint8_t*>(gc->alloc(2 * size_t(declCount) + 2, VXgc::kZero));
        }
        honour = t->isBaseSlotsInSamePool();
        for (uint32_t i = 0; i < declCount; i++) {
            const TraitDecl& d = decl(i);
            if (!d.name) {
                verifyError(toplevel, kCorruptABCError);
                continue;
            }
            switch (d.kind) {
            case TRAIT_Slot:
            case TRAIT_Const:
            case TRAIT_Class:
                bindSlot(i, d);
                break;
            case TRAIT_Getter:
            case TRAIT_Setter:
                bindAccessor(d);
                break;
            case TRAIT_Method:
                bindMethod(d);
                break;
            default:
                break;
            }
        }
    }

    void bindSlot(uint32_t i, const TraitDecl& d)
    {
        if (t->isInterface()) {
            verifyError(toplevel, kCannotContainOnlyMethodsError, core->toErrorString(t));
            return;
        }
        const bool declared = honour && d.slotId != 0;
        if (declared && d.slotId > declCount) {
            verifyError(toplevel, kCorruptABCError);
            return;
        }
        const uint32_t number = declared ? d.slotId : highest + 1;
        if (number <= baseSlots) {
            verifyError(toplevel, kIllegalOverrideError, d.name, core->toErrorString(t->base));
            return;
        }
        // A name bound twice, or two slots with one number, would leave the
        // layout inconsistent.
        if (number - baseSlots > 2 * declCount + 1 || names->get(d.name, d.ns) || used[number - baseSlots]) {
            verifyError(toplevel, kCorruptABCError);
            return;
        }
        if (d.type && d.type->builtinType == BUILTIN_void_t) {
            verifyError(toplevel, kCorruptABCError);
            return;
        }
        used[number - baseSlots] = 1;
        slotNumbers[i] = number;
        if (number > highest)
            highest = number;
        names->put(d.name, d.ns,
                   uintptr_t(makeBinding(int32_t(number - 1), d.kind == TRAIT_Slot ? BKIND_VAR : BKIND_CONST)));
        placed++;
        switch (regionOf(d.type)) {
        case kScalarRegion:
            nScalar++;
            break;
        case kDoubleRegion:
            nDouble++;
            break;
        default:
            nRef++;
            break;
        }
    }

    void bindAccessor(const TraitDecl& d)
    {
        const BindingKind half = d.kind == TRAIT_Getter ? BKIND_GET : BKIND_SET;
        const Binding existing = Binding(names->get(d.name, d.ns));
        if (existing) {
            const BindingKind k = bindingKind(existing);
            if (k == BKIND_GET || k == BKIND_SET || k == BKIND_GETSET) {
                if (k != half)
                    names->put(d.name, d.ns, uintptr_t(makeBinding(bindingIndex(existing), BindingKind(k | half))));
            } else {
                verifyError(toplevel, kCorruptABCError);
            }
            return;
        }
        const Binding over = t->checkOverride(bb, d.ns, d.name, TraitKind(d.kind), d.isOverride != 0, toplevel);
        Binding b;
        if (over) {
            b = makeBinding(bindingIndex(over), BindingKind(bindingKind(over) | half));
        } else {
            b = makeBinding(int32_t(methodCount), half);
            methodCount += 2;
        }
        names->put(d.name, d.ns, uintptr_t(b));
    }

    void bindMethod(const TraitDecl& d)
    {
        const Binding existing = Binding(names->get(d.name, d.ns));
        if (existing && bindingKind(existing) != BKIND_METHOD) {
            verifyError(toplevel, kCorruptABCError);
            return;
        }
        const Binding over = t->checkOverride(bb, d.ns, d.name, TRAIT_Method, d.isOverride != 0, toplevel);
        if (over && bindingKind(over) != BKIND_METHOD) {
            verifyError(toplevel, kCorruptABCError);
            return;
        }
        names->put(d.name, d.ns, uintptr_t(over ? over : makeBinding(int32_t(methodCount++), BKIND_METHOD)));
    }

    // The slot layout and method table; answers the bytes of the new slots.
    uint32_t layOut(TraitsBindings* tb)
    {
        slots = tb->slots();
        methods = tb->methods();
        copyBaseEntries();
        const uint32_t start = slotAreaStart();
        // The new slots: 32-bit scalars, then references, then doubles.
        uint32_t refStart = start + 4 * nScalar;
        if (kPtrSize == 8 && nRef)
            refStart = roundUp(refStart, 8);
        uint32_t dblStart = refStart + kPtrSize * nRef;
        if (kPtrSize == 8 && nDouble)
            dblStart = roundUp(dblStart, 8);
        const uint32_t end = dblStart + 8 * nDouble;
        sc = start;
        rc = refStart;
        dc = dblStart;
        placeSlots();
        placeMethods();
        fillSkippedSlots();
        if (sc != start + 4 * nScalar || rc != refStart + kPtrSize * nRef || dc != end || end < start)
            verifyError(toplevel, kCorruptABCError);
        return end - start;
    }

    void copyBaseEntries()
    {
        for (uint32_t i = 0; i < baseSlots; i++) {
            VXgc::writeBarrier(&slots[i].type, bb->slot(i).type);
            slots[i].placement = bb->slot(i).placement;
        }
        for (uint32_t i = 0; i < baseMethods; i++)
            VXgc::writeBarrier(&methods[i].method, bb->method(i));
    }

    uint32_t slotAreaStart() const
    {
        uint32_t start = t->slotStart;
        if (start)
            return start;
        if (t->base)
            start = t->base->hashTableOffset ? t->base->hashTableOffset : t->base->totalSize;
        else
            start = t->nativeSize;
        // Never inside our own native part.
        return start < t->nativeSize ? t->nativeSize : start;
    }

    void placeSlots()
    {
        for (uint32_t i = 0; i < declCount; i++) {
            const uint32_t number = slotNumbers[i];
            if (!number)
                continue;
            const TraitDecl& d = decl(i);
            const uint32_t index = number - 1;
            if (index >= highest || slots[index].placement) {
                verifyError(toplevel, kCorruptABCError);
                continue;
            }
            uint32_t offset;
            switch (regionOf(d.type)) {
            case kScalarRegion:
                offset = sc;
                sc += 4;
                break;
            case kDoubleRegion:
                offset = dc;
                dc += 8;
                break;
            default:
                offset = rc;
                rc += kPtrSize;
                break;
            }
            VXgc::writeBarrier(&slots[index].type, d.type);
            slots[index].placement = (offset / 4) * 8 + storageKindOfBuiltinType(builtinTypeOf(d.type));
        }
    }

    // The method-table index a method or accessor declaration fills, or
    // methodCount when its binding went to another kind.
    uint32_t methodIndexOf(const TraitDecl& d) const
    {
        const Binding b = Binding(names->get(d.name, d.ns));
        const BindingKind k = bindingKind(b);
        if (d.kind == TRAIT_Method)
            return k == BKIND_METHOD ? uint32_t(bindingIndex(b)) : methodCount;
        if (k == BKIND_METHOD)
            return methodCount;
        if (d.kind == TRAIT_Getter)
            return hasGetterBinding(b) ? uint32_t(bindingIndex(b)) : methodCount;
        return hasSetterBinding(b) ? uint32_t(bindingIndex(b)) + 1 : methodCount;
    }

    void placeMethods()
    {
        for (uint32_t i = 0; i < declCount; i++) {
            const TraitDecl& d = decl(i);
            if ((d.kind != TRAIT_Method && d.kind != TRAIT_Getter && d.kind != TRAIT_Setter) || !d.name)
                continue;
            const uint32_t index = methodIndexOf(d);
            if (index >= methodCount)
                continue;
            if (index < baseMethods && overridesFinal(bb->method(index), d.method))
                continue;
            if (index < baseMethods && !TraitsBindings::checkOverrideSignature(core, bb->method(index), d.method)) {
                verifyError(toplevel, kIllegalOverrideError, d.method->getMethodName(), core->toErrorString(t));
                continue;
            }
            VXgc::writeBarrier(&methods[index].method, d.method);
            if (d.method && !d.method->declaringTraits)
                VXgc::writeBarrier(&d.method->declaringTraits, t);
        }
    }

    bool overridesFinal(MethodInfo* overridden, MethodInfo* method) const
    {
        if (!overridden || !(overridden->flags & MethodInfo::kFinal) || overridden == method)
            return false;
        if (verbose) {
            TextWriter& w = core->console();
            w.writeChars("illegal override of final ");
            overridden->print(w);
            w.writeChars(" in ");
            t->print(w);
            w.writeChar('\n');
        }
        if (toplevel)
            toplevel->throwVerifyError(kIllegalOverrideError, overridden->getMethodName(), core->toErrorString(t));
        return true;
    }

    void fillSkippedSlots()
    {
        for (uint32_t index = baseSlots; index < highest; index++) {
            if (slots[index].placement)
                continue;
            slots[index].type = nullptr;
            slots[index].placement = (rc / 4) * 8 + SST_atom;
            rc += kPtrSize;
            if (verbose) {
                TextWriter& w = core->console();
                w.writeChars("WARNING: slot ").writeUInt(index + 1).writeChars(" on ");
                t->print(w);
                w.writeChars(" not defined by compiler.  Using *\n");
            }
        }
    }

    // Interface names reach the public implementations.
    void bindInterfaceNames()
    {
        if (t->isInterface() || !(t->flags & Traits::kHasInterfaces))
            return;
        Namespace* publicNs = core->publicNamespace;
        if (t->pool)
            publicNs = core->getVersionedNamespace(publicNs, t->pool->apiVersion);
        eachNewInterfaceName(t, [&](String* nm, Namespace* ins, Binding want) {
            Binding have = Binding(names->get(nm, ins));
            if (!have && bb)
                have = bb->findBinding(nm, ins);
            if (TraitsBindings::isAcceptableInterfaceBinding(want, have))
                return true;
            Binding pub = Binding(names->get(nm, publicNs));
            if (!pub && bb)
                pub = bb->findBinding(nm, publicNs);
            if (TraitsBindings::isAcceptableInterfaceBinding(want, pub))
                names->put(nm, ins, uintptr_t(pub));
            return true;
        });
    }

    void rememberSizeHint()
    {
        if (t->bindingSizeHint)
            return;
        uint8_t b = 1;
        while (b < 31 && (1u << b) < names->capacity())
            b++;
        t->bindingSizeHint = b;
    }

    void dump() const
    {
        if (!verbose)
            return;
        TextWriter& w = core->console();
        t->print(w);
        w.writeChars(" bindings\n");
        for (int32_t i = names->next(0); i != 0; i = names->next(i))
            w.writeString(names->keyAt(i)).writeChar(':').writeInt(int32_t(names->valueAt(i))).writeChar('\n');
        t->print(w);
        w.writeChars(" end bindings \n");
    }

    Traits* const t;
    AvmCore* const core;
    Toplevel* const toplevel;
    const bool verbose;
    TraitsBindings* const bb;
    const bool includeEntries;
    const uint32_t declCount;
    const uint32_t baseSlots;
    const uint32_t baseMethods;
    MultinameHashtable* names = nullptr;
    // Per declaration: the slot number it got (0: none or skipped).
    uint32_t* slotNumbers = nullptr;
    uint8_t* used = nullptr;
    bool honour = true;
    uint32_t highest;
    uint32_t methodCount;
    uint32_t nScalar = 0, nRef = 0, nDouble = 0, placed = 0;
    // Layout cursors of the three slot regions.
    uint32_t sc = 0, rc = 0, dc = 0;
    TraitsBindings::SlotInfo* slots = nullptr;
    TraitsBindings::MethodEntry* methods = nullptr;
};

TraitsBindings* Traits::generateBindings(Toplevel* toplevel, bool includeEntries)
{
    return TraitsBindingsBuilder(this, toplevel, includeEntries).build();
}

bool Traits::checkInterfaces(TraitsBindings* tb) const
{
    return eachNewInterfaceName(this, [&](String* nm, Namespace* ins, Binding want) {
        const Binding have = tb->findBinding(nm, ins);
        // Both accessor halves the interface names must be there, and the
        // implementations' signatures must agree with the interface's.
        if (!TraitsBindings::isAcceptableInterfaceBinding(want, have) ||
            (bindingKind(want) != BKIND_METHOD && (bindingKind(want) | bindingKind(have)) != bindingKind(have)))
            return false;
        TraitsBindings* ib = nullptr;
        for (Traits** p = secondarySupertypes(); p && *p && !ib; p++) {
            if ((*p)->isInterface() && (*p)->isResolved()) {
                TraitsBindings* candidate = (*p)->getTraitsBindings();
                if (candidate->names->get(nm, ins) == uintptr_t(want))
                    ib = candidate;
            }
        }
        if (!ib || !ib->hasEntries() || !tb->hasEntries())
            return true;
        const uint32_t wi = uint32_t(bindingIndex(want)), hi = uint32_t(bindingIndex(have));
        auto agrees = [&](uint32_t offset) {
            if (wi + offset >= ib->methodCount || hi + offset >= tb->methodCount)
                return true;
            return TraitsBindings::checkOverrideSignature(core, ib->method(wi + offset), tb->method(hi + offset));
        };
        if (bindingKind(want) == BKIND_METHOD)
            return agrees(0);
        return (!hasGetterBinding(want) || agrees(0)) && (!hasSetterBinding(want) || agrees(1));
    });
}

// ---------------------------------------------------------------------------
// Resolution

void Traits::resolve(Toplevel* toplevel)
{
    if (isResolved())
        return;
    VXgc::GC* gc = core->gc;
    uint32_t cap = kMaxPrimary;
    for (Traits** p = m_secondary_supertypes; p && *p; p++)
        cap++;
    Traits** order = static_cast<Traits**>(gc->alloc(size_t(cap) * sizeof(Traits*), kCollectedArrayFlags));
    uint32_t n = 0;
    for (int i = 0; i < kMaxPrimary; i++) {
        Traits* t = m_primary_supertypes[i];
        if (!t || t == this)
            break;
        if (!t->isResolved())
            order[n++] = t;
    }
    for (Traits** p = m_secondary_supertypes; p && *p; p++) {
        Traits* t = *p;
        if (t == this || t->isResolved())
            continue;
        uint32_t at = n;
        for (uint32_t i = 0; i < n; i++) {
            if (order[i]->subtypeof(t)) {
                at = i;
                break;
            }
        }
        for (uint32_t i = n; i > at; i--)
            order[i] = order[i - 1];
        order[at] = t;
        n++;
    }
    for (uint32_t i = 0; i < n; i++) {
        if (!order[i]->isResolved())
            order[i]->finishResolution(toplevel);
    }
    finishResolution(toplevel);
}

void Traits::finishResolution(Toplevel* toplevel)
{
    if (isResolved())
        return;
    if (base && !base->isResolved())
        base->resolve(toplevel);
    m_tbref = nullptr;
    TraitsBindings* tb = generateBindings(toplevel, true);

    uint32_t total = nativeSize;
    if (posType <= TRAITSTYPE_ACTIVATION || posType == TRAITSTYPE_INTERFACE) {
        uint32_t own;
        if (!tb->base) {
            own = tb->slotAreaSize;
        } else if (base->nativeSize != nativeSize) {
            own = 0; // a native class keeps its slots in its native part
        } else {
            const Traits* t = base;
            while (t->base && t->base->nativeSize == nativeSize)
                t = t->base;
            if (!t->base)
                own = tb->slotAreaSize;
            else {
                const uint32_t inNative = t->getTraitsBindings()->slotAreaSize;
                own = tb->slotAreaSize > inNative ? tb->slotAreaSize - inNative : 0;
            }
        }
        total = nativeSize + own;
    }
    // Every slot must lie inside the instance, whatever the native sizes
    // and slot starts declared.
    if (tb->hasEntries()) {
        for (uint32_t i = 0; i < tb->slotCount; i++) {
            const uint32_t end = tb->slot(i).offset() + (tb->slot(i).kind() == SST_double ? 8 : 4);
            const uint32_t need = isReferenceStorage(tb->slot(i).kind()) ? tb->slot(i).offset() + kPtrSize : end;
            if (need > total)
                total = roundUp(need, kPtrSize);
        }
    }

    uint32_t tableOffset = 0;
    const bool inherits = base && base->hashTableOffset && base->base && builtinType != BUILTIN_xml_t &&
                          builtinType != BUILTIN_xmlList_t;
    if (isDynamic() || inherits) {
        tableOffset = roundUp(total, kPtrSize);
        total = tableOffset + 2 * kPtrSize;
    }

    if (!isInterface() && !checkInterfaces(tb)) {
        if (toplevel)
            toplevel->throwVerifyError(kIllegalOverrideError, qualifiedNameString(), core->toErrorString(this));
        if (core->verifyOnly())
            core->console().writeChars("ILLEGAL OVERRIDE\n");
    }

    hashTableOffset = tableOffset;
    totalSize = total;
    buildSlotBitmap(tb);
    setBindings(tb);
    flags |= kResolved;
    if (core->config.verbose & kVerboseTraits) {
        TextWriter& w = core->console();
        w.writeChars("Resolved ");
        describe(w);
        w.writeChar('\n');
    }
}

// ---------------------------------------------------------------------------
// The slot bitmap and instances

namespace {
constexpr uint32_t kBitmapBits = sizeof(uintptr_t) * 8;
}

void Traits::buildSlotBitmap(TraitsBindings* tb)
{
    const uint32_t slotEnd = hashTableOffset ? hashTableOffset : totalSize;
    const uint32_t ownBytes = slotEnd > nativeSize ? slotEnd - nativeSize : 0;
    const uint32_t words = ownBytes / 4;
    // Calls mark with the bitmap bit of every reference slot past the
    // native part (two bits ahead of its word: the form and "any" bits).
    auto eachReferenceBit = [&](auto&& mark) {
        for (uint32_t i = 0; i < tb->slotCount; i++) {
            const uint32_t off = tb->slot(i).offset();
            if (isReferenceStorage(tb->slot(i).kind()) && off >= nativeSize && off < slotEnd)
                mark((off - nativeSize) / 4 + 2);
        }
    };
    bool anyRef = false;
    eachReferenceBit([&](uint32_t) { anyRef = true; });
    if (!anyRef) {
        m_slotBitmap = 1;
        return;
    }
    if (words <= kBitmapBits - 2) {
        uintptr_t bits = 1 | 2;
        eachReferenceBit([&](uint32_t bit) { bits |= uintptr_t(1) << bit; });
        m_slotBitmap = bits;
        return;
    }
    const uint32_t count = (words + 2 + kBitmapBits - 1) / kBitmapBits;
    uintptr_t* array = static_cast<uintptr_t*>(core->gc->alloc(size_t(count) * sizeof(uintptr_t), VXgc::kZero));
    array[0] = 2;
    eachReferenceBit([&](uint32_t bit) { array[bit / kBitmapBits] |= uintptr_t(1) << (bit % kBitmapBits); });
    VXgc::writeBarrier(&m_slotBitmap, array);
}

bool Traits::hasReferenceSlots() const
{
    if (m_slotBitmap & 1)
        return (m_slotBitmap & 2) != 0;
    return (reinterpret_cast<const uintptr_t*>(m_slotBitmap)[0] & 2) != 0;
}

bool Traits::isReferenceWord(uint32_t w) const
{
    const uint32_t bit = w + 2;
    if (m_slotBitmap & 1)
        return bit < kBitmapBits && ((m_slotBitmap >> bit) & 1) != 0;
    const uint32_t slotEnd = hashTableOffset ? hashTableOffset : totalSize;
    if (w >= (slotEnd - nativeSize) / 4)
        return false;
    return ((reinterpret_cast<const uintptr_t*>(m_slotBitmap)[bit / kBitmapBits] >> (bit % kBitmapBits)) & 1) != 0;
}

void Traits::destroyInstanceSlots(ScriptObject* obj) const
{
    // The object's own collector: the core may be gone while the heap is
    // torn down.
    VXgc::GC* gc = VXgc::GC::GetGC(obj);
    char* p = reinterpret_cast<char*>(obj);
    const uint32_t header = uint32_t(sizeof(ScriptObject));
    const uint32_t slotEnd = hashTableOffset ? hashTableOffset : totalSize;
    if (hasReferenceSlots()) {
        if (nativeSize > header)
            std::memset(p + header, 0, nativeSize - header);
        const uint32_t words = slotEnd > nativeSize ? (slotEnd - nativeSize) / 4 : 0;
        for (uint32_t w = 0; w < words; w++) {
            char* at = p + nativeSize + 4 * w;
            if (isReferenceWord(w) && nativeSize + 4 * w + kPtrSize <= slotEnd) {
                uintptr_t v;
                std::memcpy(&v, at, sizeof v);
                const uintptr_t tag = v & 7;
                // Ints, booleans and specials hold nothing; doubles are
                // boxes, which are not counted.
                // A referent finalized in the same sweep is skipped.
                if (tag < 4 && (v & ~uintptr_t(7)))
                    releaseCountedInDestructor(gc, &v);
                std::memset(at, 0, kPtrSize);
                w += kPtrSize / 4 - 1;
            } else {
                std::memset(at, 0, 4);
            }
        }
    } else if (slotEnd > header) {
        std::memset(p + header, 0, slotEnd - header);
    }
    if (hashTableOffset) {
        if (flags & kTableByReference) {
            ScriptHashtable** holder = reinterpret_cast<ScriptHashtable**>(p + hashTableOffset);
            // A holder that dies in the same sweep releases its own table.
            if (*holder && !gc->destroying() && (!gc->collecting() || gc->isMarked(*holder)))
                (*holder)->table()->destroy();
            *holder = nullptr;
        } else {
            reinterpret_cast<InlineHashtable*>(p + hashTableOffset)->destroy();
        }
    }
}

void Traits::traceSlots(VXgc::GC* gc, ScriptObject* obj) const
{
    if (!hasReferenceSlots())
        return;
    const char* p = reinterpret_cast<const char*>(obj);
    const uint32_t slotEnd = hashTableOffset ? hashTableOffset : totalSize;
    const uint32_t words = slotEnd > nativeSize ? (slotEnd - nativeSize) / 4 : 0;
    for (uint32_t w = 0; w < words; w++) {
        if (!isReferenceWord(w) || nativeSize + 4 * w + kPtrSize > slotEnd)
            continue;
        uintptr_t v;
        std::memcpy(&v, p + nativeSize + 4 * w, sizeof v);
        if ((v & 7) == 0)
            gc->markExactPointer(reinterpret_cast<const void*>(v));
        else
            gc->markExactAtom(v);
    }
}

// ---------------------------------------------------------------------------
// Names

String* Traits::qualifiedNameString()
{
    if (m_qualifiedName)
        return m_qualifiedName;
    if (!name)
        return nullptr;
    String* local = name;
    const int32_t len = local->length();
    if (len > 0 && local->charAt(len - 1) == '$')
        local = local->substring(0, len - 1);
    String* result = local;
    String* uri = ns ? ns->getURI() : nullptr;
    if (uri && uri->length() > 0)
        result = String::concatStrings(String::concatStrings(uri, core->internConstantStringLatin1("::")), local);
    setRC(&m_qualifiedName, result);
    return m_qualifiedName;
}

void Traits::print(TextWriter& w, bool hideNonPublicNamespaces) const
{
    if (!name) {
        w.writeChars("Traits@");
        writeAddress(w, this);
        return;
    }
    String* uri = ns ? ns->getURI() : nullptr;
    const bool showNs = uri && uri->length() > 0 && !(hideNonPublicNamespaces && ns->getKind() != Namespace::NS_Public);
    if (showNs)
        w.writeString(uri).writeChars("::");
    w.writeString(name);
}

void Traits::describe(TextWriter& w) const
{
    w.writeNamespace(ns).writeChars("::").writeString(name).writeChars(", type:");
    w.writeChars(posType < 8 ? kKindWords[posType] : "?").writeChars(",domain:");
    // No domains at this layer: the block's pool stands for the domain.
    w.writeChar('@');
    w.writeHex32(uint32_t(reinterpret_cast<uintptr_t>(pool)));
}

} // namespace tervinx

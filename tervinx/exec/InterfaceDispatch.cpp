#include "tervinx/exec/InterfaceDispatch.h"

#include "tervinx/exec/ExecutionManager.h"
#include "tervinx/runtime/AvmCore.h"
#include "tervinx/runtime/Multiname.h"
#include "tervinx/runtime/MultinameHashtable.h"
#include "tervinx/runtime/ScriptObject.h"
#include "tervinx/runtime/String.h"
#include "tervinx/runtime/Toplevel.h"
#include "tervinx/runtime/Traits.h"
#include "vxgc/GC.h"
#include "vxgc/WriteBarrier.h"

#include <new>
#include <vector>

namespace tervinx {

namespace {

constexpr int kExactFlags = VXgc::kZero | VXgc::kContainsPointers | VXgc::kFinalize | VXgc::kExactlyTraced;

struct ImtPair {
    uintptr_t iid;
    uint32_t dispId;
};

// The calls a slot can take before it is filled: one per vtable, shared by
// its seven slots.
class ImtResolver : public ImtOccupant {
public:
    explicit ImtResolver(VTable* vtable_);
    bool gcTrace(VXgc::GC* gc, size_t) override
    {
        gc->markExactPointer(vtable);
        return false;
    }
    VTable* vtable;
};

// A slot that serves one interface method: the implementing method of the
// vtable.
class ImtMethod : public ImtOccupant {
public:
    explicit ImtMethod(MethodEnv* env_);
    bool gcTrace(VXgc::GC* gc, size_t) override
    {
        gc->markExactPointer(env);
        return false;
    }
    MethodEnv* env;
};

// A slot that serves several: (iid, disp id) pairs sorted by iid.
class ImtConflicts : public ImtOccupant {
public:
    explicit ImtConflicts(uint32_t count_);
    bool gcTrace(VXgc::GC*, size_t) override { return false; }
    uint32_t count;
    ImtPair pairs[1];
};

ArgWord callTypedEntry(MethodEnv* env, int32_t argc, ArgWord* args)
{
    TypedEntry entry = env->method->typedEntry;
    if (!entry)
        env->toplevel()->throwError(1001, env->method->getMethodName());
    return entry(env, argc, args);
}

ArgWord resolverStub(ImtOccupant* occupant, int32_t argc, ArgWord* args, uintptr_t iid)
{
    VTable* vtable = static_cast<ImtResolver*>(occupant)->vtable;
    const uint32_t slot = imtSlotOf(iid);
    if (!buildInterfaceSlot(vtable, slot))
        inheritInterfaceSlot(vtable, slot, iid);
    ImtOccupant* filled = static_cast<ImtOccupant*>(vtable->imt[slot]);
    return filled->entry(filled, argc, args, iid);
}

ArgWord methodStub(ImtOccupant* occupant, int32_t argc, ArgWord* args, uintptr_t)
{
    return callTypedEntry(static_cast<ImtMethod*>(occupant)->env, argc, args);
}

ArgWord tableStub(ImtOccupant* occupant, int32_t argc, ArgWord* args, uintptr_t iid)
{
    const ImtConflicts* table = static_cast<ImtConflicts*>(occupant);
    // The first pair whose iid is not below the one called.
    uint32_t lo = 0, hi = table->count - 1;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (table->pairs[mid].iid < iid)
            lo = mid + 1;
        else
            hi = mid;
    }
    ScriptObject* receiver = reinterpret_cast<ScriptObject*>(args[0]);
    return callTypedEntry(receiver->vtable->methods(table->pairs[lo].dispId), argc, args);
}

ImtResolver::ImtResolver(VTable* vtable_)
    : ImtOccupant(resolverStub)
    , vtable(vtable_)
{
}

ImtMethod::ImtMethod(MethodEnv* env_)
    : ImtOccupant(methodStub)
    , env(env_)
{
}

ImtConflicts::ImtConflicts(uint32_t count_)
    : ImtOccupant(tableStub)
    , count(count_)
{
}

ImtMethod* newImtMethod(VXgc::GC* gc, MethodEnv* env)
{
    return ::new (gc->alloc(sizeof(ImtMethod), kExactFlags)) ImtMethod(env);
}

void storeSlot(VTable* vtable, uint32_t slot, ImtOccupant* occupant)
{
    VXgc::writeBarrier(&vtable->imt[slot], static_cast<VXgc::GCTraceableObject*>(occupant));
}

bool isResolver(const VTable* vtable, uint32_t slot)
{
    const ImtOccupant* occupant = static_cast<const ImtOccupant*>(vtable->imt[slot]);
    return !occupant || occupant->entry == resolverStub;
}

// The (iid, disp id) pairs of slot from every interface the vtable's traits
// implement.
void collectInterfaceEntries(VTable* vtable, uint32_t slot, std::vector<ImtPair>& out)
{
    Traits* traits = vtable->traits;
    if (!(traits->flags & Traits::kHasInterfaces) || !traits->secondarySupertypes())
        return;
    const ExecutionManager* exec = traits->core->exec;
    TraitsBindings* own = traits->getTraitsBindings();
    for (Traits** s = traits->secondarySupertypes(); *s; s++) {
        Traits* iface = *s;
        if (!iface->isInterface())
            continue;
        TraitsBindings* ib = iface->getTraitsBindings();
        MultinameHashtable* names = ib ? ib->names : nullptr;
        for (int32_t p = names ? names->next(0) : 0; p != 0; p = names->next(p)) {
            String* name = names->keyAt(p);
            if (!name)
                continue;
            const Binding b = Binding(names->valueAt(p));
            const BindingKind kind = bindingKind(b);
            const uint32_t index = uint32_t(bindingIndex(b));
            Binding mine = BKIND_NONE;
            bool looked = false;
            auto add = [&](MethodInfo* m, uint32_t offset) {
                if (!m || imtSlotOf(interfaceMethodId(exec, m)) != slot)
                    return;
                if (!looked) {
                    mine = own->findBinding(name, names->nsAt(p));
                    looked = true;
                }
                if (bindingKind(mine) != BKIND_NONE)
                    out.push_back({ interfaceMethodId(exec, m), uint32_t(bindingIndex(mine)) + offset });
            };
            if (kind == BKIND_METHOD || kind == BKIND_GET || kind == BKIND_GETSET)
                add(ib->method(index), 0);
            if (kind == BKIND_SET || kind == BKIND_GETSET)
                add(ib->method(index + 1), 1);
        }
    }
}

} // namespace

uintptr_t interfaceMethodId(const ExecutionManager* exec, const MethodInfo* m)
{
    return exec && exec->verifyOnly ? 0 : reinterpret_cast<uintptr_t>(m);
}

void initInterfaceSlots(ExecutionManager* exec, VTable* vtable)
{
    if (!exec || !exec->isCompilerEnabled())
        return;
    VXgc::GC* gc = vtable->core()->gc;
    ImtResolver* resolver = ::new (gc->alloc(sizeof(ImtResolver), kExactFlags)) ImtResolver(vtable);
    for (uint32_t i = 0; i < VTable::kImtSize; i++)
        storeSlot(vtable, i, resolver);
}

bool buildInterfaceSlot(VTable* vtable, uint32_t slot)
{
    std::vector<ImtPair> pairs;
    collectInterfaceEntries(vtable, slot, pairs);
    if (pairs.empty())
        return false;
    VXgc::GC* gc = vtable->core()->gc;
    if (pairs.size() == 1) {
        storeSlot(vtable, slot, newImtMethod(gc, vtable->methods(pairs[0].dispId)));
        return true;
    }
    const uint32_t n = uint32_t(pairs.size());
    ImtConflicts* table =
        ::new (gc->allocExtra(sizeof(ImtConflicts), size_t(n - 1) * sizeof(ImtPair), kExactFlags)) ImtConflicts(n);
    for (uint32_t i = 0; i < n; i++)
        table->pairs[i] = pairs[i];
    // Shell sort over Tokuda's gaps, unsigned comparison of the iids.
    uint32_t gaps[32];
    uint32_t gapCount = 0;
    for (double g = 1; uint32_t(g) < n && gapCount < 32; g = g * 2.25 + 1)
        gaps[gapCount++] = uint32_t(g + 0.999999);
    while (gapCount > 0) {
        const uint32_t gap = gaps[--gapCount];
        for (uint32_t i = gap; i < n; i++) {
            const ImtPair item = table->pairs[i];
            uint32_t j = i;
            for (; j >= gap && table->pairs[j - gap].iid > item.iid; j -= gap)
                table->pairs[j] = table->pairs[j - gap];
            table->pairs[j] = item;
        }
    }
    storeSlot(vtable, slot, table);
    return true;
}

void inheritInterfaceSlot(VTable* vtable, uint32_t slot, uintptr_t iid)
{
    // The nearest base that implements the slot, and how far up it is. (No
    // memory outside the collector here: the error below unwinds.)
    uint32_t depth = 1;
    VTable* base = vtable->base;
    while (base && isResolver(base, slot) && !buildInterfaceSlot(base, slot)) {
        base = base->base;
        depth++;
    }
    if (!base || isResolver(base, slot)) {
        // No ancestor implements a method of this slot: the receiver's class
        // does not implement the interface called.
        Toplevel* toplevel = vtable->toplevel();
        AvmCore* core = vtable->core();
        const MethodInfo* m = reinterpret_cast<const MethodInfo*>(iid);
        toplevel->throwReferenceError(1070, m ? m->getMethodName() : core->intToString(int32_t(slot)),
                                      vtable->traits);
    }
    VXgc::GC* gc = vtable->core()->gc;
    // From the one nearest that base down to the vtable called.
    for (uint32_t d = depth; d > 0; d--) {
        VTable* vt = vtable;
        for (uint32_t k = 1; k < d; k++)
            vt = vt->base;
        VTable* from = vt->base;
        ImtOccupant* occupant = static_cast<ImtOccupant*>(from->imt[slot]);
        if (occupant->entry == methodStub) {
            // The base's method k: the vtable's own method k (an override).
            MethodEnv* env = static_cast<ImtMethod*>(occupant)->env;
            for (uint32_t i = 0, count = from->methodCount(); i < count; i++) {
                if (from->methods(i) == env && i < vt->methodCount()) {
                    occupant = newImtMethod(gc, vt->methods(i));
                    break;
                }
            }
        }
        storeSlot(vt, slot, occupant);
    }
}

ArgWord callInterfaceMethod(VTable* vtable, uintptr_t iid, int32_t argc, ArgWord* args)
{
    const uint32_t slot = imtSlotOf(iid);
    if (!vtable->imt[slot])
        initInterfaceSlots(vtable->core()->exec, vtable);
    ImtOccupant* occupant = static_cast<ImtOccupant*>(vtable->imt[slot]);
    if (!occupant)
        vtable->toplevel()->throwError(1001, vtable->core()->newStringLatin1("interface dispatch without a compiler"));
    return occupant->entry(occupant, argc, args, iid);
}

} // namespace tervinx

#include "tervinx/abc/InitialValues.h"

#include "tervinx/abc/AbcBytes.h"
#include "tervinx/runtime/AvmCore.h"
#include "tervinx/runtime/MethodInfo.h"
#include "tervinx/runtime/Multiname.h"
#include "tervinx/runtime/Traits.h"
#include "vxgc/WriteBarrier.h"

namespace tervinx {

using namespace abc;

namespace {

// max_stack 2, local_count 1, init_scope_depth 1, max_scope_depth 1,
// code_length 1, returnvoid, no handlers, no traits.
const uint8_t kSyntheticInitBody[8] = {2, 1, 1, 1, 1, 0x47, 0, 0};

bool isZeroOfStorage(Atom value, Traits* type)
{
    switch (type ? int(type->builtinType) : int(BUILTIN_any)) {
    case BUILTIN_any:
    case BUILTIN_object_t:
        return value == 0;
    case BUILTIN_boolean_t:
        return value == falseAtom;
    case BUILTIN_int_t:
    case BUILTIN_uint_t:
        return atomIsIntptr(value) && atomGetIntptr(value) == 0;
    case BUILTIN_number_t:
        // -0 counts as zero too.
        return (atomIsIntptr(value) && atomGetIntptr(value) == 0) || (atomIsDouble(value) && atomGetDouble(value) == 0);
    default:
        return isNullOrUndefined(value) && value != undefinedAtom;
    }
}

class NoteCalls : public InitialValueVisitor {
public:
    void visit(Atom, uint32_t, Traits*) override { called = true; }
    bool called = false;
};

} // namespace

void visitInitialSlotValues(Traits* t, InitialValueVisitor& visitor, Toplevel* toplevel)
{
    AbcPool* pool = t->pool;
    if (!pool || !pool->abcStart || t->posType == TRAITSTYPE_NVA || t->posType == TRAITSTYPE_RT ||
        t->posType == TRAITSTYPE_CATCH)
        return;
    TraitsBindings* tb = t->getTraitsBindings();
    const uint8_t* p = pool->abcStart + t->abcPosition;
    uint32_t count = readU30Trusted(p);
    while (count--) {
        const uint32_t nameIndex = readU30Trusted(p);
        const uint8_t tag = *p++;
        const uint8_t kind = tag & 0x0F;
        uint32_t vindex = 0, typeIndex = 0, classIndex = 0;
        uint8_t vkind = 0;
        if (kind == TRAIT_Slot || kind == TRAIT_Const) {
            readU30Trusted(p);
            typeIndex = readU30Trusted(p);
            vindex = readU30Trusted(p);
            if (vindex)
                vkind = *p++;
        } else if (kind == TRAIT_Class) {
            readU30Trusted(p);
            classIndex = readU30Trusted(p);
        } else {
            readU30Trusted(p);
            readU30Trusted(p);
        }
        if (tag & ATTR_metadata) {
            uint32_t n = readU30Trusted(p);
            while (n--)
                readU30Trusted(p);
        }
        if (kind != TRAIT_Slot && kind != TRAIT_Const && kind != TRAIT_Class)
            continue;
        Multiname m;
        pool->parseMultiname(m, nameIndex);
        Namespace* ns = m.isNsset() ? m.getNsset()->nsAt(0) : m.getNamespace();
        const Binding b = tb->findBinding(m.getName(), ns);
        if (!isSlotBinding(b))
            continue;
        bool found;
        Traits* type = kind == TRAIT_Class ? pool->cinits[classIndex] : pool->findTypeName(typeIndex, &found);
        const Atom value = kind == TRAIT_Class ? nullObjectAtom
                                               : pool->getLegalDefaultValue(toplevel, vindex, vkind, type);
        if (!isZeroOfStorage(value, type))
            visitor.visit(value, uint32_t(bindingIndex(b)), type);
    }
}

void addSyntheticInitializer(Traits* t, Toplevel* toplevel)
{
    if (t->init)
        return;
    NoteCalls note;
    visitInitialSlotValues(t, note, toplevel);
    if (!note.called)
        return;
    MethodInfo* m = MethodInfo::create(t->pool, -1, t->name, nullptr, 0);
    m->body_pos = kSyntheticInitBody;
    m->flags |= MethodInfo::kBound | MethodInfo::kInitializer;
    VXgc::writeBarrier(&m->declaringTraits, t);
    VXgc::writeBarrier(&t->init, m);
}

} // namespace tervinx

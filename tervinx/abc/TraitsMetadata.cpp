#include "tervinx/abc/TraitsMetadata.h"

#include "tervinx/abc/AbcBytes.h"
#include "tervinx/runtime/AvmCore.h"
#include "tervinx/runtime/MethodInfo.h"
#include "tervinx/runtime/Multiname.h"
#include "tervinx/runtime/TextWriter.h"
#include "tervinx/runtime/Traits.h"
#include "vxgc/GC.h"
#include "vxgc/WriteBarrier.h"

#include <new>

namespace tervinx {

using namespace abc;

namespace {
constexpr int kExactFlags = VXgc::kZero | VXgc::kContainsPointers | VXgc::kFinalize | VXgc::kExactlyTraced;
constexpr uint32_t kVerboseTraits = 0x04000000;
}

TraitsMetadata::TraitsMetadata(TraitsMetadata* base_, AbcPool* pool_, uint32_t slots, uint32_t methods)
    : base(base_)
    , pool(pool_)
    , slotCount(slots)
    , methodCount(methods)
    , classMetadata(nullptr)
    , m_positions(nullptr)
{
}

bool TraitsMetadata::gcTrace(VXgc::GC* gc, size_t /*cursor*/)
{
    gc->markExactPointer(base);
    gc->markExactPointer(pool);
    gc->markExactPointer(m_positions);
    return false;
}

TraitsMetadata* TraitsMetadata::generate(Traits* traits)
{
    AvmCore* core = traits->core;
    if (core->config.verbose & kVerboseTraits) {
        TextWriter& w = core->console();
        w.writeChars("Generate TraitsMetadata for ");
        traits->print(w);
        w.writeChar('\n');
    }
    VXgc::GC* gc = core->gc;
    TraitsBindings* tb = traits->getTraitsBindings();
    TraitsMetadata* baseMetadata = traits->base ? generate(traits->base) : nullptr;
    TraitsMetadata* md = ::new (gc->alloc(sizeof(TraitsMetadata), kExactFlags))
        TraitsMetadata(baseMetadata, traits->pool, tb->slotCount, tb->methodCount);
    uint32_t* positions = static_cast<uint32_t*>(
        gc->alloc((size_t(tb->slotCount) + tb->methodCount + 1) * sizeof(uint32_t), VXgc::kZero));
    VXgc::writeBarrier(&md->m_positions, positions);
    AbcPool* pool = traits->pool;
    if (!pool || !pool->abcStart || traits->posType == TRAITSTYPE_NVA || traits->posType == TRAITSTYPE_RT ||
        traits->posType == TRAITSTYPE_CATCH)
        return md;
    if (traits->metadataPosition)
        md->classMetadata = pool->abcStart + traits->metadataPosition;

    // The declarations again (the reader validated them); a name's binding
    // gives the slot or method index its metadata belongs to.
    const uint8_t* p = pool->abcStart + traits->abcPosition;
    uint32_t count = readU30Trusted(p);
    while (count--) {
        const uint32_t nameIndex = readU30Trusted(p);
        const uint8_t tag = *p++;
        const uint8_t kind = tag & 0x0F;
        readU30Trusted(p);
        readU30Trusted(p);
        if (kind == TRAIT_Slot || kind == TRAIT_Const) {
            if (readU30Trusted(p))
                p++;
        }
        if (!(tag & ATTR_metadata))
            continue;
        const uint32_t at = uint32_t(p - pool->abcStart);
        uint32_t n = readU30Trusted(p);
        while (n--)
            readU30Trusted(p);
        Multiname m;
        pool->parseMultiname(m, nameIndex);
        Namespace* ns = m.isNsset() ? m.getNsset()->nsAt(0) : m.getNamespace();
        const Binding b = tb->findBinding(m.getName(), ns);
        uint32_t index = uint32_t(bindingIndex(b));
        if (isSlotBinding(b)) {
            if (index < tb->slotCount)
                positions[index] = at;
            continue;
        }
        if (kind == TRAIT_Setter)
            index++;
        if (b != BIND_NONE && b != BIND_AMBIGUOUS && index < tb->methodCount)
            positions[tb->slotCount + index] = at;
    }
    return md;
}

const uint8_t* TraitsMetadata::getMetadataAt(uint32_t i, AbcPool** out) const
{
    for (const TraitsMetadata* md = this; md; md = md->base) {
        if (i >= md->methodCount)
            return nullptr;
        if (const uint32_t at = md->m_positions[md->slotCount + i]) {
            *out = md->pool;
            return md->pool->abcStart + at;
        }
    }
    return nullptr;
}

const uint8_t* TraitsMetadata::getSlotMetadataAt(uint32_t i, AbcPool** out) const
{
    for (const TraitsMetadata* md = this; md; md = md->base) {
        if (i >= md->slotCount)
            return nullptr;
        if (const uint32_t at = md->m_positions[i]) {
            *out = md->pool;
            return md->pool->abcStart + at;
        }
    }
    return nullptr;
}

} // namespace tervinx

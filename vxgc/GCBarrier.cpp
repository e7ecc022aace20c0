// Write barriers: keep incremental marking sound while the program stores
// pointers between mark increments. And the weak reference's read barrier.

#include "vxgc/GC.h"

#include "vxgc/GCWeakRef.h"
#include "vmpi/VMPIAssert.h"

#include <cstring>

namespace VXgc {

// A marked object that gains a pointer goes back to queued, to be scanned again.
static inline void rescanIfMarked(GC* gc, uint8_t* bits, const void* container)
{
    VIREO_ASSERT((*bits & kFreeBits) != kFreeBits); // never a store into a free item
    if ((*bits & kFreeBits) == kMark) {
        *bits ^= kFreeBits;
        gc->writeBarrierHit(container);
    }
    // The marking invariant: the container is no longer black, unless the
    // final pause marks it at once.
    VIREO_ASSERT((*bits & kFreeBits) != kMark || gc->collecting());
}

void GC::writeBarrierSlow(const void* slot)
{
    // Stores into small objects are the common case: containerOf and the
    // bits byte at once, reading only the header's first cache line.
    const uintptr_t s = reinterpret_cast<uintptr_t>(slot);
    if (!pageMap.inRange(s))
        return;
    if (pageMap.kind(s) == PageMap::kSmallBlock) {
        GCBlock* b = static_cast<GCBlock*>(GetBlockHeader(slot));
        const uint32_t size = b->size;
        const ItemDivisor d = kItemDivisors[size >> 3];
        const uintptr_t first = (s & kGCPageMask) + d.firstItem;
        if (s < first)
            return;
        const uintptr_t item = first + uintptr_t(uint32_t(((s - first) * d.multiplier) >> d.shift)) * size;
        rescanIfMarked(this, b->bits + ((item & (kGCPageSize - 1)) >> b->bitsShift), reinterpret_cast<void*>(item));
        return;
    }
    markForRescan(slot);
}

void GC::writeBarrierTrap(const void* container)
{
    if (m_marking)
        rescanIfMarked(this, GetBitsByte(container), container);
}

void GC::markForRescan(const void* address)
{
    if (void* container = containerOf(address))
        rescanIfMarked(this, GetBitsByte(container), container);
}

void GC::writeBarrierHit(const void* container)
{
    uint8_t* bits = GetBitsByte(container);
    if (m_collecting) {
        *bits = uint8_t((*bits & ~kFreeBits) | kMark);
        return;
    }
    MarkStack::Item item = reinterpret_cast<MarkStack::Item>(container);
    if (barrierStack.push(item))
        return;
    if (markStack.push(item))
        return;
    *bits &= uint8_t(~kQueued);
    m_markStackOverflow = true;
}

void GC::flushBarrierWork()
{
    moveBarrierWork();
}

static bool shouldRequeue(GC* gc, const void* container)
{
    if (!gc->marking() || !container)
        return false;
    GCBlockHeader* h = GetBlockHeader(container);
    return h->containsPointers && h->size > kLargestSmallObject && (*GetBitsByte(container) & kFreeBits) == kMark;
}

static void requeue(GC* gc, const void* container)
{
    *GetBitsByte(container) ^= kFreeBits;
    gc->writeBarrierHit(container);
}

void GC::movePointersInObject(void* container, size_t dstOffset, size_t srcOffset, size_t count, bool zero)
{
    if (dstOffset == srcOffset || count == 0)
        return;
    if (shouldRequeue(this, container))
        requeue(this, container);
    char* base = static_cast<char*>(container);
    memmove(base + dstOffset, base + srcOffset, count * sizeof(void*));
    if (zero) {
        if (dstOffset < srcOffset)
            memset(base + dstOffset + count * sizeof(void*), 0, srcOffset - dstOffset);
        else
            memset(base + srcOffset, 0, dstOffset - srcOffset);
    }
}

void GC::movePointers(void* container, void** dstArray, size_t dstIndex, void** srcArray, size_t srcIndex, size_t count)
{
    if (count == 0)
        return;
    if (m_marking && container) {
        GCBlockHeader* h = GetBlockHeader(container);
        bool black = (*GetBitsByte(container) & kFreeBits) == kMark;
        if (black && h->containsPointers && (h->size > kLargestSmallObject || dstArray != srcArray))
            requeue(this, container);
    }
    memmove(dstArray + dstIndex, srcArray + srcIndex, count * sizeof(void*));
}

void GC::reversePointersInObject(void* container, size_t offset, size_t count)
{
    if (!container || count < 2)
        return;
    if (shouldRequeue(this, container))
        requeue(this, container);
    void** p = reinterpret_cast<void**>(static_cast<char*>(container) + offset);
    for (size_t i = 0, j = count - 1; i < j; i++, j--) {
        void* t = p[i];
        p[i] = p[j];
        p[j] = t;
    }
}

void* GCWeakRef::get()
{
    if (m_obj) {
        GC* gc = GetBlockHeader(m_obj)->gc;
        if (gc->collecting() && gc->presweeping()) {
            uint8_t* bits = GetBitsByte(m_obj);
            if ((*bits & kFreeBits) == 0) {
                if (!GetBlockHeader(m_obj)->containsPointers) {
                    *bits |= kMark;
                } else {
                    *bits |= kQueued;
                    // The caller keeps the referent: it must not be lost when
                    // no segment can be had (pushMarkItem marks it at once).
                    gc->pushMarkItem(reinterpret_cast<MarkStack::Item>(m_obj));
                }
            }
        }
    }
    return m_obj;
}

GCWeakRef::~GCWeakRef()
{
    if (m_obj)
        GetBlockHeader(m_obj)->gc->clearWeakRef(m_obj, true);
}

} // namespace VXgc

#include "vxgc/GCLargeAlloc.h"

#include "vxgc/GC.h"
#include "vxgc/GCGlue.h"

namespace VXgc {

LargeObjectAllocator::LargeObjectAllocator(GC* gc)
    : sweptInThisSweep(false)
    , m_head(nullptr)
    , m_sweeping(false)
    , m_gc(gc)
{
}

LargeObjectAllocator::~LargeObjectAllocator()
{
    while (m_head) {
        LargeBlock* b = m_head;
        m_head = b->nextLarge();
        size_t pages = (b->size + kLargeHeaderSize) / kGCPageSize;
        m_gc->pageMap.clearPages(reinterpret_cast<uintptr_t>(b), pages);
        m_gc->freePages(b, pages);
    }
}

void* LargeObjectAllocator::alloc(size_t size, int flags)
{
    // Usable sizes are kept in 32 bits, in both word sizes.
    if (size > size_t(0xFFFFFFFFu) - (kGCPageSize + kLargeHeaderSize)) {
        if (flags & kCanFail)
            return nullptr;
        gcAbortTooLarge();
    }
    size_t pages = (size + kLargeHeaderSize + kGCPageSize - 1) / kGCPageSize;
    size_t usable = pages * kGCPageSize - kLargeHeaderSize;
    int64_t budget = int64_t(m_gc->policy.remainingMinorAllocationBudget) - int64_t(usable);
    m_gc->policy.remainingMinorAllocationBudget = budget < INT32_MIN ? INT32_MIN : int32_t(budget);
    if (m_gc->policy.remainingMinorAllocationBudget < 0)
        m_gc->allocationStep();
    if (flags & kContainsPointers)
        flags |= kZero;
    LargeBlock* b = static_cast<LargeBlock*>(
        m_gc->allocPages(pages, PageMap::kLargeFirst, (flags & kZero) != 0, (flags & kCanFail) != 0));
    if (!b)
        return nullptr;
    b->gc = m_gc;
    b->alloc = static_cast<SmallObjectAllocatorBase*>(this);
    b->next = m_head;
    m_head = b;
    b->bits = &b->bitsByte;
    b->size = uint32_t(usable);
    b->bitsShift = 12;
    b->containsPointers = (flags & kContainsPointers) ? 1 : 0;
    b->rcobject = (flags & kRCObject) ? 1 : 0;
    b->spare = 0;
    b->bitsByte = uint8_t(flags & (kFinalize | kExactlyTraced));
    // The sweep has not reached the list yet: it must not take the new
    // object for garbage.
    if (m_gc->collecting() && !m_sweeping && !sweptInThisSweep)
        b->bitsByte |= kMark;
    b->flags = 0;
    void* obj = reinterpret_cast<char*>(b) + kLargeHeaderSize;
    if (gcHeapProfiling(m_gc->heap()))
        gcNotifyAlloc(m_gc->heap(), obj, usable);
    return obj;
}

bool LargeObjectAllocator::unlink(LargeBlock* b)
{
    LargeBlock** link = &m_head;
    while (*link && *link != b)
        link = reinterpret_cast<LargeBlock**>(&(*link)->next);
    if (!*link)
        return false;
    *link = b->nextLarge();
    b->next = nullptr;
    return true;
}

void LargeObjectAllocator::free(void* item)
{
    LargeBlock* b = GetLargeBlock(item);
    if (m_gc->marking() && (m_gc->collecting() || (b->bitsByte & kQueued) || (b->flags & LargeBlock::kProtected))) {
        m_gc->clearObject(item);
        return;
    }
    int64_t budget = int64_t(m_gc->policy.remainingMinorAllocationBudget) + int64_t(b->size);
    m_gc->policy.remainingMinorAllocationBudget = budget > INT32_MAX ? INT32_MAX : int32_t(budget);
    if (gcHeapProfiling(m_gc->heap())) {
        gcNotifyFree(m_gc->heap(), item, b->size);
        gcProfileFree(m_gc->heap(), item, b->size, 0xCA);
    }
    if (b->bitsByte & kHasWeakRefBit)
        m_gc->clearWeakRef(item, true);
    if (!unlink(b))
        return;
    size_t pages = (b->size + kLargeHeaderSize) / kGCPageSize;
    m_gc->pageMap.clearPages(reinterpret_cast<uintptr_t>(b), pages);
    m_gc->freePages(b, pages);
}

void LargeObjectAllocator::sweep()
{
    // Detach the list first: objects that finalizers allocate meanwhile go to
    // the fresh head and are not visited by this walk.
    m_sweeping = true;
    LargeBlock* list = m_head;
    m_head = nullptr;
    LargeBlock* kept = nullptr;
    LargeBlock** keptTail = &kept;
    while (LargeBlock* b = list) {
        list = b->nextLarge();
        if (b->bitsByte & kMark) {
            b->bitsByte &= uint8_t(~kFreeBits);
            b->next = nullptr;
            *keptTail = b;
            keptTail = reinterpret_cast<LargeBlock**>(&b->next);
            continue;
        }
        b->next = nullptr;
        void* obj = reinterpret_cast<char*>(b) + kLargeHeaderSize;
        if (b->bitsByte & kFinalizableBit) {
            b->bitsByte &= uint8_t(~kFinalizableBit);
            reinterpret_cast<GCFinalizedObject*>(obj)->~GCFinalizedObject();
        }
        if (b->bitsByte & kHasWeakRefBit)
            m_gc->clearWeakRef(obj, true);
        if (gcHeapProfiling(m_gc->heap()))
            gcNotifyFree(m_gc->heap(), obj, b->size);
        m_gc->addFreedLarge(b);
    }
    LargeBlock** tail = &m_head;
    while (*tail)
        tail = reinterpret_cast<LargeBlock**>(&(*tail)->next);
    *tail = kept;
    m_sweeping = false;
    sweptInThisSweep = true;
}

void LargeObjectAllocator::clearMarks()
{
    for (LargeBlock* b = m_head; b; b = b->nextLarge())
        b->bitsByte &= uint8_t(~kFreeBits);
}

size_t LargeObjectAllocator::usage() const
{
    size_t total = 0;
    for (LargeBlock* b = m_head; b; b = b->nextLarge())
        total += b->size;
    return total;
}

} // namespace VXgc

#include "vxgc/FixedAlloc.h"

#include "vxgc/GCHeap.h"
#include "vxgc/IntrusiveList.h"

#include <cstdlib>
#include <cstring>

namespace VXgc {

FixedAlloc::FixedAlloc()
    : m_isFixedAllocSafe(false)
{
}

FixedAlloc::FixedAlloc(size_t itemSize, GCHeap* heap, bool isFixedAllocSafe)
    : m_isFixedAllocSafe(isFixedAllocSafe)
{
    init(itemSize, heap);
}

FixedAlloc::~FixedAlloc()
{
    destroy();
}

void FixedAlloc::init(size_t itemSize, GCHeap* heap)
{
    // A freed item holds the free-list link in its first word.
    size_t size = itemSize < sizeof(void*) ? sizeof(void*) : itemSize;
    size = (size + sizeof(void*) - 1) & ~(sizeof(void*) - 1);
    if (size > kMaxItemSize)
        GCHeap::abortTooLarge();
    m_heap = heap;
    m_itemSize = uint32_t(size);
    m_itemsPerBlock = uint32_t(kMaxItemSize / size);
    m_firstBlock = m_lastBlock = m_firstFree = nullptr;
    m_numBlocks = 0;
    m_emptyBlocks = 0;
}

void FixedAlloc::unlockAroundHeap()
{
    if (m_isFixedAllocSafe)
        static_cast<LockedFixedAlloc*>(this)->unlock();
}

void FixedAlloc::relockAfterHeap()
{
    if (m_isFixedAllocSafe)
        static_cast<LockedFixedAlloc*>(this)->lock();
}

using FreeBlockList = IntrusiveList<FixedBlock, &FixedBlock::prevFree, &FixedBlock::nextFree>;
// The allocator's blocks in creation order.
using BlockOrder = IntrusiveList<FixedBlock, &FixedBlock::prev, &FixedBlock::next>;

void FixedAlloc::checkFreeLinks(FixedBlock* b)
{
    // Corrupt lists cannot be repaired; stop before they spread.
    if ((b->prevFree && b->prevFree->nextFree != b) || (b->nextFree && b->nextFree->prevFree != b))
        abort();
}

void* FixedAlloc::allocItem(int flags)
{
    if (!m_firstFree)
        createChunk((flags & kCanFail) != 0);
    if (!m_firstFree) {
        if (flags & kCanFail)
            return nullptr;
        unlockAroundHeap();
        GCHeap::abortInconsistent("Failed to abort");
    }
    FixedBlock* b = m_firstFree;
    if (b->numAlloc == 0 && m_emptyBlocks)
        m_emptyBlocks--;
    b->numAlloc++;
    void* item;
    if (b->firstFree) {
        item = b->firstFree;
        b->firstFree = *static_cast<void**>(item);
    } else {
        item = b->nextItem;
        b->nextItem = b->numAlloc == m_itemsPerBlock ? nullptr : b->nextItem + m_itemSize;
    }
    if (b->numAlloc == m_itemsPerBlock) {
        checkFreeLinks(b);
        FreeBlockList::unlink(m_firstFree, b);
    }
    return item;
}

FixedAlloc::BlockItems FixedAlloc::takeFreeBlock()
{
    FixedBlock* b = m_firstFree;
    if (b->numAlloc == 0 && m_emptyBlocks)
        m_emptyBlocks--;
    BlockItems taken;
    taken.fresh = b->nextItem;
    taken.numFresh = taken.fresh
        ? uint32_t((b->items() + size_t(m_itemsPerBlock) * m_itemSize - taken.fresh) / m_itemSize)
        : 0;
    taken.freed = b->firstFree;
    taken.numFreed = m_itemsPerBlock - b->numAlloc - taken.numFresh;
    b->firstFree = nullptr;
    b->nextItem = nullptr;
    b->numAlloc = uint16_t(m_itemsPerBlock);
    checkFreeLinks(b);
    FreeBlockList::unlink(m_firstFree, b);
    return taken;
}

void FixedAlloc::freeRun(FixedBlock* b, void* head, void* tail, uint32_t n)
{
    *static_cast<void**>(tail) = b->firstFree;
    b->firstFree = head;
    if (b->numAlloc == m_itemsPerBlock) {
        // It was full: back at the head of the free-block list.
        FreeBlockList::pushFront(m_firstFree, b);
    }
    b->numAlloc = uint16_t(b->numAlloc - n);
    if (b->numAlloc == 0) {
        if (m_keepsSpareBlocks && m_emptyBlocks < m_numBlocks / 8 + 1)
            m_emptyBlocks++;
        else
            freeChunk(b);
    }
}

void FixedAlloc::releaseSpareBlocks()
{
    // The lock is let go around each heap call, so look again each time.
    for (;;) {
        FixedBlock* b = m_firstBlock;
        while (b && b->numAlloc != 0)
            b = b->next;
        if (!b)
            break;
        if (m_emptyBlocks)
            m_emptyBlocks--;
        freeChunk(b);
    }
}

void FixedAlloc::createChunk(bool canFail)
{
    unlockAroundHeap();
    void* page = m_heap->alloc(1, GCHeap::kExpand | (canFail ? GCHeap::kCanFail : 0), 1);
    relockAfterHeap();
    if (!page)
        return;
    FixedBlock* b = static_cast<FixedBlock*>(page);
    m_numBlocks++;
    m_emptyBlocks++;
    b->numAlloc = 0;
    b->firstFree = nullptr;
    b->alloc = this;
    b->size = uint16_t(m_itemSize);
    b->nextItem = b->items();
    BlockOrder::pushBack(m_firstBlock, m_lastBlock, b);
    FreeBlockList::pushFront(m_firstFree, b);
}

void FixedAlloc::freeChunk(FixedBlock* b)
{
    checkFreeLinks(b);
    m_numBlocks--;
    BlockOrder::unlink(m_firstBlock, m_lastBlock, b);
    FreeBlockList::unlink(m_firstFree, b);
    unlockAroundHeap();
    m_heap->free(b, true);
    relockAfterHeap();
}

void FixedAlloc::destroy()
{
    if (!m_firstBlock)
        return;
    // The unlock/relock around heap calls expects the lock held.
    relockAfterHeap();
    while (FixedBlock* b = m_firstBlock) {
        m_numBlocks--;
        m_firstBlock = b->next;
        if (m_firstBlock)
            m_firstBlock->prev = nullptr;
        unlockAroundHeap();
        m_heap->free(b, true);
        relockAfterHeap();
    }
    m_lastBlock = m_firstFree = nullptr;
    m_emptyBlocks = 0;
    unlockAroundHeap();
}

void* FixedAlloc::alloc(size_t size, int flags)
{
    void* item = allocItem(flags);
    if (!item)
        return nullptr;
    if (flags & kZero)
        memset(item, 0, m_itemSize);
    if (m_heap->hooksEnabled())
        m_heap->notifyAlloc(item, size, m_itemSize);
    return item;
}

void FixedAlloc::free(void* item)
{
    if (!item)
        return;
    FixedBlock* b = blockOf(item);
    FixedAlloc* a = b->alloc;
    if (a->m_heap->hooksEnabled()) {
        a->m_heap->notifyFree(item, a->m_itemSize);
        a->m_heap->profileFree(item, a->m_itemSize, 237);
    }
    a->freeItem(b, item);
}

bool FixedAlloc::ownsItem(const void* item) const
{
    const char* p = static_cast<const char*>(item);
    for (FixedBlock* b = m_firstBlock; b; b = b->next) {
        const char* first = b->items();
        if (p >= first && p < first + size_t(m_itemsPerBlock) * m_itemSize)
            return true;
    }
    return false;
}

void* FixedAlloc::itemStart(const void* item) const
{
    FixedBlock* b = blockOf(item);
    char* first = b->items();
    const size_t offset = size_t(static_cast<const char*>(item) - first);
    return first + offset / m_itemSize * m_itemSize;
}

void FixedAlloc::usage(size_t& requested, size_t& allocated) const
{
    requested = 0;
    allocated = 0;
    for (FixedBlock* b = m_firstBlock; b; b = b->next)
        allocated += size_t(b->numAlloc) * m_itemSize;
}

} // namespace VXgc

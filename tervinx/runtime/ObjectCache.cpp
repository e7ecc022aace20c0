#include "tervinx/runtime/ObjectCache.h"

#include "tervinx/base/NumericUtils.h"
#include "vxgc/GC.h"
#include "vxgc/WriteBarrier.h"

namespace tervinx {

bool ObjectCacheEntry::gcTrace(VXgc::GC* gc, size_t)
{
    gc->markExactPointer(next);
    return false;
}

ObjectCache* ObjectCache::create(VXgc::GC* gc, uint32_t size)
{
    return new (gc, VXgc::kZero | VXgc::kContainsPointers | VXgc::kExactlyTraced) ObjectCache(gc, size);
}

ObjectCache::ObjectCache(VXgc::GC* gc, uint32_t size)
    : m_gc(gc)
    , m_size(size ? size : kUnlimited)
{
    RandomState::init(&m_random);
}

ObjectCache::~ObjectCache()
{
    // Only unlinks (plain stores: nothing new becomes reachable). When the
    // collector finalizes the cache its entries may be dying in the same
    // sweep (or be finalized already), so they are left alone then.
    const bool finalizing = m_gc->collecting() || m_gc->destroying();
    for (ObjectCacheEntry* e = finalizing ? nullptr : m_first; e;) {
        ObjectCacheEntry* n = e->next;
        e->next = nullptr;
        e = n;
    }
    m_first = nullptr;
    m_count = 0;
}

bool ObjectCache::gcTrace(VXgc::GC* gc, size_t)
{
    gc->markExactPointer(m_first);
    return false;
}

void ObjectCache::setLink(const void* container, ObjectCacheEntry** slot, ObjectCacheEntry* value)
{
    VXgc::privateWriteBarrier(m_gc, container, slot, value);
}

ObjectCacheEntry* ObjectCache::add(ObjectCacheEntry* entry)
{
    ObjectCacheEntry* victim = nullptr;
    if (m_count >= m_size && m_first) {
        // randomInt takes an int32 bound; a count beyond it is unreachable.
        const int32_t bound = m_count > 0x7FFFFFFF ? 0x7FFFFFFF : int32_t(m_count);
        const int32_t r = NumericUtils::randomInt(bound, &m_random);
        if (r == 0) {
            victim = m_first;
            setLink(this, &m_first, victim->next);
        } else {
            // count is the chain's length, so position r exists.
            ObjectCacheEntry* prev = m_first;
            for (int32_t i = 1; i < r; i++)
                prev = prev->next;
            victim = prev->next;
            setLink(prev, &prev->next, victim->next);
        }
        victim->next = nullptr;
        m_count--;
    }
    setLink(entry, &entry->next, m_first);
    setLink(this, &m_first, entry);
    m_count++;
    return victim;
}

void ObjectCache::flush()
{
    for (ObjectCacheEntry* e = m_first; e;) {
        ObjectCacheEntry* n = e->next;
        e->next = nullptr;
        e = n;
    }
    m_first = nullptr;
    m_count = 0;
}

void ObjectCache::resize(uint32_t size)
{
    flush();
    m_size = size ? size : kUnlimited;
}

} // namespace tervinx

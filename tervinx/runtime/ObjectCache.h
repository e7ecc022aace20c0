#pragma once

// Keeps a bounded number of recently rebuilt objects (traits bindings and
// metadata, method signatures: data held elsewhere only through weak
// references) strongly reachable. When full, a randomly chosen entry is
// dropped so that it can be collected again; random choice needs no
// per-entry bookkeeping beyond the link. An object is in at most one cache.

#include "tervinx/runtime/Forward.h"
#include "tervinx/base/MathUtils.h"
#include "vxgc/GCObject.h"

#include <cstdint>

namespace tervinx {

// What a cached object starts with: its vptr and the link to the next
// entry. Derived classes that trace exactly call this gcTrace first.
class ObjectCacheEntry : public VXgc::GCTraceableObject {
public:
    bool gcTrace(VXgc::GC* gc, size_t cursor) override;
    ObjectCacheEntry* next = nullptr; // traced; stored with the barrier
};

class ObjectCache : public VXgc::GCTraceableObject {
public:
    static constexpr uint32_t kUnlimited = 0xFFFFFFFF;

    // size 0: unlimited.
    static ObjectCache* create(VXgc::GC* gc, uint32_t size);
    ~ObjectCache() override;
    bool gcTrace(VXgc::GC* gc, size_t cursor) override;

    // Makes entry the first one, evicting a random entry first when full;
    // answers the evicted entry (its link cleared) or null.
    ObjectCacheEntry* add(ObjectCacheEntry* entry);
    // Unlinks every entry.
    void flush();
    // flush, then the new size (0: unlimited).
    void resize(uint32_t size);

    uint32_t count() const { return m_count; }
    uint32_t size() const { return m_size; }
    ObjectCacheEntry* first() const { return m_first; }
    // Replays a chosen eviction sequence (tests).
    void seedRandom(uint32_t state) { RandomState::seed(&m_random, state); }

private:
    ObjectCache(VXgc::GC* gc, uint32_t size);
    void setLink(const void* container, ObjectCacheEntry** slot, ObjectCacheEntry* value);

    VXgc::GC* m_gc;
    ObjectCacheEntry* m_first = nullptr;
    uint32_t m_count = 0;
    uint32_t m_size;
    RandomState m_random;
};

} // namespace tervinx

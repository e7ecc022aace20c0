#include "core/GradientRampCache.h"

#include "vxgc/SizeClassMalloc.h"
#include "vxgc/VXAlloc.h"

namespace {
GradientRampBuilder s_rampBuilder = nullptr;

const GradientRecord& recordOf(HashTable::Key key) { return *reinterpret_cast<const GradientRecord*>(key); }

int stopsOf(const GradientRecord& r) { return r.stopCount < GradientRecord::kMaxStops ? r.stopCount : GradientRecord::kMaxStops; }
} // namespace

void SetGradientRampBuilder(GradientRampBuilder builder) { s_rampBuilder = builder; }

GradRampHashTable::~GradRampHashTable() { RemoveAll(); }

uint32_t GradRampHashTable::Hash(Key key)
{
    const GradientRecord& r = recordOf(key);
    const int n = stopsOf(r);
    const uint32_t colors = n == 0 ? r.colors[0] : r.colors[0] ^ r.colors[n - 1];
    return ((uint32_t(n) << 26) + (uint32_t(r.spread & 3) << 30)) | (colors & 0x3FFFFFFF);
}

bool GradRampHashTable::KeysEqual(Key entryKey, Key key)
{
    const GradientRecord& a = recordOf(entryKey);
    const GradientRecord& b = recordOf(key);
    if ((a.spread & 3) != (b.spread & 3) || a.stopCount != b.stopCount)
        return false;
    for (int i = 0; i < stopsOf(a); i++) {
        if (a.colors[i] != b.colors[i] || a.ratios[i] != b.ratios[i])
            return false;
    }
    return true;
}

void GradRampHashTable::DisposeEntry(Key, void* value) { vxFree(value); }

GradRampEntry* GradRampCache::Acquire(GradRampHashTable* cache, const GradientRecord& record)
{
    if (!cache || !s_rampBuilder)
        return nullptr;
    void* found = nullptr;
    if (cache->LookupItem(reinterpret_cast<HashTable::Key>(&record), &found)) {
        GradRampEntry* entry = static_cast<GradRampEntry*>(found);
        entry->refCount++;
        return entry;
    }
    GradRampEntry* entry = static_cast<GradRampEntry*>(vxAlloc(sizeof(GradRampEntry), 0, VXgc::SizeClassMalloc::kZero));
    entry->refCount = 1;
    entry->record = record;
    s_rampBuilder(entry->record, entry->ramp);
    cache->InsertItem(reinterpret_cast<HashTable::Key>(&entry->record), entry);
    return entry;
}

void GradRampCache::Release(GradRampHashTable* cache, GradRampEntry* entry)
{
    if (!cache || !entry)
        return;
    void* found = nullptr;
    const HashTable::Key key = reinterpret_cast<HashTable::Key>(&entry->record);
    if (!cache->LookupItem(key, &found) || found != entry || entry->refCount == 0)
        return;
    if (--entry->refCount == 0)
        cache->RemoveItem(key);
}

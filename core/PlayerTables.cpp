#include "core/PlayerTables.h"

#include "core/CorePlayer.h"
#include "platform/PlatformSettings.h"
#include "platform/StringHelpers.h"
#include "vxgc/VXAlloc.h"

#include <cstring>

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

GradRampEntry* GradRampCache::Acquire(CorePlayer* player, const GradientRecord& record)
{
    GradRampHashTable* cache = player->m_gradRampCache;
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

void GradRampCache::Release(CorePlayer* player, GradRampEntry* entry)
{
    GradRampHashTable* cache = player->m_gradRampCache;
    if (!cache || !entry)
        return;
    void* found = nullptr;
    const HashTable::Key key = reinterpret_cast<HashTable::Key>(&entry->record);
    if (!cache->LookupItem(key, &found) || found != entry || entry->refCount == 0)
        return;
    if (--entry->refCount == 0)
        cache->RemoveItem(key);
}

// ---- Variable names bound to text fields ----------------------------------------------

EditTextTable::EditTextTable()
    : StringHashTable(15)
{
    m_flags = kOwnsKeys;
}

BoundTextField* EditTextTable::Find(const char* name)
{
    void* value = nullptr;
    return name && LookupItem(name, &value) ? static_cast<BoundTextField*>(value) : nullptr;
}

void EditTextTable::Bind(const char* name, BoundTextField* field)
{
    if (!name)
        return;
    field->m_nextBoundField = Find(name);
    char* key = StrDup(name);
    if (!InsertItem(key, field))
        vxFree(key);
}

void EditTextTable::Unbind(const char* name, BoundTextField* field)
{
    BoundTextField* first = Find(name);
    if (!first)
        return;
    if (first == field) {
        if (field->m_nextBoundField) {
            char* key = StrDup(name);
            if (!InsertItem(key, field->m_nextBoundField))
                vxFree(key);
        } else {
            RemoveItem(name);
        }
        field->m_nextBoundField = nullptr;
        return;
    }
    for (BoundTextField* f = first; f->m_nextBoundField; f = f->m_nextBoundField) {
        if (f->m_nextBoundField == field) {
            f->m_nextBoundField = field->m_nextBoundField;
            field->m_nextBoundField = nullptr;
            return;
        }
    }
}

// ---- Stage captures -----------------------------------------------------------------------

void CorePlayer::AddStageCapture(const char* name, void* request)
{
    if (!name)
        return;
    if (!m_stageCaptures) {
        m_stageCaptures = new StringHashTable(8);
        m_stageCaptures->m_flags = StringHashTable::kOwnsKeys;
    }
    char* key = StrDup(name);
    if (!m_stageCaptures->InsertItem(key, request))
        vxFree(key);
    m_hasStageCaptures = true;
}

void CorePlayer::RemoveStageCapture(const char* name)
{
    if (!m_stageCaptures || !name)
        return;
    m_stageCaptures->RemoveItem(name);
    if (m_stageCaptures->Count() == 0)
        m_hasStageCaptures = false;
}

void CorePlayer::ForEachStageCapture(void (*callback)(const char* name, void* request, void* user), void* user)
{
    if (!m_stageCaptures || m_stageCaptures->Count() == 0 || !PlatformSettings::Get().stageCaptureEnabled)
        return;
    // The callbacks may add and remove captures: they walk a copy.
    StringHashTable copy(m_stageCaptures->BucketCount());
    copy.m_flags = StringHashTable::kOwnsKeys;
    m_stageCaptures->ForEachKeyValue(
        [](HashTable::Key key, void* value, void* target) {
            char* name = StrDup(reinterpret_cast<const char*>(key));
            if (!static_cast<StringHashTable*>(target)->InsertItem(name, value))
                vxFree(name);
        },
        &copy);
    struct Call {
        void (*callback)(const char*, void*, void*);
        void* user;
    } call{callback, user};
    copy.ForEachKeyValue(
        [](HashTable::Key key, void* value, void* c) {
            Call* call = static_cast<Call*>(c);
            call->callback(reinterpret_cast<const char*>(key), value, call->user);
        },
        &call);
}

// The shared-object list does not exist yet: nothing to prune or release.
void CorePlayer::SweepDeadSharedObjects() {}
void CorePlayer::ReleaseSharedObjectsOf(void* object) { (void)object; }

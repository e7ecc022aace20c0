#include "core/PlayerTables.h"

#include "core/CorePlayer.h"
#include "platform/PlatformSettings.h"
#include "platform/StringHelpers.h"
#include "vxgc/VXAlloc.h"

#include <cstring>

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

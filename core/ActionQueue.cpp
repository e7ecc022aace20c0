// The action queues, and the player's side of them: the drain that stands
// in for the classic interpreter and the forgetting of a timeline that goes.

#include "core/ActionQueue.h"

#include "core/CorePlayer.h"
#include "core/ScriptPlayer.h"
#include "vxgc/GC.h"

ActionEntry::~ActionEntry()
{
    code = nullptr;
    target.t = nullptr;
    owner.t = nullptr;
    next.t = nullptr;
    extra.t = nullptr;
    event = kActionNoEvent;
}

void ActionEntry::Disable()
{
    code = nullptr;
    target = nullptr;
    event = kActionNoEvent;
}

ActionList* ActionList::Create(CorePlayer* player)
{
    void* mem = operator new(sizeof(ActionList), player->m_gc, VXgc::kContainsPointers | VXgc::kZero | VXgc::kCanFail);
    return mem ? ::new (mem) ActionList() : nullptr;
}

ActionList::~ActionList()
{
    head.t = nullptr;
    tail.t = nullptr;
}

void ActionList::Append(ActionEntry* entry)
{
    if (tail)
        tail->next = entry;
    else
        head = entry;
    tail = entry;
}

void ActionList::QueueActions(CorePlayer* player, const uint8_t* code, int32_t codeOffset, ScriptThread* target,
                              int32_t event, ScriptPlayer* owner, VXgc::GCFinalizedObject* extra, int32_t length,
                              int32_t word)
{
    if (disabled)
        return;
    if (target && event != kActionNoEvent && target->m_owner && target->m_owner->GetSwfVersion() <= 5)
        return;
    // Without an owner given, the owner is the one recorded in the target's
    // classic script object; timelines have none until the classic
    // interpreter exists, so nothing is queued (and nothing allocated).
    if (!owner)
        return;
    void* mem = ActionEntry::operator new(sizeof(ActionEntry), player->m_gc,
                                          VXgc::kContainsPointers | VXgc::kZero | VXgc::kCanFail);
    if (!mem) {
        // The heap's limit ends the player's scripts, never the process.
        player->SetScriptAbort(true);
        return;
    }
    ActionEntry* entry = ::new (mem) ActionEntry();
    entry->target = target;
    entry->owner = owner;
    entry->extra = extra;
    entry->codeOffset = entry->position = codeOffset;
    entry->code = code;
    entry->callerWord = word;
    entry->event = event;
    entry->length = length;
    Append(entry);
}

void ActionList::PopFirst()
{
    ActionEntry* entry = head;
    if (!entry)
        return;
    head = entry->next.value();
    if (!head)
        tail = nullptr;
    // Emptied at once (the collector takes the memory): whatever still
    // points at it sees an entry that runs nothing.
    entry->Disable();
    entry->owner = nullptr;
    entry->extra = nullptr;
    entry->next = nullptr;
}

void ActionList::Clear()
{
    head = nullptr;
    tail = nullptr;
}

void ActionList::PrependAll(ActionList* other)
{
    if (!other || other == this || !other->head)
        return;
    other->tail->next = head.value();
    if (!tail)
        tail = other->tail.value();
    head = other->head.value();
    other->Clear();
}

void ActionList::MoveByTarget(ActionList* destination, ScriptThread* thread, bool keepFirst)
{
    if (!destination || destination == this)
        return;
    ActionEntry* previous = nullptr;
    ActionEntry* entry = head;
    if (keepFirst && entry) {
        previous = entry;
        entry = entry->next;
    }
    while (entry) {
        ActionEntry* following = entry->next;
        if (entry->target == thread) {
            if (previous)
                previous->next = following;
            else
                head = following;
            if (tail == entry)
                tail = previous;
            entry->next = nullptr;
            destination->Append(entry);
        } else {
            previous = entry;
        }
        entry = following;
    }
}

void ActionList::DisableTargetEntries(ScriptThread* thread, bool keepLoadUnload)
{
    for (ActionEntry* entry = head; entry; entry = entry->next) {
        if (entry->target != thread)
            continue;
        // Sparing the load and unload handlers needs the timeline's classic
        // script object; without one the entry is disabled like the others.
        (void)keepLoadUnload;
        entry->Disable();
    }
}

int32_t ActionList::Count() const
{
    int32_t n = 0;
    for (const ActionEntry* e = head; e; e = e->next)
        n++;
    return n;
}

// ---- The player's queues -----------------------------------------------

bool CorePlayer::CreateActionLists()
{
    for (ActionList*& list : m_actionLists) {
        if (!list)
            list = ActionList::Create(this);
        if (!list)
            return false;
    }
    return true;
}

void CorePlayer::DoActions(bool flag)
{
    // Until the classic interpreter runs them, queued entries are dropped:
    // nothing may accumulate frame after frame.
    (void)flag;
    for (ActionList* list : m_actionLists) {
        while (list && !list->IsEmpty())
            list->PopFirst();
    }
}

void CorePlayer::ForgetTimeline(ScriptThread* thread)
{
    for (ActionList* list : m_actionLists) {
        if (list)
            list->DisableTargetEntries(thread, false);
    }
    m_newThreads.Remove(thread);
    for (ScriptThreadList& list : m_slot259)
        list.Remove(thread);
}

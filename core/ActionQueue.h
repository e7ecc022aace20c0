#pragma once

// The queues of classic actions. Classic code never runs at the moment the
// event that triggers it happens: frame actions, init actions, clip events,
// button actions and key events become entries bound to the timeline whose
// context they run in, and the classic interpreter drains the queues at
// fixed points of the frame.

#include "vxgc/GCMember.h"
#include "vxgc/GCObject.h"

#include <cstdint>

class CorePlayer;
class ScriptPlayer;
class ScriptThread;

// The player's four queues, in its m_actionLists.
enum ActionQueueKind {
    kActionQueueMain = 0,       // frame, button, clip, key and text events
    kActionQueueInitActions = 1, // DoInitAction
    kActionQueueInitialize = 2, // initialize entries of newly placed clips
    kActionQueueDeferred = 3,   // queued while a frame is stepped
    kActionQueueCount = 4,
};

// An entry with no action bytes that runs a clip event's handler.
constexpr int32_t kActionNoEvent = -1;
// The length of an entry whose code runs to its own end.
constexpr int32_t kActionUnboundedLength = 0x7FFFFFFF;

class ActionEntry : public VXgc::GCFinalizedObject {
public:
    ActionEntry() = default;
    // Clears the code and the references: an entry popped while its run is
    // still on the stack runs nothing more.
    ~ActionEntry() override;
    // Runs nothing when its turn comes; stays in its queue.
    void Disable();

    VXgc::GCMember<ScriptThread> target;
    VXgc::GCMember<ScriptPlayer> owner;
    VXgc::GCMember<ActionEntry> next;
    VXgc::GCMember<VXgc::GCFinalizedObject> extra;
    int32_t codeOffset = 0;
    int32_t position = 0; // where the run has got to
    const uint8_t* code = nullptr;
    int32_t callerWord = 0;
    int32_t zeroWord = 0;
    int32_t event = kActionNoEvent;
    int32_t length = 0;
    uint8_t substitute = 0;
};

class ActionList : public VXgc::GCFinalizedObject {
public:
    // A queue on the player's collector; null when it cannot be had.
    static ActionList* Create(CorePlayer* player);
    ~ActionList() override;

    // Appends an entry; nothing (and no allocation) when the queue is
    // disabled, when an event entry targets a timeline of SWF 5 or earlier,
    // or when no owner resolves.
    void QueueActions(CorePlayer* player, const uint8_t* code, int32_t codeOffset, ScriptThread* target,
                      int32_t event, ScriptPlayer* owner, VXgc::GCFinalizedObject* extra, int32_t length,
                      int32_t word);
    void PopFirst();
    // Empties the queue without destroying the entries.
    void Clear();
    // Puts other's entries in front of this queue's and empties other.
    void PrependAll(ActionList* other);
    // Moves the entries targeting thread to the tail of destination, in
    // order; with keepFirst the head entry of this queue stays.
    void MoveByTarget(ActionList* destination, ScriptThread* thread, bool keepFirst);
    // Disables (in place) the entries targeting thread. With
    // keepLoadUnload, entries of the timeline's load and unload clip events
    // are spared.
    void DisableTargetEntries(ScriptThread* thread, bool keepLoadUnload);
    bool IsEmpty() const { return !head; }
    int32_t Count() const;

    VXgc::GCMember<ActionEntry> head;
    VXgc::GCMember<ActionEntry> tail;
    uint8_t disabled = 0;

private:
    void Append(ActionEntry* entry);
};

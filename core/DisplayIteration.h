#pragma once

// The lists the player walks while the walk itself may change them: the
// chain of every display list, and the lists of timelines the heartbeat
// steps. Each keeps a register of the iterators walking it and fixes them up
// on every change, by one of three policies:
//   - DisplayListManager: any change ends every walk in progress;
//   - ScriptThreadList: a removal advances the iterators standing on the
//     removed element;
//   - NewScriptThreadList: a removal leaves a hole that walks skip; holes are
//     squeezed out only when no walk is in progress.
//
// Iterators live on the walker's stack. An abort that jumps back to the
// entry frame skips their destructors, so every registered iterator is also
// registered with the entry frame's unwind list (as held critical sections
// are) and takes itself off its list when the frame unwinds.

#include "vxgc/GCEntryFrame.h"
#include "vxgc/GCMember.h"
#include "vxgc/GCObject.h"

#include <cstdint>

class DisplayList;
class ScriptThread;
namespace VXgc {
class GC;
}

// The registration of a stack iterator with the thread's current entry
// frame. Unwind takes the iterator off its list; the frame forgets it.
class WalkRegistration : public VXgc::AbortUnwindObject {
public:
    WalkRegistration() = default;
    ~WalkRegistration() override;
    WalkRegistration(const WalkRegistration&) = delete;
    WalkRegistration& operator=(const WalkRegistration&) = delete;

    void Unwind() final;

protected:
    void Enlist();
    void Delist();
    // Takes the iterator off the register of the list it walks.
    virtual void Unregister() = 0;

private:
    VXgc::GCEntryFrame* m_frame = nullptr;
};

// ---- The chain of display lists ----------------------------------------

class DLElement : public VXgc::GCFinalizedObject {
public:
    ~DLElement() override;
    VXgc::GCMember<DisplayList> m_displayList;
    VXgc::GCMember<DLElement> m_next;
};

class DisplayListIterator;

class DisplayListManager {
public:
    DisplayListManager() = default;
    ~DisplayListManager();
    DisplayListManager(const DisplayListManager&) = delete;
    DisplayListManager& operator=(const DisplayListManager&) = delete;

    // A new element at the head (the newest list is walked first); when the
    // collector refuses the element the chain stays as it was. Either way
    // every walk in progress ends.
    void Add(DisplayList* list);
    void Remove(DisplayList* list);
    bool Contains(const DisplayList* list) const;

    DLElement* m_head = nullptr;
    VXgc::GC* m_gc = nullptr;
    DisplayListIterator* m_iterators = nullptr; // registered walks, newest first

private:
    void EndWalks();
};

class DisplayListIterator : public WalkRegistration {
public:
    DisplayListIterator(DisplayListManager* manager, bool registered);
    DisplayListIterator(const DisplayListIterator& other);
    ~DisplayListIterator() override;

    // The display list of the current element, moving on; null at the end.
    DisplayList* Next();
    void Reset();

    DisplayListManager* m_manager;
    DLElement* m_current;
    bool m_registered;

private:
    friend class DisplayListManager;
    void Register();
    void Unregister() override;
    DisplayListIterator* m_nextIter = nullptr;
    DisplayListIterator* m_prevIter = nullptr;
};

// ---- Timelines, newest first, removal advancing the walks ---------------

// From the plain allocator: the list owns its elements, not the timelines.
class STElement {
public:
    ScriptThread* thread;
    STElement* next;
};

class ScriptThreadListIterator;

class ScriptThreadList {
public:
    ScriptThreadList() = default;
    ~ScriptThreadList() { Clear(); }
    ScriptThreadList(const ScriptThreadList&) = delete;
    ScriptThreadList& operator=(const ScriptThreadList&) = delete;

    // False when the element cannot be allocated (the list is unchanged).
    bool Add(ScriptThread* thread);
    void Remove(ScriptThread* thread);
    void Clear();
    bool Contains(const ScriptThread* thread) const;

    STElement* m_head = nullptr;
    ScriptThreadListIterator* m_iters = nullptr;

private:
    // Moves every registered iterator standing on element past it.
    void StepIteratorsPast(STElement* element);
};

class ScriptThreadListIterator : public WalkRegistration {
public:
    explicit ScriptThreadListIterator(ScriptThreadList* list);
    ~ScriptThreadListIterator() override;
    ScriptThreadListIterator(const ScriptThreadListIterator&) = delete;
    ScriptThreadListIterator& operator=(const ScriptThreadListIterator&) = delete;

    ScriptThread* Next();

    ScriptThreadList* m_list;
    STElement* m_current;
    ScriptThreadListIterator* m_nextIter = nullptr;

private:
    void Unregister() override;
    bool m_registered = true;
};

// ---- Every timeline: an array with holes, walked from its last slot -----

class NewScriptThreadListIterator;

class NewScriptThreadList {
public:
    NewScriptThreadList() = default;
    ~NewScriptThreadList();
    NewScriptThreadList(const NewScriptThreadList&) = delete;
    NewScriptThreadList& operator=(const NewScriptThreadList&) = delete;

    // False when the array cannot grow (the thread is not listed).
    bool Add(ScriptThread* thread);
    void Remove(ScriptThread* thread);
    // Squeezes the holes out once they make 30% of the slots, and only
    // while nobody walks the list.
    void Compact();
    void Clear();
    int32_t Length() const { return m_length; }
    ScriptThread* At(int32_t index) const { return m_threads[index]; }

    // Not traced: every listed timeline is held by its movie or object.
    ScriptThread** m_threads = nullptr;
    NewScriptThreadListIterator* m_iters = nullptr;
    int32_t m_count = 0; // non-null slots

private:
    int32_t m_length = 0;
    int32_t m_capacity = 0;
};

class NewScriptThreadListIterator : public WalkRegistration {
public:
    explicit NewScriptThreadListIterator(NewScriptThreadList* list);
    ~NewScriptThreadListIterator() override;
    NewScriptThreadListIterator(const NewScriptThreadListIterator&) = delete;
    NewScriptThreadListIterator& operator=(const NewScriptThreadListIterator&) = delete;

    ScriptThread* Next();

    NewScriptThreadList* m_list;
    int32_t m_index;
    NewScriptThreadListIterator* m_nextIter = nullptr;

private:
    void Unregister() override;
    bool m_registered = true;
};

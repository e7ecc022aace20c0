// The walked lists of the player and their registered iterators.

#include "core/DisplayIteration.h"

#include "core/ScriptPlayer.h"
#include "vxgc/GC.h"
#include "vxgc/SizeClassMalloc.h"
#include "vxgc/VXAlloc.h"

#include <cstring>

namespace {

// Takes a walk off a singly linked register of walks.
template <class Walk> void UnlinkWalk(Walk*& head, Walk* walk)
{
    for (Walk** link = &head; *link; link = &(*link)->m_nextIter) {
        if (*link == walk) {
            *link = walk->m_nextIter;
            return;
        }
    }
}

} // namespace

// ---- Registration with the entry frame ---------------------------------

WalkRegistration::~WalkRegistration() { Delist(); }

void WalkRegistration::Enlist()
{
    m_frame = VXgc::GCEntryFrame::current();
    if (m_frame)
        m_frame->addAbortUnwindObject(this);
}

void WalkRegistration::Delist()
{
    if (m_frame) {
        m_frame->removeAbortUnwindObject(this);
        m_frame = nullptr;
    }
}

void WalkRegistration::Unwind()
{
    // The walker's frame is about to be jumped over: leave the list's
    // register now, while this memory is still the iterator.
    Unregister();
    Delist();
}

// ---- DisplayListManager ------------------------------------------------

DLElement::~DLElement()
{
    m_displayList.t = nullptr;
    m_next.t = nullptr;
}

DisplayListManager::~DisplayListManager()
{
    // Walks cannot outlive the player; forget any that did.
    for (DisplayListIterator* it = m_iterators; it; it = it->m_nextIter)
        it->m_current = nullptr;
    m_iterators = nullptr;
    m_head = nullptr;
}

void DisplayListManager::EndWalks()
{
    for (DisplayListIterator* it = m_iterators; it; it = it->m_nextIter)
        it->m_current = nullptr;
}

void DisplayListManager::Add(DisplayList* list)
{
    void* mem = m_gc ? DLElement::operator new(sizeof(DLElement), m_gc,
                                               VXgc::kContainsPointers | VXgc::kZero | VXgc::kCanFail)
                     : nullptr;
    if (mem) {
        DLElement* element = ::new (mem) DLElement();
        element->m_displayList = list;
        element->m_next = m_head;
        m_head = element;
    }
    EndWalks();
}

void DisplayListManager::Remove(DisplayList* list)
{
    if (!m_head)
        return;
    EndWalks();
    DLElement* previous = nullptr;
    for (DLElement* e = m_head; e; previous = e, e = e->m_next) {
        if (e->m_displayList != list)
            continue;
        if (previous)
            previous->m_next = e->m_next.value();
        else
            m_head = e->m_next;
        // The element is the collector's: unreachable now, it goes at the
        // next sweep.
        e->m_displayList = nullptr;
        e->m_next = nullptr;
        return;
    }
}

bool DisplayListManager::Contains(const DisplayList* list) const
{
    for (const DLElement* e = m_head; e; e = e->m_next)
        if (e->m_displayList == list)
            return true;
    return false;
}

DisplayListIterator::DisplayListIterator(DisplayListManager* manager, bool registered)
    : m_manager(manager)
    , m_current(manager->m_head)
    , m_registered(false)
{
    if (registered)
        Register();
}

DisplayListIterator::DisplayListIterator(const DisplayListIterator& other)
    : WalkRegistration()
    , m_manager(other.m_manager)
    , m_current(other.m_current)
    , m_registered(false)
{
    if (other.m_registered)
        Register();
}

DisplayListIterator::~DisplayListIterator() { Unregister(); }

void DisplayListIterator::Register()
{
    m_prevIter = nullptr;
    m_nextIter = m_manager->m_iterators;
    if (m_nextIter)
        m_nextIter->m_prevIter = this;
    m_manager->m_iterators = this;
    m_registered = true;
    Enlist();
}

void DisplayListIterator::Unregister()
{
    if (!m_registered)
        return;
    if (m_prevIter)
        m_prevIter->m_nextIter = m_nextIter;
    else
        m_manager->m_iterators = m_nextIter;
    if (m_nextIter)
        m_nextIter->m_prevIter = m_prevIter;
    m_nextIter = m_prevIter = nullptr;
    m_registered = false;
    Delist();
}

DisplayList* DisplayListIterator::Next()
{
    if (!m_current)
        return nullptr;
    DisplayList* list = m_current->m_displayList;
    m_current = m_current->m_next;
    return list;
}

void DisplayListIterator::Reset() { m_current = m_manager->m_head; }

// ---- ScriptThreadList --------------------------------------------------

bool ScriptThreadList::Add(ScriptThread* thread)
{
    auto* element = static_cast<STElement*>(vxAllocFlags(sizeof(STElement), VXgc::kAllocCanFail));
    if (!element)
        return false;
    element->thread = thread;
    element->next = m_head;
    m_head = element;
    return true;
}

void ScriptThreadList::StepIteratorsPast(STElement* element)
{
    for (ScriptThreadListIterator* it = m_iters; it; it = it->m_nextIter)
        if (it->m_current == element)
            it->m_current = element->next;
}

void ScriptThreadList::Remove(ScriptThread* thread)
{
    STElement** link = &m_head;
    while (*link && (*link)->thread != thread)
        link = &(*link)->next;
    STElement* element = *link;
    if (!element)
        return;
    *link = element->next;
    StepIteratorsPast(element);
    vxFree(element);
}

void ScriptThreadList::Clear()
{
    while (STElement* element = m_head) {
        m_head = element->next;
        StepIteratorsPast(element);
        vxFree(element);
    }
}

bool ScriptThreadList::Contains(const ScriptThread* thread) const
{
    for (const STElement* e = m_head; e; e = e->next)
        if (e->thread == thread)
            return true;
    return false;
}

ScriptThreadListIterator::ScriptThreadListIterator(ScriptThreadList* list)
    : m_list(list)
    , m_current(list->m_head)
    , m_nextIter(list->m_iters)
{
    list->m_iters = this;
    Enlist();
}

ScriptThreadListIterator::~ScriptThreadListIterator() { Unregister(); }

void ScriptThreadListIterator::Unregister()
{
    if (m_registered)
        UnlinkWalk(m_list->m_iters, this);
    m_registered = false;
    Delist();
}

ScriptThread* ScriptThreadListIterator::Next()
{
    if (!m_current)
        return nullptr;
    ScriptThread* thread = m_current->thread;
    m_current = m_current->next;
    return thread;
}

// ---- NewScriptThreadList -----------------------------------------------

NewScriptThreadList::~NewScriptThreadList()
{
    if (m_threads)
        vxFree(m_threads);
}

bool NewScriptThreadList::Add(ScriptThread* thread)
{
    if (m_length == m_capacity) {
        // Doubling from 8; the count is bounded by the live timelines, which
        // the collector bounds long before the doubling could wrap.
        const int32_t capacity = m_capacity ? m_capacity * 2 : 8;
        auto* grown = static_cast<ScriptThread**>(
            vxAllocArray(size_t(capacity), sizeof(ScriptThread*), VXgc::SizeClassMalloc::kZero | VXgc::SizeClassMalloc::kCanFail, true));
        if (!grown)
            return false;
        if (m_threads) {
            std::memcpy(grown, m_threads, size_t(m_length) * sizeof(ScriptThread*));
            vxFree(m_threads);
        }
        m_threads = grown;
        m_capacity = capacity;
    }
    thread->m_threadListIndex = m_length;
    m_threads[m_length++] = thread;
    m_count++;
    return true;
}

void NewScriptThreadList::Remove(ScriptThread* thread)
{
    const int32_t index = thread->m_threadListIndex;
    if (!m_threads || index < 0 || index >= m_length || m_threads[index] != thread)
        return;
    m_threads[index] = nullptr;
    thread->m_threadListIndex = 0;
    m_count--;
}

void NewScriptThreadList::Compact()
{
    if (m_iters || m_length == 0)
        return;
    const uint32_t holes = uint32_t(m_length - m_count);
    if (holes * 10 / uint32_t(m_length) <= 2)
        return;
    int32_t j = 0;
    for (int32_t i = 0; i < m_length; i++) {
        if (ScriptThread* t = m_threads[i]) {
            t->m_threadListIndex = j;
            m_threads[j++] = t;
        }
    }
    for (int32_t i = j; i < m_length; i++)
        m_threads[i] = nullptr;
    m_length = j;
}

void NewScriptThreadList::Clear()
{
    for (int32_t i = 0; i < m_length; i++)
        m_threads[i] = nullptr;
    m_length = 0;
    m_count = 0;
}

NewScriptThreadListIterator::NewScriptThreadListIterator(NewScriptThreadList* list)
    : m_list(list)
    , m_index(list->Length() - 1)
    , m_nextIter(list->m_iters)
{
    list->m_iters = this;
    Enlist();
}

NewScriptThreadListIterator::~NewScriptThreadListIterator()
{
    if (m_registered) {
        Unregister();
        m_list->Compact();
    }
}

void NewScriptThreadListIterator::Unregister()
{
    if (m_registered)
        UnlinkWalk(m_list->m_iters, this);
    m_registered = false;
    Delist();
}

ScriptThread* NewScriptThreadListIterator::Next()
{
    // A Clear during the walk shortens the array under the index.
    if (m_index >= m_list->Length())
        m_index = m_list->Length() - 1;
    while (m_index >= 0) {
        ScriptThread* thread = m_list->At(m_index--);
        if (thread)
            return thread;
    }
    return nullptr;
}

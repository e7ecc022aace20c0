// Entry frames, the global entry lock and the heap's abort.

#include "vxgc/GCEntryFrame.h"

#include "vmpi/VMPI.h"
#include "vxgc/GCHeap.h"
#include "vxgc/GCLog.h"
#include "vxgc/IntrusiveList.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace VXgc {

namespace {
GCSpinLock g_entryLock;
bool g_entryLockInitialized = false;
}

AbortUnwindObject::~AbortUnwindObject() = default;

// ---- The global entry lock ------------------------------------------------------

void GCHeap::initEntryLock()
{
    if (!g_entryLockInitialized) {
        g_entryLock.reset();
        g_entryLockInitialized = true;
    }
}

void GCHeap::clearEntryLock()
{
    g_entryLock.reset();
    g_entryLockInitialized = false;
}

void GCHeap::acquireEntryLock()
{
    g_entryLock.acquire();
}

void GCHeap::releaseEntryLock()
{
    g_entryLock.release();
}

bool GCHeap::isEntryBlocked()
{
    GCHeap* heap = s_instance;
    if (!heap)
        return true;
    if (heap->m_status != kMemAbort)
        return false;
    GCEntryFrame* frame = heap->currentFrame();
    return !frame || frame->m_nestedLoop;
}

// ---- Frames ------------------------------------------------------------------------

GCEntryFrame::GCEntryFrame()
    : m_heap(nullptr)
    , m_gc(nullptr)
    , m_abortUnwindList(nullptr)
    , m_previous(nullptr)
    , m_nestedLoop(false)
{
    GCHeap* heap = GCHeap::GetGCHeap();
    if (!heap || !heap->m_entryFrameKeyCreated)
        return;
    GCEntryFrame* current = static_cast<GCEntryFrame*>(VMPITlsGetValue(heap->m_entryFrameKey));
    m_previous = current;
    if (current && !current->m_nestedLoop)
        return; // passive: the outermost active frame stays the jump target
    if (current)
        m_gc = current->m_gc;
    m_heap = heap;
    heap->m_enterCount++;
    VMPITlsSetValue(heap->m_entryFrameKey, this);
}

GCEntryFrame::~GCEntryFrame()
{
    GCHeap* heap = m_heap;
    if (!heap)
        return;
    m_heap = nullptr;
    {
        const bool taken = heap->lockHeap();
        if (heap->m_status == kMemAbort && !heap->m_abortNotificationSent) {
            heap->m_abortNotificationSent = true;
            heap->notifyStatusChange(kMemAbort);
        }
        heap->unlockHeap(taken);
    }
    GCHeap::acquireEntryLock();
    VMPITlsSetValue(heap->m_entryFrameKey, m_previous);
    heap->m_enterCount--;
    if (heap->m_status == kMemAbort && heap->m_enterCount == 0 && heap->m_abortNotificationSent
        && heap->m_keepAlive == 0)
        heap->destroyInstance();
    GCHeap::releaseEntryLock();
}

GCEntryFrame* GCEntryFrame::current()
{
    GCHeap* heap = GCHeap::GetGCHeap();
    if (!heap || !heap->m_entryFrameKeyCreated)
        return nullptr;
    return static_cast<GCEntryFrame*>(VMPITlsGetValue(heap->m_entryFrameKey));
}

using AbortUnwindList = IntrusiveList<AbortUnwindObject, &AbortUnwindObject::previous, &AbortUnwindObject::next>;

void GCEntryFrame::addAbortUnwindObject(AbortUnwindObject* object)
{
    AbortUnwindList::pushFront(m_abortUnwindList, object);
}

void GCEntryFrame::removeAbortUnwindObject(AbortUnwindObject* object)
{
    AbortUnwindList::unlink(m_abortUnwindList, object);
}

void GCEntryFrame::unwindAbortObjects()
{
    while (AbortUnwindObject* head = m_abortUnwindList) {
        head->Unwind();
        if (m_abortUnwindList == head) {
            // It did not unregister itself: move on without visiting it again.
            m_abortUnwindList = head->next;
            if (m_abortUnwindList)
                m_abortUnwindList->previous = nullptr;
            head->next = nullptr;
            head->previous = nullptr;
        }
    }
}

GCEntryFrame* GCEntryFrame::enterNestedLoop(GCEntryFrame** out)
{
    GCEntryFrame* frame = current();
    if (frame)
        frame->m_nestedLoop = true;
    if (out)
        *out = frame;
    return frame;
}

void GCEntryFrame::leaveNestedLoop(GCEntryFrame* frame)
{
    if (frame)
        frame->m_nestedLoop = false;
    GCHeap* heap = GCHeap::GetGCHeap();
    if (heap && heap->status() == kMemAbort)
        GCHeap::abortOutOfMemory();
}

namespace detail {
bool runInEntryFrame(void (*work)(void*), void* workContext, void (*onAbort)(void*), void* abortContext)
{
    GCHeap::acquireEntryLock();
    if (GCHeap::isEntryBlocked()) {
        GCHeap::releaseEntryLock();
        return false;
    }
    GCEntryFrame frame;
    GCHeap::releaseEntryLock();
    if (setjmp(frame.jumpBuffer()) == 0)
        work(workContext);
    else
        onAbort(abortContext);
    return true;
}
}

// ---- The abort ------------------------------------------------------------------------

void GCHeap::abortOutOfMemory()
{
    GCHeap* heap = s_instance ? s_instance : s_constructing;
    if (!heap) {
        gcLog("error: out of memory\n");
        fflush(nullptr);
        abort();
    }
    heap->abortInternal();
}

void GCHeap::abortTooLarge()
{
    gcLog("Implementation limit exceeded: attempting to allocate too-large object\n");
    abortOutOfMemory();
}

void GCHeap::abortInconsistent(const char* what)
{
    gcLog("Inconsistent heap state: %s\n", what ? what : "");
    abortOutOfMemory();
}

void GCHeap::abortInternal()
{
    if (m_status != kMemAbort)
        m_statusBeforeAbort = m_status;
    m_status = kMemAbort;
    GCEntryFrame* frame = currentFrame();
    m_statusHandling = true;
    m_notificationThread = 0;
    gcLog("error: out of memory\n");
    if (m_lock.heldByCaller())
        m_lock.release();
    if (m_config.abortExitStatus) {
        fflush(nullptr);
        _exit(int(m_config.abortExitStatus));
    }
    if (!frame || !frame->m_heap) {
        fflush(nullptr);
        abort();
    }
    frame->unwindAbortObjects();
    longjmp(frame->m_jmpbuf, 1);
}

} // namespace VXgc

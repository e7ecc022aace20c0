#include "core/AsyncRequest.h"

#include "core/NetworkMessageQueue.h"
#include "core/SocketRequest.h"
#include "platform/PlatformClock.h"
#include "platform/TSafeThread.h"

int AsyncRequestPlayerHooks::TickCount() { return PlatformGetTickCount(); }

void AsyncRequestPlayerHooks::Sleep(int ms) { PlatformSleep(ms); }

namespace {

constexpr int kReleaseWaitMs = 2000;
constexpr int kReleasePollMs = 20;

void CancelCoreStream(AsyncRequest* request)
{
    if (AsyncStreamObject* stream = request->GetStreamObject()) {
        if (CoreStream* core = stream->GetCoreStream())
            core->Cancel();
    }
}

} // namespace

// --- requests ---------------------------------------------------------------

AsyncRequest::AsyncRequest(AsyncRequestList& list, CorePlayer* player)
    : m_list(list), m_finished(true), m_closed(false), m_id(list.NextId()), m_next(nullptr),
      m_player(player), m_ownerKey(kNoOwnerKey)
{
    list.Add(this);
}

AsyncRequest::~AsyncRequest() = default;

void AsyncRequest::Close()
{
    {
        CriticalSectionLock hold(m_list.m_lock);
        m_closed = true;
    }
    OnClosed();
}

void AsyncRequest::PostMessage(NetworkASyncMessageImpl* message)
{
    CriticalSectionLock hold(m_list.m_lock);
    CorePlayer* player = m_player;
    MessageQueue* queue = player && !m_closed ? m_list.m_hooks.QueueOf(player) : nullptr;
    hold.Leave();
    if (queue == nullptr) {
        message->Release();
        return;
    }
    message->m_requestId = m_id;
    message->m_player = player;
    // Only the first message of an empty queue wakes the main thread, and
    // only while the request is still active.
    if (queue->Append(message) && m_list.FindActive(m_id) == this)
        m_list.m_hooks.WakeMainThread(player);
}

// --- the list -----------------------------------------------------------------

AsyncRequestList::AsyncRequestList(AsyncRequestPlayerHooks& hooks)
    : m_hooks(hooks), m_head(nullptr), m_lastId(0)
{
}

AsyncRequestList::~AsyncRequestList() = default;

void AsyncRequestList::Add(AsyncRequest* request)
{
    CriticalSectionLock hold(m_lock);
    request->m_next = m_head;
    m_head = request;
}

int64_t AsyncRequestList::NextId()
{
    CriticalSectionLock hold(m_lock);
    return ++m_lastId;
}

AsyncRequest* AsyncRequestList::FindActive(int64_t id)
{
    CriticalSectionLock hold(m_lock);
    for (AsyncRequest* r = m_head; r; r = r->m_next) {
        if (r->m_id == id)
            return r->m_closed ? nullptr : r;
    }
    return nullptr;
}

AsyncRequest* AsyncRequestList::FindClosed(int64_t id)
{
    CriticalSectionLock hold(m_lock);
    for (AsyncRequest* r = m_head; r; r = r->m_next) {
        if (r->m_id == id && r->m_closed)
            return r;
    }
    return nullptr;
}

bool AsyncRequestList::Contains(int64_t id)
{
    CriticalSectionLock hold(m_lock);
    for (AsyncRequest* r = m_head; r; r = r->m_next) {
        if (r->m_id == id)
            return true;
    }
    return false;
}

void AsyncRequestList::CloseAll()
{
    CriticalSectionLock hold(m_lock);
    for (AsyncRequest* r = m_head; r; r = r->m_next) {
        r->m_closed = true;
        r->OnClosed();
    }
}

void AsyncRequestList::Service(CorePlayer* player)
{
    CriticalSectionLock hold(m_lock);
    for (AsyncRequest** link = &m_head; AsyncRequest* r = *link;) {
        if (r->IsDisposable() && (player == nullptr || r->m_player == nullptr || r->m_player == player)) {
            *link = r->m_next;
            delete r;
            continue;
        }
        if (r->m_player && m_hooks.IsClosingOrAborted(r->m_player)) {
            if (AsyncStreamObject* stream = r->GetStreamObject())
                stream->Stop(0);
        }
        link = &r->m_next;
    }
}

template <class Test>
std::vector<AsyncRequest*> AsyncRequestList::Snapshot(Test test)
{
    std::vector<AsyncRequest*> found;
    CriticalSectionLock hold(m_lock);
    for (AsyncRequest* r = m_head; r; r = r->m_next) {
        if (test(r))
            found.push_back(r);
    }
    return found;
}

void AsyncRequestList::CloseForRelease(AsyncRequest* request, bool forgetPlayer)
{
    CancelCoreStream(request);
    {
        CriticalSectionLock hold(m_lock);
        request->m_closed = true;
    }
    request->OnClosed();
    if (forgetPlayer) {
        CriticalSectionLock hold(m_lock);
        request->m_player = nullptr;
    }
}

void AsyncRequestList::ReleasePlayer(CorePlayer* player)
{
    // Each walk is over a snapshot taken under the lock, and the aborts,
    // waits and sleeps run without it, so workers can still look their
    // requests up, post and finish.
    auto ofPlayer = [player](AsyncRequest* r) { return r->m_player == player; };
    bool anyRunning = false;
    for (AsyncRequest* r : Snapshot(ofPlayer)) {
        if (!r->IsFinished()) {
            r->Abort();
            anyRunning = true;
        }
    }
    if (player) {
        if (MessageQueue* queue = m_hooks.QueueOf(player)) {
            queue->Drop(
                [](NetworkASyncMessageImpl* m, void* list) {
                    return m->m_requestId != 0 && !static_cast<AsyncRequestList*>(list)->Contains(m->m_requestId);
                },
                this);
        }
    }
    auto openOfPlayer = [player](AsyncRequest* r) { return r->m_player == player && !r->m_closed; };
    if (!anyRunning) {
        for (AsyncRequest* r : Snapshot(openOfPlayer))
            CloseForRelease(r, false);
    } else {
        const int deadline = m_hooks.TickCount() + kReleaseWaitMs;
        for (int now = m_hooks.TickCount(); now < deadline; now = m_hooks.TickCount()) {
            for (AsyncRequest* r : Snapshot(openOfPlayer))
                CloseForRelease(r, true);
            bool running = false;
            auto unfinished = [player](AsyncRequest* r) {
                return (r->m_player == player || r->m_player == nullptr) && !r->IsFinished();
            };
            for (AsyncRequest* r : Snapshot(unfinished)) {
                const int remaining = deadline - m_hooks.TickCount();
                r->WaitForEnd(remaining > 0 ? remaining : 0, kReleaseWaitMs);
                running = true;
            }
            if (!running)
                break;
            m_hooks.Sleep(kReleasePollMs);
        }
    }
    Service(player);
}

void AsyncRequestList::CancelFor(int32_t key, bool includeOwnerKey)
{
    struct Record {
        AsyncStreamObject* stream;
        SocketRequest* socket;
    };
    std::vector<Record> records;
    {
        CriticalSectionLock hold(m_lock);
        for (AsyncRequest* r = m_head; r; r = r->m_next) {
            AsyncStreamObject* stream = r->GetStreamObject();
            CoreStream* core = stream ? stream->GetCoreStream() : nullptr;
            const bool ownsStream = core && core->OwnerKey() == key;
            // A request without an owner key never matches, not even key 0.
            const bool ownerKey = includeOwnerKey && r->m_ownerKey != kNoOwnerKey &&
                                  int32_t(r->m_ownerKey - kNoOwnerKey) == key;
            if (ownsStream || ownerKey)
                records.push_back({stream, r->GetSocket()});
        }
    }
    // Outside the lock: cancels and state changes may take other locks.
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
        if (it->stream) {
            if (CoreStream* core = it->stream->GetCoreStream())
                core->Cancel();
        } else if (includeOwnerKey && it->socket) {
            it->socket->SetState(SocketRequest::kClosed, false);
        }
    }
}

// --- the iterator ---------------------------------------------------------------

AsyncRequestIterator::AsyncRequestIterator(AsyncRequestList& list, CorePlayer* filter)
    : m_hold(list.m_lock), m_current(list.m_head), m_filter(filter)
{
}

AsyncRequest* AsyncRequestIterator::Next()
{
    while (AsyncRequest* r = m_current) {
        m_current = r->m_next;
        if (m_filter == nullptr || r->m_player == m_filter)
            return r;
    }
    return nullptr;
}

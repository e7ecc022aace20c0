#pragma once

// The process-wide list of objects that work for a player outside the main
// thread or the heartbeat (URL streams, HTTP transfers, sockets, connection
// set-up, background work). Workers and platform callbacks find a request
// again by its id, never by a pointer that may have died; the core closes a
// player's requests when the player goes away, cancels those of one movie or
// loader, and deletes requests once both sides have let go.
//
// Ids are 64-bit: a 32-bit id wraps after 2^31 requests and could then name
// a live older request.
//
// What the list needs from the player comes through AsyncRequestPlayerHooks,
// so the list does not depend on the player's definition.

#include "core/CriticalSectionLock.h"

#include <atomic>
#include <cstdint>
#include <vector>

class CorePlayer;
class MessageQueue;
class NetworkASyncMessageImpl;
class SocketRequest;
class AsyncRequestList;

// The core-side stream a platform stream object serves.
class CoreStream {
public:
    virtual ~CoreStream() = default;
    // Key of the movie or loader that owns the stream.
    virtual int32_t OwnerKey() = 0;
    virtual void Cancel() = 0;
};

// The platform object behind a stream request.
class AsyncStreamObject {
public:
    virtual ~AsyncStreamObject() = default;
    virtual void Stop(int how) = 0;
    // Null when the core side has let go.
    virtual CoreStream* GetCoreStream() = 0;
};

class AsyncRequestPlayerHooks {
public:
    virtual ~AsyncRequestPlayerHooks() = default;
    // Closing (the platform's close-player operation) or scripts aborted.
    virtual bool IsClosingOrAborted(CorePlayer* player) = 0;
    // The player's message queue (its network messages).
    virtual MessageQueue* QueueOf(CorePlayer* player) = 0;
    // Asks the platform to wake the main thread to service the player's queue.
    virtual void WakeMainThread(CorePlayer* player) = 0;
    // The millisecond clock and the sleep of the release loop.
    virtual int TickCount();
    virtual void Sleep(int ms);
};

// Secondary owner keys are stored plus this; it alone means none.
constexpr uint32_t kNoOwnerKey = 0x80000000u;

class AsyncRequest {
public:
    // Takes the next id and enters itself at the head of the list.
    AsyncRequest(AsyncRequestList& list, CorePlayer* player);
    // Does not unlink: only AsyncRequestList::Service deletes requests.
    virtual ~AsyncRequest();
    AsyncRequest(const AsyncRequest&) = delete;
    AsyncRequest& operator=(const AsyncRequest&) = delete;

    virtual bool IsDisposable() { return IsFinished() && m_closed; }
    virtual void OnClosed() {}
    virtual AsyncStreamObject* GetStreamObject() { return nullptr; }
    virtual SocketRequest* GetSocket() { return nullptr; }
    // Stops the platform work.
    virtual void Abort() {}
    // Waits at most ms for the platform work to end.
    virtual void WaitForEnd(int ms, int limitMs) { (void)ms, (void)limitMs; }

    // Hands a message of the platform side to the player's queue; destroys
    // it at once when the request is closed.
    void PostMessage(NetworkASyncMessageImpl* message);
    // Sets m_closed and calls OnClosed.
    void Close();
    void SetOwnerKey(int32_t key) { m_ownerKey = uint32_t(key) + kNoOwnerKey; }

    // Cleared by a subclass while its worker runs, set again at its end.
    void SetFinished(bool finished) { m_finished.store(finished, std::memory_order_release); }
    bool IsFinished() const { return m_finished.load(std::memory_order_acquire); }

    AsyncRequestList& m_list;
    std::atomic<bool> m_finished;
    // m_closed and m_player change under the list lock, since workers read
    // them there.
    bool m_closed;
    int64_t m_id;
    AsyncRequest* m_next;
    CorePlayer* m_player; // null once the player has been released
    uint32_t m_ownerKey;
};

class AsyncRequestList {
public:
    explicit AsyncRequestList(AsyncRequestPlayerHooks& hooks);
    // Destroys the lock only; requests still in the chain are not touched.
    ~AsyncRequestList();
    AsyncRequestList(const AsyncRequestList&) = delete;
    AsyncRequestList& operator=(const AsyncRequestList&) = delete;

    void Add(AsyncRequest* request);
    int64_t NextId();
    // The request with that id, unless it is closed.
    AsyncRequest* FindActive(int64_t id);
    // The request with that id when it is closed.
    AsyncRequest* FindClosed(int64_t id);
    void CloseAll();
    // Deletes disposable requests of the player (of anyone for null) and
    // stops the streams of players that close or aborted their scripts.
    void Service(CorePlayer* player);
    // Closes the player's requests; running ones get 2000 ms in all to end.
    void ReleasePlayer(CorePlayer* player);
    // Cancels the streams owned by key and, with includeOwnerKey, closes the
    // sockets of that secondary owner.
    void CancelFor(int32_t key, bool includeOwnerKey);


    // True while a request with that id is in the list, closed or not.
    bool Contains(int64_t id);

    AsyncRequestPlayerHooks& m_hooks;
    AsyncRequest* m_head;
    PlatformCriticalSection m_lock; // guards the chain, the ids and the flags lookups read
    int64_t m_lastId;

private:
    // The requests matching a test, taken under the lock. Only the main
    // thread deletes requests, so the pointers stay valid for its walk.
    template <class Test>
    std::vector<AsyncRequest*> Snapshot(Test test);
    // Cancels a request's core-side stream, then closes it (for the
    // release) and forgets its player when asked.
    void CloseForRelease(AsyncRequest* request, bool forgetPlayer);
};

// Walks the list, holding its lock for the iterator's whole life.
class AsyncRequestIterator {
public:
    explicit AsyncRequestIterator(AsyncRequestList& list, CorePlayer* filter = nullptr);
    ~AsyncRequestIterator() = default;
    // The next request of the filter's player (any request without a
    // filter), or null at the end.
    AsyncRequest* Next();

private:
    CriticalSectionLock m_hold;
    AsyncRequest* m_current;
    CorePlayer* m_filter;
};

#pragma once

// The player's queue of results posted by worker threads (URL transfers,
// socket and connection set-up). Workers must not touch the player's
// objects: they post messages here from any thread, and the main thread
// delivers them inside the player's scopes from the heartbeat and from the
// platform's service request.
//
// The queue is a member of the player; what delivery needs from the player
// and the process comes through MessageQueueHost.

#include "core/CriticalSectionLock.h"

#include <cstdint>

class CorePlayer;

// A result posted to a player. Its concrete kinds belong to the networking
// code. Every message ends in Release exactly once, delivered or not.
class NetworkASyncMessageImpl {
public:
    virtual ~NetworkASyncMessageImpl() = default;
    // Main thread, inside the player's entry frame and scopes.
    virtual void Deliver(CorePlayer* player) = 0;
    virtual void Release() = 0;

    NetworkASyncMessageImpl* m_next = nullptr;
    // Looked up in the process's list of live players before delivery.
    CorePlayer* m_player = nullptr;
    // The request that posted it (0: none).
    int64_t m_requestId = 0;
};

class MessageQueueHost {
public:
    enum DeliveryOutcome {
        kDelivered,
        kPlayerGone, // not in the process's player list: released undelivered
        kStopped,    // the player terminates, entry is blocked, or an abort ended the delivery
    };

    virtual ~MessageQueueHost() = default;
    // Finds the message's player; unless it must terminate or entry is
    // blocked, runs Deliver inside an entry frame and the player's scopes.
    virtual DeliveryOutcome DeliverMessage(NetworkASyncMessageImpl* message) = 0;
    // When the player is in the process's list, asks the platform to service
    // its queue soon.
    virtual void RequestService(CorePlayer* player) = 0;
    // The millisecond clock.
    virtual int TickCount();
};

class MessageQueue {
public:
    MessageQueue() = default;
    // Releases what is still queued.
    ~MessageQueue();
    MessageQueue(const MessageQueue&) = delete;
    MessageQueue& operator=(const MessageQueue&) = delete;

    // Any thread. Appends; true when the queue was empty before.
    bool Append(NetworkASyncMessageImpl* message);
    // Any thread: appends, and on the first message asks for a service call
    // for the message's player.
    void Post(NetworkASyncMessageImpl* message, MessageQueueHost& host);
    // Main thread: delivers in order while the elapsed time stays within
    // budgetMs (the first message always goes), then asks for another
    // service call for the rest. A call nested inside a delivery delivers
    // nothing. However it ends, the processing flag is cleared and every
    // message taken is released.
    void Process(CorePlayer* player, int budgetMs, MessageQueueHost& host);
    // Releases, undelivered, every queued message for which gone(message,
    // user) is true.
    void Drop(bool (*gone)(NetworkASyncMessageImpl* message, void* user), void* user);
    bool IsEmpty();

    // The player's message lock; it comes first, as the player lays it out.
    PlatformCriticalSection m_lock;
    NetworkASyncMessageImpl* m_first = nullptr;
    NetworkASyncMessageImpl* m_last = nullptr;
    bool m_processingQueue = false;
};

// A lock-protected stack of objects linked through m_next.
template <class T>
void LockedPush(PlatformCriticalSection& lock, T*& head, T* object)
{
    CriticalSectionLock hold(lock);
    object->m_next = head;
    head = object;
}

template <class T>
T* LockedPop(PlatformCriticalSection& lock, T*& head)
{
    CriticalSectionLock hold(lock);
    T* object = head;
    if (object)
        head = object->m_next;
    return object;
}

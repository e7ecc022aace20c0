#pragma once

// Results that worker threads (and requests reading in steps) hand to the
// main thread: each event belongs to an owner (a player) and runs when the
// main thread drains that owner's events, on its frame tick. Events run
// outside the queue's lock, so an event may post further events; those run
// at the next drain.

#include <pthread.h>

class NetworkEventQueue {
public:
    using EventFunction = void (*)(void* data);

    // The process's queue.
    static NetworkEventQueue& Get();

    // Appends an event; discard (may be null) frees data when the event is
    // dropped without running.
    void Post(void* owner, EventFunction run, EventFunction discard, void* data);
    // Runs, in posting order, the events of owner that were queued when the
    // call began. Answers how many ran.
    int Drain(void* owner);
    // Drops the events of owner without running them (a closing player).
    void Discard(void* owner);
    int PendingCount(void* owner);

    // Held while a player closes, so that nothing is posted into it halfway.
    void Lock() { pthread_mutex_lock(&m_lock); }
    void Unlock() { pthread_mutex_unlock(&m_lock); }

private:
    struct Event {
        void* owner;
        EventFunction run;
        EventFunction discard;
        void* data;
        Event* next;
    };
    // Unlinks the events of owner (under the lock) and answers them in order.
    Event* TakeEventsOf(void* owner);

    pthread_mutex_t m_lock = PTHREAD_MUTEX_INITIALIZER;
    Event* m_head = nullptr;
    Event* m_tail = nullptr;
};

// The shell's name for draining a player's events on its tick.
inline int DrainNetworkEventQueue(void* player) { return NetworkEventQueue::Get().Drain(player); }

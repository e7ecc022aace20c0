#include "platform/NetworkEventQueue.h"

#include <new>

NetworkEventQueue& NetworkEventQueue::Get()
{
    static NetworkEventQueue queue;
    return queue;
}

void NetworkEventQueue::Post(void* owner, EventFunction run, EventFunction discard, void* data)
{
    Event* event = new (std::nothrow) Event{owner, run, discard, data, nullptr};
    if (!event) {
        if (discard)
            discard(data);
        return;
    }
    pthread_mutex_lock(&m_lock);
    if (m_tail)
        m_tail->next = event;
    else
        m_head = event;
    m_tail = event;
    pthread_mutex_unlock(&m_lock);
}

NetworkEventQueue::Event* NetworkEventQueue::TakeEventsOf(void* owner)
{
    Event* taken = nullptr;
    Event** takenTail = &taken;
    pthread_mutex_lock(&m_lock);
    Event** link = &m_head;
    Event* kept = nullptr;
    while (Event* event = *link) {
        if (event->owner == owner) {
            *link = event->next;
            event->next = nullptr;
            *takenTail = event;
            takenTail = &event->next;
        } else {
            kept = event;
            link = &event->next;
        }
    }
    m_tail = kept;
    pthread_mutex_unlock(&m_lock);
    return taken;
}

int NetworkEventQueue::Drain(void* owner)
{
    int count = 0;
    Event* event = TakeEventsOf(owner);
    while (event) {
        Event* next = event->next;
        event->run(event->data);
        delete event;
        event = next;
        count++;
    }
    return count;
}

void NetworkEventQueue::Discard(void* owner)
{
    Event* event = TakeEventsOf(owner);
    while (event) {
        Event* next = event->next;
        if (event->discard)
            event->discard(event->data);
        delete event;
        event = next;
    }
}

int NetworkEventQueue::PendingCount(void* owner)
{
    int count = 0;
    pthread_mutex_lock(&m_lock);
    for (Event* event = m_head; event; event = event->next)
        count += event->owner == owner;
    pthread_mutex_unlock(&m_lock);
    return count;
}

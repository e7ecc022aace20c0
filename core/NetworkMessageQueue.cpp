#include "core/NetworkMessageQueue.h"

#include "platform/PlatformClock.h"

int MessageQueueHost::TickCount() { return PlatformGetTickCount(); }

MessageQueue::~MessageQueue()
{
    Drop([](NetworkASyncMessageImpl*, void*) { return true; }, nullptr);
}

bool MessageQueue::Append(NetworkASyncMessageImpl* message)
{
    CriticalSectionLock hold(m_lock);
    message->m_next = nullptr;
    const bool wasEmpty = m_first == nullptr;
    if (wasEmpty)
        m_first = message;
    else
        m_last->m_next = message;
    m_last = message;
    return wasEmpty;
}

void MessageQueue::Post(NetworkASyncMessageImpl* message, MessageQueueHost& host)
{
    CorePlayer* player = message->m_player;
    if (Append(message))
        host.RequestService(player);
}

void MessageQueue::Process(CorePlayer* player, int budgetMs, MessageQueueHost& host)
{
    const int start = host.TickCount();
    int elapsed = 0;
    for (bool firstPass = true;; firstPass = false) {
        CriticalSectionLock hold(m_lock);
        if (firstPass && m_processingQueue)
            return; // a delivery further up the stack is running
        NetworkASyncMessageImpl* message = m_first;
        if (message == nullptr) {
            m_processingQueue = false;
            return;
        }
        if (elapsed > budgetMs) {
            host.RequestService(player);
            m_processingQueue = false;
            return; // the message stays queued
        }
        m_processingQueue = true;
        m_first = message->m_next;
        if (m_first == nullptr)
            m_last = nullptr;
        message->m_next = nullptr;
        hold.Leave();

        // Delivered unlocked, so that delivery may post further messages.
        const MessageQueueHost::DeliveryOutcome outcome = host.DeliverMessage(message);
        message->Release();
        if (outcome == MessageQueueHost::kStopped) {
            // Termination, blocked entry or an abort: later calls must still
            // deliver, so the flag may not stay set.
            CriticalSectionLock again(m_lock);
            m_processingQueue = false;
            return;
        }
        elapsed = host.TickCount() - start;
    }
}

void MessageQueue::Drop(bool (*gone)(NetworkASyncMessageImpl* message, void* user), void* user)
{
    NetworkASyncMessageImpl* dropped = nullptr;
    {
        CriticalSectionLock hold(m_lock);
        NetworkASyncMessageImpl** link = &m_first;
        m_last = nullptr;
        while (NetworkASyncMessageImpl* message = *link) {
            if (gone(message, user)) {
                *link = message->m_next;
                message->m_next = dropped;
                dropped = message;
            } else {
                m_last = message;
                link = &message->m_next;
            }
        }
    }
    // Released outside the lock: a release may post or take other locks.
    while (dropped) {
        NetworkASyncMessageImpl* next = dropped->m_next;
        dropped->Release();
        dropped = next;
    }
}

bool MessageQueue::IsEmpty()
{
    CriticalSectionLock hold(m_lock);
    return m_first == nullptr;
}

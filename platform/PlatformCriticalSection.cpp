#include "platform/PlatformCriticalSection.h"

PlatformCriticalSection::PlatformCriticalSection()
    : m_enterCount(0)
{
    next = nullptr;
    previous = nullptr;
    m_mutex.InitRecursiveChecked();
}

PlatformCriticalSection::~PlatformCriticalSection()
{
    m_mutex.Destroy();
}

void PlatformCriticalSection::Lock()
{
    m_mutex.Lock();
}

void PlatformCriticalSection::Unlock()
{
    m_mutex.Unlock();
}

void PlatformCriticalSection::Enter()
{
    Lock();
    if (VXgc::GCEntryFrame* frame = VXgc::GCEntryFrame::current()) {
        if (m_enterCount++ == 0)
            frame->addAbortUnwindObject(this);
    }
}

void PlatformCriticalSection::Leave()
{
    if (m_enterCount != 0) {
        if (VXgc::GCEntryFrame* frame = VXgc::GCEntryFrame::current()) {
            if (--m_enterCount == 0)
                frame->removeAbortUnwindObject(this);
        }
    }
    Unlock();
}

void PlatformCriticalSection::Unwind()
{
    VXgc::GCEntryFrame* frame = VXgc::GCEntryFrame::current();
    while (m_enterCount != 0) {
        if (--m_enterCount == 0 && frame)
            frame->removeAbortUnwindObject(this);
        Unlock();
    }
}

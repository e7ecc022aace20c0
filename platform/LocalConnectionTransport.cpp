#include "platform/LocalConnectionTransport.h"

#include <cstring>
#include <ctime>

uint32_t LocalConnectionClock()
{
    // The boot-time clock is the counter sysinfo's uptime is read from; it
    // is shared by every process and does not move when the wall clock is
    // set, so two players agree on how old a message is.
    timespec ts;
    if (clock_gettime(CLOCK_BOOTTIME, &ts) != 0)
        clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t ms = uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
    return uint32_t(ms);
}

LocalConnectionTransport::LocalConnectionTransport()
    : m_sharedArea(nullptr)
{
}

LocalConnectionTransport::~LocalConnectionTransport() = default;

void LocalConnectionTransport::Attach(uint8_t* area, bool isNew)
{
    m_sharedArea = area;
    if (area && isNew) {
        WriteAreaWord(kValidWordOffset, 1);
        WriteAreaWord(kSecondMarkWordOffset, 1);
        for (uint32_t offset : kClearedWordOffsets)
            WriteAreaWord(offset, 0);
    }
}

bool LocalConnectionTransport::Validate() const
{
    return m_sharedArea && ReadAreaWord(kValidWordOffset) == 1;
}

bool LocalConnectionTransport::ReadArea(uint32_t offset, void* dst, uint32_t length) const
{
    if (!m_sharedArea || !RangeInsideArea(offset, length))
        return false;
    if (length)
        memcpy(dst, m_sharedArea + offset, length);
    return true;
}

bool LocalConnectionTransport::WriteArea(uint32_t offset, const void* src, uint32_t length)
{
    if (!m_sharedArea || !RangeInsideArea(offset, length))
        return false;
    if (length)
        memcpy(m_sharedArea + offset, src, length);
    return true;
}

uint32_t LocalConnectionTransport::ReadAreaWord(uint32_t offset) const
{
    uint32_t value = 0;
    return ReadArea(offset, &value, sizeof value) ? value : 0;
}

bool LocalConnectionTransport::WriteAreaWord(uint32_t offset, uint32_t value)
{
    return WriteArea(offset, &value, sizeof value);
}

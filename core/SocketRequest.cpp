#include "core/SocketRequest.h"

#include <cstdio>
#include <cstring>

SocketRequest::SocketRequest(AsyncRequestList& list, CorePlayer* player)
    : AsyncRequest(list, player), m_state(kClosed), m_bytesSent(0)
{
}

SocketRequest::~SocketRequest() { m_sendQueue.FreeAll(); }

bool SocketRequest::WriteBytes(const void* bytes, uint32_t length)
{
    if (m_state == kClosed)
        return false;
    return m_sendQueue.Write(bytes, length);
}

bool SocketRequest::WriteByte(uint8_t byte) { return WriteBytes(&byte, 1); }

bool SocketRequest::WriteString(const char* text) { return WriteBytes(text, uint32_t(std::strlen(text))); }

bool SocketRequest::WriteDecimal(int value)
{
    char digits[16];
    const int n = std::snprintf(digits, sizeof digits, "%d", value);
    return WriteBytes(digits, uint32_t(n));
}

bool SocketRequest::WriteXmlEscaped(const char* text)
{
    if (m_state == kClosed)
        return false;
    for (const uint8_t* p = reinterpret_cast<const uint8_t*>(text); *p; ++p) {
        const uint8_t c = *p;
        const bool plain = c >= 0x20 && c <= 0x7E && !std::strchr("\"&<>'", c);
        bool ok;
        if (plain) {
            ok = WriteByte(c);
        } else {
            char reference[8];
            const int n = std::snprintf(reference, sizeof reference, "&#%u;", unsigned(c));
            ok = WriteBytes(reference, uint32_t(n));
        }
        if (!ok)
            return false;
    }
    return true;
}

void SocketRequest::Flush()
{
    if (m_state != kConnected || m_sendQueue.Available() == 0)
        return;
    bool sent = false;
    while (m_sendQueue.Available() > 0) {
        uint32_t length;
        const uint8_t* data = m_sendQueue.Contiguous(&length);
        const int taken = RawSend(data, length);
        if (taken <= 0)
            break;
        const uint32_t n = uint32_t(taken) < length ? uint32_t(taken) : length;
        m_sendQueue.Skip(n);
        m_bytesSent += n;
        sent = true;
        if (n < length)
            break; // the rest goes at the next flush
    }
    if (sent)
        OnDataSent(m_closed ? 0 : m_sendQueue.Available(), m_bytesSent);
}

void SocketRequest::SetState(int state, bool suppressNotification)
{
    if (state == m_state)
        return;
    if (state < kClosed || state > kConnected)
        return;
    const int previous = m_state;
    if (previous == kClosed)
        m_bytesSent = 0;
    m_state = state;
    switch (state) {
    case kConnecting:
    case kConnectingSecure:
        return;
    case kConnected:
        OnConnectResult(false);
        return;
    case kClosed:
        if (previous == kConnected) {
            if (!suppressNotification)
                OnPeerClosed();
        } else {
            OnConnectResult(true);
        }
        CloseSocket();
        Close();
        return;
    default:
        return;
    }
}

#pragma once

// The send side of the platform socket base: its connection state machine,
// the writers that append bytes and text to the send buffer, and the flush
// that hands queued bytes to the operating system. The platform socket
// implements the raw send and close; the socket classes of the script API
// implement the notifications.

#include "core/AsyncRequest.h"
#include "core/ChunkQueue.h"

class SocketRequest : public AsyncRequest {
public:
    enum State { kClosed = 0, kConnecting = 1, kConnectingSecure = 2, kConnected = 3 };

    SocketRequest(AsyncRequestList& list, CorePlayer* player);
    ~SocketRequest() override;

    SocketRequest* GetSocket() override { return this; }

    // Sends what is queued while connected; a partial send stops and the
    // next flush continues from there.
    virtual void Flush();
    virtual void OnConnectResult(bool failed) = 0;
    virtual void OnPeerClosed() = 0;
    virtual void OnDataSent(uint32_t queued, uint32_t totalSent) { (void)queued, (void)totalSent; }
    // Bytes the operating system took; 0 or less for none.
    virtual int RawSend(const uint8_t* data, uint32_t length) = 0;
    virtual void CloseSocket() = 0;
    virtual void SetState(int state, bool suppressNotification);

    // Writers append to the send queue; all drop their bytes while closed
    // and return false then, or when the queue may not grow.
    bool WriteBytes(const void* bytes, uint32_t length);
    bool WriteByte(uint8_t byte);
    // Without the terminator.
    bool WriteString(const char* text);
    // Printable ASCII other than " & < > ' as it is; every other byte as a
    // numeric character reference, so text cannot inject markup.
    bool WriteXmlEscaped(const char* text);
    bool WriteDecimal(int value);

    int m_state;
    uint32_t m_bytesSent; // since the socket left state 0
    ChunkQueue m_sendQueue;
};

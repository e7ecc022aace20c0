#pragma once

// The Linux LocalConnection transport: a System V semaphore used as a lock
// shared by every player process of one user, and a System V shared memory
// segment of LocalConnectionTransport::kAreaSize bytes holding the messages.
// Both are named by one key computed from the real user id, so all players
// of the user meet on the same pair.
//
// Both objects are made with permission bits 0600, and an existing one is
// used only when this user owns and created it and nobody else may touch it:
// another user could otherwise make them first and read or stall our
// messages. A refused semaphore leaves the transport without a lock and
// without an area (an area nobody can lock is no area to share); a refused
// segment leaves it without an area. Without an area the transport is
// unavailable: Validate answers false.

#include "platform/LocalConnectionTransport.h"

#include <cstdint>

class PlatformLocalConnection : public LocalConnectionTransport {
public:
    // A transport on the user's key, or on the given key (tests keep their
    // objects apart from a running player's this way). Null when memory for
    // the object cannot be had. Free with Destroy.
    static PlatformLocalConnection* Create();
    static PlatformLocalConnection* Create(uint32_t key);
    static void Destroy(PlatformLocalConnection* transport);

    explicit PlatformLocalConnection(uint32_t key);
    ~PlatformLocalConnection() override;

    // Recursive per thread: the count lives in the process context, so every
    // transport of the process shares it. Only the outermost Lock waits for
    // the semaphore, only the matching Unlock releases it. The kernel undoes
    // a dead holder's decrement (SEM_UNDO).
    intptr_t Lock() override;
    void Unlock() override;
    int StaleTimeoutMs() const override { return 5000; }

    // The key of a user id; never 0 (IPC_PRIVATE).
    static uint32_t KeyForUser(uint32_t uid);

    uint32_t Key() const { return m_key; }
    int SemaphoreId() const { return m_semaphoreId; }
    int SegmentId() const { return m_segmentId; }
    // LocalConnectionClock when this transport last took the lock.
    uint32_t LockTime() const { return m_lockTime; }

private:
    uint32_t m_lockTime;
    int m_semaphoreId;
    uint8_t* m_areaAddress;
    int m_segmentId;
    uint32_t m_key;
};

#pragma once

// The core's view of a LocalConnection transport: the shared area in which
// player processes leave messages for one another, and the cross-process
// lock that guards it. A platform supplies the area and the lock by deriving
// from this class (PlatformLocalConnection on Linux).
//
// The area is written by other processes, so nothing read from it is
// trusted: every access goes through the bounded helpers below, which refuse
// any range that does not lie inside the area.

#include <cstdint>

// Milliseconds since the system booted. Readings of different processes are
// comparable, which is what lets one player judge whether another player's
// last write to the shared area is stale. The value wraps after 49.7 days:
// compare readings by their unsigned difference only.
uint32_t LocalConnectionClock();

class LocalConnectionTransport {
public:
    static constexpr uint32_t kAreaSize = 64528;

    // The words a new area starts with: 1 at the first two offsets (the
    // first marks the area usable), 0 at the other three.
    static constexpr uint32_t kValidWordOffset = 0;
    static constexpr uint32_t kSecondMarkWordOffset = 4;
    static constexpr uint32_t kClearedWordOffsets[3] = {8, 12, 40976};

    LocalConnectionTransport();
    virtual ~LocalConnectionTransport();

    LocalConnectionTransport(const LocalConnectionTransport&) = delete;
    LocalConnectionTransport& operator=(const LocalConnectionTransport&) = delete;

    // The cross-process lock, recursive per thread. Lock returns the calling
    // thread's nesting count afterwards (0 when there is no lock to take).
    virtual intptr_t Lock() = 0;
    virtual void Unlock() = 0;

    // Contents last touched longer ago than this (by LocalConnectionClock)
    // are treated as abandoned.
    virtual int StaleTimeoutMs() const = 0;

    // Takes kAreaSize bytes at area as the shared area; a new area gets its
    // header words set. Call with the lock held.
    void Attach(uint8_t* area, bool isNew);
    void Detach() { m_sharedArea = nullptr; }

    // Whether an area is attached and marked usable.
    bool Validate() const;

    uint8_t* SharedArea() const { return m_sharedArea; }

    // Bounded access to the attached area. False, and nothing copied, when
    // no area is attached or [offset, offset + length) is not inside it.
    bool ReadArea(uint32_t offset, void* dst, uint32_t length) const;
    bool WriteArea(uint32_t offset, const void* src, uint32_t length);
    // A 32-bit word in machine order; 0 when out of range.
    uint32_t ReadAreaWord(uint32_t offset) const;
    bool WriteAreaWord(uint32_t offset, uint32_t value);

    static bool RangeInsideArea(uint32_t offset, uint32_t length)
    {
        return offset <= kAreaSize && length <= kAreaSize - offset;
    }

private:
    uint8_t* m_sharedArea;
};

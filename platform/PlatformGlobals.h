#pragma once

// The process context of the Linux build, as far as the platform primitives
// rely on it: the per-thread nesting count of the LocalConnection lock. The
// count lives in a thread-local-storage key of the process, so every
// LocalConnection transport of a process shares one count per thread and the
// lock is recursive within a thread.

#include <cstdint>
#include <pthread.h>

namespace VXgc {
class GC;
}
class PlatformCriticalSection;

class PlatformGlobals {
public:
    // The process's context, made on first use and kept for the life of the
    // process (the thread-local key must outlive every thread that used it).
    static PlatformGlobals* Get();

    // The calling thread's nesting count of the LocalConnection lock; 0 when
    // the thread does not hold it.
    intptr_t LocalConnectionLockCount() const;
    void SetLocalConnectionLockCount(intptr_t count);

    // ---- Process set-up of a program that plays movies ----
    // Whether this context creates and shuts down the collector heap (the
    // standalone program) rather than finding it made by its host.
    void SetOwnsHeap(bool owns) { m_ownsHeap = owns; }
    bool OwnsHeap() const { return m_ownsHeap; }
    // Whether the process is the standalone program (no browser host).
    void SetStandalone(bool standalone) { m_standalone = standalone; }
    bool IsStandalone() const { return m_standalone; }
    // The entry lock once, the heap when this context owns it (with the
    // configuration's defaults; no file is read), and the process critical
    // section. Answers false when the heap could not be made. A second call
    // does nothing.
    bool Initialize();
    // The process critical section; null outside Initialize and Shutdown.
    PlatformCriticalSection* ProcessLock() const { return m_processLock; }
    // Makes a collector for a new player and the player on it with
    // make(this, gc). When make answers null the collector is destroyed
    // again. The caller owns both; the collector outlives the player.
    template <class Player, class Make> Player* CreatePlayer(Make make, VXgc::GC** gcOut);
    // Destroys the process critical section and, when this context owns the
    // heap, the heap; answers the bytes the heap still held.
    size_t Shutdown();
    // Work the process does for a player on every frame tick (shared
    // objects of other players, local connections): none yet.
    void StepPlayerObjects(void* player) { (void)player; }

private:
    VXgc::GC* NewPlayerGC();
    static void DeletePlayerGC(VXgc::GC* gc);

    PlatformGlobals();

    pthread_key_t m_lcLockCountKey;
    bool m_lcLockCountKeyValid;
    bool m_ownsHeap = false;
    bool m_standalone = false;
    bool m_initialized = false;
    PlatformCriticalSection* m_processLock = nullptr;
};

template <class Player, class Make> Player* PlatformGlobals::CreatePlayer(Make make, VXgc::GC** gcOut)
{
    *gcOut = nullptr;
    VXgc::GC* gc = NewPlayerGC();
    if (!gc)
        return nullptr;
    Player* player = make(this, gc);
    if (!player) {
        DeletePlayerGC(gc);
        return nullptr;
    }
    *gcOut = gc;
    return player;
}

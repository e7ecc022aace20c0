#pragma once

// The process context of the Linux build, as far as the platform primitives
// and the sound decoders rely on it: the per-thread nesting count of the
// LocalConnection lock, the process critical section and the head of the
// resampling-filter cache. The count lives in a thread-local-storage key of
// the process, so every LocalConnection transport of a process shares one
// count per thread and the lock is recursive within a thread.

#include "platform/PlatformCriticalSection.h"

#include <cstdint>
#include <pthread.h>

struct ResampleFilter;
namespace VXgc {
class GC;
}

class PlatformGlobals {
public:
    // The process's context, made on first use and kept for the life of the
    // process (the thread-local key must outlive every thread that used it).
    static PlatformGlobals* Get();

    // The process has the one from Get(); tests make their own to see what a
    // context owns freed when it goes.
    PlatformGlobals();
    ~PlatformGlobals();
    PlatformGlobals(const PlatformGlobals&) = delete;
    PlatformGlobals& operator=(const PlatformGlobals&) = delete;

    // Guards the resampling-filter cache: lookup, insertion and building all
    // happen inside it, so no thread sees a half-built table.
    PlatformCriticalSection m_processCriticalSection;

    // The resampling-filter cache, newest first; entries live as long as the
    // context. The sound library that makes them also installs the function
    // that frees the list, so this layer frees them without knowing them.
    ResampleFilter* m_pResampleFilters;
    void (*m_freeResampleFilters)(ResampleFilter* head);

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
    // The entry lock once and the heap when this context owns it (with the
    // configuration's defaults; no file is read). Answers false when the heap
    // could not be made. A second call does nothing.
    bool Initialize();
    // The process critical section (m_processCriticalSection).
    PlatformCriticalSection* ProcessLock() { return &m_processCriticalSection; }
    // Makes a collector for a new player and the player on it with
    // make(this, gc). When make answers null the collector is destroyed
    // again. The caller owns both; the collector outlives the player.
    template <class Player, class Make> Player* CreatePlayer(Make make, VXgc::GC** gcOut);
    // Destroys the heap when this context owns it; answers the bytes the heap
    // still held.
    size_t Shutdown();
    // Work the process does for a player on every frame tick (shared
    // objects of other players, local connections): none yet.
    void StepPlayerObjects(void* player) { (void)player; }

private:
    VXgc::GC* NewPlayerGC();
    static void DeletePlayerGC(VXgc::GC* gc);

    pthread_key_t m_lcLockCountKey;
    bool m_lcLockCountKeyValid;
    bool m_ownsHeap = false;
    bool m_standalone = false;
    bool m_initialized = false;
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

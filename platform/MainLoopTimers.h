#pragma once

// The process-wide registry of the main loop's timeouts. Periodic work (the
// window's frame timer among it) runs as GLib timeouts; keeping them all in
// one list lets any thread cancel a timer safely and lets the last user of
// the registry remove every timer together.
//
// Lock order: the process-wide registry mutex first, the list's mutex second.

#include "platform/PlatformMutex.h"

#include <atomic>
#include <glib.h>

struct MainLoopTimer {
    guint sourceId;
    guint interval; // milliseconds
    GSourceFunc callback;
    gpointer data;
    // Set once the main loop has destroyed the source (its callback returned
    // false), so that it is not removed a second time.
    std::atomic<int> finished;

    // Private to the registry.
    GSource* source;          // our reference to the source
    std::atomic<int> refs;    // the registry's and the main loop's
    MainLoopTimer* prev;
    MainLoopTimer* next;
};

class MainLoopTimers {
public:
    // Counts a user; the first makes the registry.
    static void Acquire();
    // Drops a user; the last removes every timer and frees the registry.
    static void Release();

    // A timeout on the default main context calling callback(data) every
    // interval ms until it returns false or is removed. Null when no
    // registry exists, or interval or callback is 0.
    static MainLoopTimer* Add(guint interval, GSourceFunc callback, gpointer data);

    // Cancels the timer (unless it has finished) and frees its record. A
    // record that is not in the registry (already removed, or null) is left
    // alone, so a second Remove of the same pointer does no harm.
    static void Remove(MainLoopTimer* timer);

    // For tests: the registry's current user count and number of records.
    static int UserCount();
    static int TimerCount();
};

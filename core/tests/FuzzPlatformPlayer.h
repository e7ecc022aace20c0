#pragma once

// The player of the fuzz targets and tools (which have no GoogleTest): the
// quiet platform player, on a collector made once per process.

#include "core/CorePlayer.h"
#include "core/tests/QuietPlatformPlayer.h"

#include "platform/PlatformGlobals.h"
#include "vxgc/GC.h"
#include "vxgc/GCHeap.h"

#include <cstdlib>

using FuzzPlatformPlayer = QuietPlatformPlayer;

// The heap, a collector and a player for the whole fuzzing process; the
// body runs inside the collector's scope.
template <typename Body>
void RunWithFuzzPlayer(Body body)
{
    static VXgc::GC* gc = [] {
        VXgc::GCHeap::initEntryLock();
        VXgc::GCHeap::init(VXgc::GCHeapConfig());
        return new VXgc::GC(VXgc::GCHeap::GetGCHeap(), VXgc::GC::kIncremental, nullptr);
    }();
    static CorePlayer* player = nullptr;
    VXgc::GCEnterScope scope(gc);
    if (!player) {
        player = CorePlayer::Create<FuzzPlatformPlayer>(PlatformGlobals::Get(), gc);
        // The player's own blocks live in collector memory, which the leak
        // checker does not scan: the player goes before the process ends.
        atexit([] {
            VXgc::GCEnterScope exitScope(gc);
            delete player;
        });
    }
    if (player)
        body(player);
}

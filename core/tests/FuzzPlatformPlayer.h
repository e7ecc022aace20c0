#pragma once

// The player of the fuzz targets and tools (which have no GoogleTest): the
// quiet platform player, on a collector made once per process.

#include "core/CorePlayer.h"
#include "core/tests/QuietPlatformPlayer.h"

#include "platform/PlatformGlobals.h"
#include "vxgc/GC.h"
#include "vxgc/GCHeap.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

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
        // checker does not scan: the player goes before the process ends,
        // then the collector, which finalizes what is left (the display
        // list's render target among it).
        atexit([] {
            {
                VXgc::GCEnterScope exitScope(gc);
                delete player;
            }
            delete gc;
        });
    }
    if (player)
        body(player);
}

// A movie of the fuzz input behind a fixed, valid header: FWS, version 10,
// a 20 x 20 pixel stage, 12 frames per second, 1 frame.
inline std::vector<uint8_t> MovieBehindFixedHeader(const uint8_t* data, size_t size)
{
    static const uint8_t kHeader[] = {'F', 'W', 'S', 10, 0, 0, 0, 0, 0x50, 0x00, 0xC8, 0x00, 0x0C, 0x80, 0x00, 0x0C, 0x01, 0x00};
    std::vector<uint8_t> file(kHeader, kHeader + sizeof kHeader);
    file.insert(file.end(), data, data + size);
    const uint32_t length = static_cast<uint32_t>(file.size());
    memcpy(&file[4], &length, 4);
    return file;
}

// Plays arbitrary movie bodies behind a fixed, valid header through the
// display list: placement with its caps, sprite timelines, frame steps,
// loops and a go-to back, then a reset. The input is the movie body after
// the header.

#include "core/tests/FuzzPlatformPlayer.h"

#include "core/ScriptPlayer.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1 << 20))
        return 0;
    const std::vector<uint8_t> file = MovieBehindFixedHeader(data, size);
    RunWithFuzzPlayer([&](CorePlayer* player) {
        player->m_maxPlacedObjects = 20000;
        player->ClearAll(true);
        ScriptPlayer* movie = player->m_rootPlayer;
        if (!movie)
            return;
        movie->StreamData(file.data(), static_cast<int32_t>(file.size()));
        if (movie->m_headerParsed && movie->CheckLoaded())
            player->RootMovieReady();
        for (int f = 0; f < 30; f++) {
            player->m_frameClockSync = 1;
            player->AdvanceFrames();
        }
        if (player->m_rootPlayer)
            player->m_rootPlayer->GotoFrame(0);
        player->SetScriptAbort(false);
        player->m_quitIssued = false;
        player->ClearAll(true);
    });
    return 0;
}

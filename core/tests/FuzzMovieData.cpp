// Feeds arbitrary bytes to a movie's data arrival (header, zlib and LZMA
// decompression, frame counting, the frame-0 scan) in chunks whose sizes the
// input's first byte chooses, then walks the tags that arrived.

#include "core/tests/FuzzPlatformPlayer.h"

#include "core/ScriptPlayer.h"

#include <algorithm>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t chunk = size_t(data[0]) * 37 + 1;
    data++;
    size--;
    RunWithFuzzPlayer([&](CorePlayer* player) {
        ScriptPlayer* movie = ScriptPlayer::Create(player);
        if (!movie)
            return;
        movie->SetMaxMovieSize(16 << 20);
        for (size_t at = 0; at < size; at += chunk)
            movie->StreamData(data + at, static_cast<int32_t>(std::min(chunk, size - at)));
        for (int i = 0; i < 100000 && movie->ProcessTag() == kTagHandled; i++) {
        }
        movie->FindFrameLabel("a", 0, false);
        player->SetScriptAbort(false);
        delete movie;
    });
    return 0;
}

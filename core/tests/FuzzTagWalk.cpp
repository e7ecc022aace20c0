// Walks arbitrary tag streams behind a fixed, valid header: every
// definition handler, the placement tags and the label walks, with the
// dictionary they fill. The input is the movie body after the header.

#include "core/tests/FuzzPlatformPlayer.h"

#include "core/ScriptPlayer.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {
class NullSink : public PlacementSink {
public:
    void PlaceObject(ScriptThread*, const PlacementRecord& r) override
    {
        if (r.nameText)
            (void)strlen(r.nameText);
    }
    void RemoveObject(ScriptThread*, int32_t) override {}
    void ControlTag(ScriptThread*, int) override {}
};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1 << 20))
        return 0;
    const std::vector<uint8_t> file = MovieBehindFixedHeader(data, size);
    RunWithFuzzPlayer([&](CorePlayer* player) {
        ScriptPlayer* movie = ScriptPlayer::Create(player);
        if (!movie)
            return;
        NullSink sink;
        movie->m_sink = &sink;
        movie->PushData(file.data(), static_cast<int32_t>(file.size()), nullptr);
        for (int i = 0; i < 100000 && movie->ProcessTag() == kTagHandled; i++) {
        }
        movie->GetFrameLabel(1);
        movie->FindFrameLabel("x", 0, true);
        player->SetScriptAbort(false);
        delete movie;
    });
    return 0;
}

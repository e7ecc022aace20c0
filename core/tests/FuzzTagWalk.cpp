// Walks arbitrary tag streams behind a fixed, valid header: every
// definition handler, the placement tags and the label walks, with the
// dictionary they fill, and what reads definitions later: the decoding of
// every bitmap, the glyph accessors of every font, the records of every
// static text and the stream-sound look-ahead. The input is the movie body
// after the header.

#include "core/tests/FuzzPlatformPlayer.h"

#include "core/BitmapDefinitions.h"
#include "core/FontDefinitions.h"
#include "core/ScriptPlayer.h"
#include "core/TextDefinitions.h"

#include <algorithm>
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
        if (SoundStreamState* stream = movie->GetSoundStreamState()) {
            // The stream look-ahead over the whole tag stream (a complete
            // movie without an End tag answers 1 at its end every call).
            stream->lookAheadPos = movie->m_firstTagPos;
            for (int i = 0; i < 1000 && movie->StreamLookAhead(nullptr) == 1; i++) {
            }
        }
        movie->ForEachCharacter([](CharacterDef* c) {
            if (CharacterBits* bits = CharacterBitsOf(c))
                bits->DecodeNow(false);
            for (int32_t i = 0, n = std::min(FontGlyphCount(c), 64); i < n; i++) {
                int32_t offset, length;
                uint16_t code;
                int16_t advance;
                FontGlyphShape(c, i, &offset, &length);
                FontGlyphCode(c, i, &code);
                FontGlyphAdvance(c, i, &advance);
                FontKerning(c, static_cast<uint16_t>(i), 0);
                FontZoneOf(c, static_cast<uint16_t>(i));
            }
            StaticTextReader reader;
            if (!reader.Open(c))
                return;
            TextRecord record;
            TextGlyph glyph;
            while (reader.NextRecord(&record) == StaticTextReader::kRead) {
                while (reader.NextGlyph(&glyph) == StaticTextReader::kRead) {
                }
            }
        });
        player->SetScriptAbort(false);
        delete movie;
    });
    return 0;
}

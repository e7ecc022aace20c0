// Plays a movie through the display list for a few frames into a small
// buffer: shapes, morphs and text of any content, clip layers, masks
// linked between neighbours, and stage matrices from tiny to enormous.
// A whole movie is taken as it is; otherwise two leading bytes choose the
// anti-alias factor and the stage scale (a power of two from 2^-8 to 2^15)
// and which neighbours mask each other and how objects blend.

#include "core/tests/FuzzPlatformPlayer.h"

#include "core/DisplayList.h"
#include "core/DisplayObject.h"
#include "core/Matrix.h"
#include "core/PlacementRecord.h"
#include "core/ScriptPlayer.h"
#include "core/SwfTags.h"
#include "render/PixelBuffer.h"
#include "render/RenderTarget.h"

#include <cmath>
#include <cstdint>

namespace {

constexpr int kMaxFrames = 8;
constexpr int kBufferSide = 32;

class FuzzSink : public PlacementSink {
public:
    FuzzSink(CorePlayer* p, DisplayList* l, uint8_t masks) : player(p), list(l), maskBits(masks) {}
    void PlaceObject(ScriptThread*, const PlacementRecord& r) override
    {
        if (r.flags & kPlaceMove)
            ::MoveObject(player, list->m_root, r);
        else
            ::PlaceObject(player, list->m_root, r);
    }
    void RemoveObject(ScriptThread*, int32_t depth) override
    {
        RemoveObjectAtDepth(player, list->m_root, depth, nullptr);
    }
    void ControlTag(ScriptThread*, int code) override
    {
        if (code != stagShowFrame || frames >= kMaxFrames)
            return;
        LinkMasks();
        SRECT rects[4];
        list->GetDirtyRects(rects);
        list->RenderDirty();
        list->ClearViewDirtyRects();
        list->HitTestCached({frames % kBufferSide, (frames * 7) % kBufferSide}, 0);
        frames++;
    }

    // Each set bit k makes child k the mask of child k + 1; with the top
    // bit set, children blend by modes the bits choose.
    void LinkMasks()
    {
        SObject* previous = nullptr;
        int k = 0;
        for (SObject* c = list->m_root->m_firstChild; c; c = c->m_nextSibling, k++) {
            if (maskBits & 0x80)
                c->SetBlendMode(uint8_t(((maskBits >> 3) + k) % 15 + 1));
            if (previous && k < 8 && (maskBits >> (k - 1) & 1) && !previous->Aux()->maskPartner &&
                !c->Aux()->maskPartner) {
                previous->SetMaskPartner(c);
                previous->m_flags |= kObjIsMask;
                c->SetMaskPartner(previous);
            }
            previous = c;
        }
    }

    CorePlayer* player;
    DisplayList* list;
    uint8_t maskBits;
    int frames = 0;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The player's own blocks are made before the first input is checked
    // for leaks.
    RunWithFuzzPlayer([](CorePlayer*) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint8_t control = 0x22, masks = 0;
    const bool wholeMovie = size >= 3 && (data[0] == 'F' || data[0] == 'C') && data[1] == 'W' && data[2] == 'S';
    if (!wholeMovie) {
        if (size < 2)
            return 0;
        control = data[0];
        masks = data[1];
        data += 2;
        size -= 2;
    }
    RunWithFuzzPlayer([&](CorePlayer* player) {
        ScriptPlayer* movie = ScriptPlayer::Create(player);
        DisplayList* list = DisplayList::Create(player);
        if (!movie || !list) {
            delete movie;
            return;
        }
        movie->SetMaxMovieSize(4 << 20);
        const int factor = 1 << (control & 3) % 3;
        list->m_screenTarget->raster.aaFactor = factor;
        MATRIX m;
        MatrixIdentity(m, true);
        const float scale = std::ldexp(float(factor) / 20.0f, int(control >> 3) - 8);
        MatrixSetScaleF(scale, scale, m);
        list->m_matrix = m;
        MemoryPixelBuffer buffer(kBufferSide, kBufferSide, (control & 4) ? pixRGB565 : pixBGRA8888);
        list->SetPixelBuffer(&buffer);
        FuzzSink sink(player, list, masks);
        movie->m_sink = &sink;
        movie->StreamData(data, static_cast<int32_t>(size));
        for (int i = 0; i < 100000 && sink.frames < kMaxFrames && movie->ProcessTag() == kTagHandled; i++) {
        }
        movie->m_sink = nullptr;
        list->SetPixelBuffer(nullptr);
        player->SetScriptAbort(false);
        delete movie;
        // The collector's memory is not scanned for leaks: the list and its
        // objects are finalized now, giving back what they hold.
        list->FreeRenderCaches();
        player->m_gc->collect(false, true);
    });
    return 0;
}

// The scene movies drawn through the display list, frame after frame, into
// a memory buffer: every frame against cairo's picture of the same scene
// description (the rasterizer's accuracy measure), and the buffer kept up
// to date through dirty rectangles equal, pixel for pixel, to one drawn
// whole, with nothing changed outside the rectangles reported.

#include "core/tests/SceneMovies.h"
#include "core/tests/TestPlatformPlayer.h"

#include "core/CorePlayer.h"
#include "core/DisplayList.h"
#include "core/DisplayObject.h"
#include "core/Matrix.h"
#include "core/PlacementRecord.h"
#include "core/ScriptPlayer.h"
#include "core/SwfTags.h"
#include "render/PixelBuffer.h"
#include "render/RenderTarget.h"
#include "render/tests/RasterTestSupport.h"

#include "SceneFrames.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

using namespace coreTest;

namespace {

// cairo's picture (a file of the frame folder) as opaque 0xAARRGGBB.
std::vector<uint32_t> ReadReference(const char* name)
{
    const std::vector<uint8_t> raw = ReadWholeFile(std::string(SCENE_FRAME_DIR) + "/" + name);
    std::vector<uint32_t> pixels(raw.size() / 4);
    for (size_t i = 0; i < pixels.size(); i++)
        pixels[i] = 0xFF000000u | (raw[4 * i] | raw[4 * i + 1] << 8 | raw[4 * i + 2] << 16);
    return pixels;
}

std::vector<uint32_t> Reference(const SceneFrames& scene, int frame)
{
    char name[256];
    snprintf(name, sizeof name, "%s-%02d.raw", scene.name, frame);
    return ReadReference(name);
}

// Forwards the main timeline to the list and calls back at every frame.
class FrameSink : public PlacementSink {
public:
    FrameSink(CorePlayer* player, SObject* root, std::function<void(int)> frame)
        : player(player), root(root), onFrame(std::move(frame))
    {
    }
    void PlaceObject(ScriptThread*, const PlacementRecord& r) override
    {
        if (r.flags & kPlaceMove) {
            ::MoveObject(player, root, r);
        } else if (SObject* obj = ::PlaceObject(player, root, r); obj && spriteContent) {
            spriteContent(obj, r);
        }
    }
    void RemoveObject(ScriptThread*, int32_t depth) override { RemoveObjectAtDepth(player, root, depth, nullptr); }
    void ControlTag(ScriptThread*, int code) override
    {
        if (code == stagShowFrame)
            onFrame(frames++);
    }

    // Fills a placed sprite (sprite timelines are not played here).
    std::function<void(SObject*, const PlacementRecord&)> spriteContent;
    CorePlayer* player;
    SObject* root;
    std::function<void(int)> onFrame;
    int frames = 0;
};

// Twips to subpixels at the factor, in float form.
MATRIX StageMatrix(int factor)
{
    MATRIX m;
    MatrixIdentity(m, true);
    MatrixSetScaleF(factor / 20.0f, factor / 20.0f, m);
    return m;
}

bool InsideAny(int x, int y, const SRECT* rects, int count)
{
    for (int i = 0; i < count; i++)
        if (x >= rects[i].xmin && x < rects[i].xmax && y >= rects[i].ymin && y < rects[i].ymax)
            return true;
    return false;
}

// With VIREO_RENDER_DUMP set to a folder: each frame as a PPM image a
// person can look at, ours above cairo's.
void DumpPair(const char* dir, const char* movie, int frame, const MemoryPixelBuffer& ours, const uint32_t* cairo)
{
    const std::string path = std::string(dir) + "/" + movie + "-" + std::to_string(frame) + ".ppm";
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return;
    fprintf(f, "P6 %d %d 255\n", ours.width, ours.height * 2);
    for (int y = 0; y < ours.height * 2; y++) {
        for (int x = 0; x < ours.width; x++) {
            const uint32_t p = y < ours.height ? ours.Pixel32(x, y) : cairo[size_t(y - ours.height) * ours.width + x];
            const uint8_t rgb[3] = {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)};
            fwrite(rgb, 1, 3, f);
        }
    }
    fclose(f);
}

// The topmost depth under each grid point against cairo's in_fill on the
// same paths, clip layers gating; points within a quarter pixel of an
// edge are not compared.
void CheckHits(DisplayList* list, const SceneFrames& scene, const char* expected)
{
    int points = 0, wrong = 0;
    for (int y = 0; y < scene.height; y += HIT_STEP) {
        for (int x = 0; x < scene.width; x += HIT_STEP) {
            const SObject* hit = list->HitTestCached({x, y}, 0);
            const int depth = hit ? hit->m_depth : 0;
            wrong += expected[points] != '?' && depth != expected[points] - '0';
            points++;
        }
    }
    EXPECT_EQ(wrong, 0) << " of " << points;
}

// The scaling-grid scene's panel: a one-frame sprite holding its body
// (character 1) at depth 1, with the grid its definition carries. This
// stands in for the sprite's timeline and for placement's grid.
void PanelContent(SObject* sprite, const PlacementRecord& r)
{
    if (sprite->m_kind != kCharSprite)
        return;
    SRECT grid;
    if (r.character->ReadScalingGrid(grid))
        sprite->SetScale9Grid(grid);
    PlacementRecord body;
    body.flags = kPlaceCharacter | kPlaceMatrix;
    body.character = r.character->m_owner->FindCharacter(1);
    body.thread = r.thread;
    body.depth = 1;
    MatrixIdentity(body.matrix, false);
    ::PlaceObject(sprite->m_player, sprite, body);
}

// One way of drawing the scenes: the anti-alias factor and the buffer's
// pixel format; cairo's frames are compared in the 32-bit format.
struct Pass {
    int factor;
    int32_t format;
    double mean, over32;
};
const Pass kPasses[] = {
    {4, pixBGRA8888, 5.0, 0.05},
    {2, pixBGRA8888, 4.0, 0.05},
    {1, pixBGRA8888, 9.0, 0.1},
    {4, pixRGB565, 0, 0},
};

// Pixels of two buffers of one format, compared by their bytes.
bool SamePixel(const MemoryPixelBuffer& a, const MemoryPixelBuffer& b, int x, int y, int bytes)
{
    return memcmp(a.Row(y) + x * bytes, b.Row(y) + x * bytes, size_t(bytes)) == 0;
}

// One frame through the dirty rectangles into the list's own buffer, then
// drawn whole into `whole`; the rectangles reported before the repaint go
// to rects (their count is returned).
int RenderBothWays(DisplayList* list, MemoryPixelBuffer& incremental, MemoryPixelBuffer& whole, SRECT rects[4])
{
    const int count = list->GetDirtyRects(rects);
    list->RenderDirty();
    list->ClearViewDirtyRects();
    RenderTarget* target = list->m_screenTarget;
    target->pixelBuffer = &whole;
    list->InvalidateAll();
    list->RenderDirty();
    list->ClearViewDirtyRects();
    target->pixelBuffer = &incremental;
    return count;
}

class RenderScenes : public PlayerTest {
protected:
    void PlayScene(const SceneFrames& scene, const char* movieName, const Pass& pass);
};

void RenderScenes::PlayScene(const SceneFrames& scene, const char* movieName, const Pass& pass)
{
    SCOPED_TRACE(movieName);
    const std::vector<uint8_t> file =
        ReadWholeFile(std::string(VIREO_SCENE_DIR) + "/" + scene.name + "/" + movieName);
    ASSERT_FALSE(file.empty());
    player->SetScriptAbort(false);
    // The movie's version is the one that runs: matrices and glyph
    // scales take its number form.
    player->m_rootSwfVersion = file[3];
    inGC([&] {
        ScriptPlayer* movie = ScriptPlayer::Create(player);
        ASSERT_NE(movie, nullptr);
        DisplayList* list = DisplayList::Create(player);
        ASSERT_NE(list, nullptr);
        list->m_screenTarget->raster.aaFactor = pass.factor;
        list->m_matrix = StageMatrix(pass.factor);
        MemoryPixelBuffer incremental(scene.width, scene.height, pass.format);
        MemoryPixelBuffer whole(scene.width, scene.height, pass.format);
        MemoryPixelBuffer before(scene.width, scene.height, pass.format);
        const int bytes = Is32BitFormat(pass.format) ? 4 : 2;
        list->SetPixelBuffer(&incremental);
        list->SetBackgroundColor(0xFF000000u | scene.background, 1);
        int checked = 0;
        FrameSink sink(player, list->m_root, [&](int frame) {
            SCOPED_TRACE(frame);
            for (int y = 0; y < scene.height; y++)
                memcpy(before.Row(y), incremental.Row(y), size_t(scene.width) * bytes);
            SRECT rects[4];
            const int count = RenderBothWays(list, incremental, whole, rects);
            int differ = 0, outside = 0;
            for (int y = 0; y < scene.height; y++) {
                for (int x = 0; x < scene.width; x++) {
                    differ += !SamePixel(incremental, whole, x, y, bytes);
                    outside += !InsideAny(x, y, rects, count) && !SamePixel(incremental, before, x, y, bytes);
                }
            }
            EXPECT_EQ(differ, 0);
            EXPECT_EQ(outside, 0);
            // Shapes scaled far beyond the buffer are cut to it
            // before their curves are halved into edges.
            EXPECT_LT(list->m_screenTarget->edges.liveCount, 20000u);
            if (pass.format != pixBGRA8888) {
                checked++;
                return;
            }
            const std::vector<uint32_t> reference = Reference(scene, frame);
            ASSERT_EQ(reference.size(), size_t(scene.width) * scene.height);
            if (const char* dir = getenv("VIREO_RENDER_DUMP"))
                DumpPair(dir, movieName, frame, whole, reference.data());
            const Accuracy m = Measure(reference.data(), whole, scene.width, scene.height);
            EXPECT_LT(m.mean, pass.mean);
            EXPECT_LT(m.over32, pass.over32);
            EXPECT_EQ(m.interiorOff, 0);
            // A pixel-wide subpixel moves edges by up to half a pixel.
            if (pass.factor == 4 && frame < 8 && scene.hits[frame])
                CheckHits(list, scene, scene.hits[frame]);
            checked++;
        });
        if (std::string(scene.name) == "scaling-grid")
            sink.spriteContent = PanelContent;
        movie->m_sink = &sink;
        movie->StreamData(file.data(), static_cast<int32_t>(file.size()));
        for (int guard = 0; guard < 100000 && movie->ProcessTag() == kTagHandled; guard++) {
        }
        movie->m_sink = nullptr;
        EXPECT_EQ(checked, scene.frames);
        delete movie;
    });
}

TEST_F(RenderScenes, BlendLayersMatchCairosOperators)
{
    ASSERT_TRUE(makePlayer());
    const SceneFrames* scene = nullptr;
    for (const SceneFrames& s : kSceneFrames)
        scene = std::string(s.name) == BLEND_SCENE ? &s : scene;
    ASSERT_NE(scene, nullptr);
    const std::vector<uint8_t> file =
        ReadWholeFile(std::string(VIREO_SCENE_DIR) + "/" + scene->name + "/" + scene->movies[1]);
    ASSERT_FALSE(file.empty());
    player->m_rootSwfVersion = file[3];
    inGC([&] {
        ScriptPlayer* movie = ScriptPlayer::Create(player);
        DisplayList* list = DisplayList::Create(player);
        ASSERT_TRUE(movie && list);
        list->m_matrix = StageMatrix(4);
        MemoryPixelBuffer incremental(scene->width, scene->height, pixBGRA8888);
        MemoryPixelBuffer whole(scene->width, scene->height, pixBGRA8888);
        list->SetPixelBuffer(&incremental);
        list->SetBackgroundColor(0xFF000000u | scene->background, 1);
        int modes = 0;
        FrameSink sink(player, list->m_root, [&](int frame) {
            if (frame != 0)
                return;
            SObject* blended = list->m_root->m_firstChild;
            while (blended && blended->m_depth != BLEND_DEPTH)
                blended = blended->m_nextSibling;
            ASSERT_NE(blended, nullptr);
            for (const int mode : kBlendModes) {
                SCOPED_TRACE(mode);
                blended->SetBlendMode(uint8_t(mode));
                blended->Modify(kObjChanged, nullptr);
                list->m_updatePending = 1;
                SRECT rects[4];
                RenderBothWays(list, incremental, whole, rects);
                int differ = 0;
                for (int y = 0; y < scene->height; y++)
                    for (int x = 0; x < scene->width; x++)
                        differ += incremental.Pixel32(x, y) != whole.Pixel32(x, y);
                EXPECT_EQ(differ, 0);
                const std::vector<uint32_t> reference =
                    ReadReference(("blend-" + std::to_string(mode) + ".raw").c_str());
                ASSERT_EQ(reference.size(), size_t(scene->width) * scene->height);
                if (const char* dir = getenv("VIREO_RENDER_DUMP"))
                    DumpPair(dir, "blend", mode, whole, reference.data());
                const Accuracy m = Measure(reference.data(), whole, scene->width, scene->height);
                EXPECT_LT(m.mean, 5.0);
                EXPECT_LT(m.over32, 0.05);
                EXPECT_EQ(m.interiorOff, 0);
                modes++;
            }
        });
        movie->m_sink = &sink;
        movie->StreamData(file.data(), static_cast<int32_t>(file.size()));
        for (int guard = 0; guard < 100000 && movie->ProcessTag() == kTagHandled; guard++) {
        }
        movie->m_sink = nullptr;
        EXPECT_EQ(modes, int(std::size(kBlendModes)));
        delete movie;
    });
}

TEST_F(RenderScenes, FramesMatchCairoAndDirtyRectanglesRepaintExactly)
{
    ASSERT_TRUE(makePlayer());
    for (const Pass& pass : kPasses) {
        SCOPED_TRACE(pass.factor * 10 + pass.format);
        for (const SceneFrames& scene : kSceneFrames) {
            for (const char* movieName : scene.movies) {
                if (*movieName)
                    PlayScene(scene, movieName, pass);
            }
        }
    }
}

} // namespace

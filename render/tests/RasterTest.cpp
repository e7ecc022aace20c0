// The rasterizer against cairo on random scenes (lines and quadratics,
// opaque and half-transparent, even-odd and non-zero), against exact
// answers on pixel-aligned shapes in every format and factor, banded
// against single-threaded passes, and on hostile geometry.
//
// Sampling alignment: the rasterizer samples the centres of an f x f grid
// in each pixel, which estimates the covered area as cairo's image backend
// does; no offset is applied to either side.

#include "render/PixelBuffer.h"
#include "render/RColor.h"
#include "render/RRaster.h"

#include "core/EdgeBuilder.h"
#include "core/RenderJobQueue.h"

#include <gtest/gtest.h>

#include "RasterTestSupport.h"
#include "RasterVectors.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <memory>
#include <vector>

namespace {

uint32_t Div255(uint32_t x) { return (x + (x >> 8) + 1) >> 8; }

// A solid node of a non-premultiplied 0xAARRGGBB colour.
void SetSolid(RColor& c, uint32_t argb)
{
    const uint32_t a = argb >> 24;
    const uint32_t r = Div255(((argb >> 16) & 0xFF) * a), g = Div255(((argb >> 8) & 0xFF) * a),
                   b = Div255((argb & 0xFF) * a);
    c.SetType(kColorSolid);
    c.lanesLo = b | (g << 16);
    c.lanesHi = r | (a << 16);
    c.transparent = a < 255;
}

// Shapes as the display list would hand them over: one colour and its
// edges per shape, added bottom to top.
class Scene {
public:
    explicit Scene(RRaster* raster) : m_raster(raster) {}
    ~Scene()
    {
        for (auto& s : m_shapes)
            m_edges.FreeList(s.edges);
    }

    struct Shape {
        std::unique_ptr<RColor> colour;
        REdge* edges = nullptr;
        EdgeBuilder builder;
    };

    Shape& Add(uint32_t argb, uint8_t rule, RColor* clipColour = nullptr, bool clip = false)
    {
        m_shapes.emplace_back();
        Shape& s = m_shapes.back();
        s.colour = std::make_unique<RColor>(m_raster);
        if (clip)
            s.colour->SetType(kColorClip);
        else
            SetSolid(*s.colour, argb);
        s.colour->order = uint32_t(m_shapes.size());
        s.builder.Init(14, &m_edges, &s.edges);
        s.builder.rule = rule;
        s.builder.fill0 = s.colour.get();
        m_clips.push_back(clipColour);
        return s;
    }
    static void Line(Shape& s, int x0, int y0, int x1, int y1)
    {
        SCurve c;
        c.SetLine({x0, y0}, {x1, y1});
        s.builder.AddCurve(c);
    }
    static void Rect(Shape& s, int x0, int y0, int x1, int y1)
    {
        Line(s, x0, y0, x1, y0);
        Line(s, x1, y0, x1, y1);
        Line(s, x1, y1, x0, y1);
        Line(s, x0, y1, x0, y0);
    }
    void AddAll()
    {
        m_raster->AllocEdgeBuckets();
        for (size_t i = 0; i < m_shapes.size(); i++)
            m_raster->AddEdges(m_shapes[i].edges, m_shapes[i].colour.get(), m_clips[i]);
    }

    std::deque<Shape> m_shapes; // stable addresses: builders point into them
    std::vector<RColor*> m_clips;

private:
    RRaster* m_raster;
    EdgeAllocator m_edges;
};

// Builds cairo's scene n into a raster bound to the buffer.
void BuildVectorScene(int n, Scene& scene)
{
    using namespace raster_vectors;
    for (const Shape& shape : kShapes) {
        if (shape.scene != n)
            continue;
        auto& s = scene.Add(shape.argb, uint8_t(shape.rule));
        const int index = int(scene.m_shapes.size()) - 1;
        for (const Segment& seg : kSegments) {
            if (seg.scene != n || seg.shape != index)
                continue;
            SCurve c;
            if (seg.isCurve)
                c.Set({seg.x0, seg.y0}, {seg.cx, seg.cy}, {seg.x1, seg.y1});
            else
                c.SetLine({seg.x0, seg.y0}, {seg.x1, seg.y1});
            s.builder.AddCurve(c);
        }
    }
    scene.AddAll();
}

TEST(Raster, RandomScenesMatchCairo)
{
    using namespace raster_vectors;
    for (int n = 0; n < kScenes; n++) {
        RRaster raster;
        MemoryPixelBuffer buffer(kWidth, kHeight, pixBGRA8888);
        raster.SetTarget(&buffer, nullptr, 4);
        Scene scene(&raster);
        BuildVectorScene(n, scene);
        PaintInto(raster, buffer);
        const Accuracy m = Measure(kPixels[n], buffer, kWidth, kHeight);
        std::printf("scene %d: max %d, mean %.2f, >16 %.2f%%, >32 %.2f%%, coverage %.3f%%\n", n, m.maxDiff, m.mean,
                    100 * m.over16, 100 * m.over32, m.coverageDiffPercent);
        // A 4 x 4 grid estimates a pixel's area in steps of 1/16 (16 levels
        // of a channel) where cairo computes it almost exactly: edge pixels
        // differ by a step or two, interiors not at all.
        EXPECT_EQ(m.interiorOff, 0) << "scene " << n;
        EXPECT_LT(m.coverageDiffPercent, 1.0) << "scene " << n;
        EXPECT_LT(m.over16, 0.06) << "scene " << n;
        EXPECT_LT(m.over32, 0.01) << "scene " << n;
        EXPECT_LE(m.maxDiff, 64) << "scene " << n;
        EXPECT_LT(m.mean, 5.0) << "scene " << n;
    }
}

// Exact answers: a pixel-aligned rectangle leaves every pixel either the
// colour or untouched, in every format, row order and factor.
TEST(Raster, AlignedRectanglesAreExactInEveryFormat)
{
    for (int format = 0; format < 4; format++) {
        for (bool bottomUp : {false, true}) {
            for (int f : {1, 2, 4}) {
                SCOPED_TRACE(testing::Message() << "format " << format << " bottomUp " << bottomUp << " factor " << f);
                RRaster raster;
                MemoryPixelBuffer buffer(16, 12, format, bottomUp);
                raster.SetTarget(&buffer, nullptr, f);
                Scene scene(&raster);
                auto& s = scene.Add(0xFFFFFFFF, kEdgeRuleNonZero);
                Scene::Rect(s, 3 * f, 2 * f, 9 * f, 7 * f);
                scene.AddAll();
                PaintInto(raster, buffer);
                const uint32_t white = format == pixRGB565 ? 0xFFFF : 0xFFFFFFFF;
                for (int y = 0; y < 12; y++)
                    for (int x = 0; x < 16; x++) {
                        const bool inside = x >= 3 && x < 9 && y >= 2 && y < 7;
                        ASSERT_EQ(buffer.Pixel32(x, y), inside ? white : 0u) << x << "," << y;
                    }
            }
        }
    }
}

TEST(Raster, HalfCoveredPixelsAndFillRules)
{
    RRaster raster;
    MemoryPixelBuffer buffer(8, 4, pixBGRA8888);
    raster.SetTarget(&buffer, nullptr, 4);
    Scene scene(&raster);
    // Two squares wound the same way: non-zero fills the overlap, even-odd
    // leaves it empty.
    auto& nonZero = scene.Add(0xFF0000FF, kEdgeRuleNonZero);
    Scene::Rect(nonZero, 0, 0, 8, 16);
    Scene::Rect(nonZero, 0, 0, 8, 16);
    auto& evenOdd = scene.Add(0xFF00FF00, kEdgeRuleEvenOdd);
    Scene::Rect(evenOdd, 8, 0, 16, 16);
    Scene::Rect(evenOdd, 8, 0, 16, 16);
    // Half a pixel wide: half coverage.
    auto& half = scene.Add(0xFFFF0000, kEdgeRuleEvenOdd);
    Scene::Rect(half, 16, 0, 18, 16);
    scene.AddAll();
    PaintInto(raster, buffer);
    EXPECT_EQ(buffer.Pixel32(1, 2), 0xFF0000FFu);
    EXPECT_EQ(buffer.Pixel32(2, 2), 0u);
    EXPECT_EQ(buffer.Pixel32(4, 2), 0x80800000u);
}

TEST(Raster, ClipColoursLimitTheirColours)
{
    RRaster raster;
    MemoryPixelBuffer buffer(8, 8, pixBGRA8888);
    raster.SetTarget(&buffer, nullptr, 1);
    Scene scene(&raster);
    auto& clip = scene.Add(0, kEdgeRuleNonZero, nullptr, true);
    Scene::Rect(clip, 0, 0, 4, 8);
    RColor* clipColour = clip.colour.get();
    auto& inner = scene.Add(0, kEdgeRuleNonZero, nullptr, true);
    Scene::Rect(inner, 0, 0, 8, 4);
    inner.colour->clipChain = nullptr;
    auto& fill = scene.Add(0xFFFFFFFF, kEdgeRuleNonZero);
    Scene::Rect(fill, 0, 0, 8, 8);
    scene.m_clips = {nullptr, clipColour, inner.colour.get()};
    scene.AddAll();
    PaintInto(raster, buffer);
    // Visible only where both clips of the chain cover.
    EXPECT_EQ(buffer.Pixel32(1, 1), 0xFFFFFFFFu);
    EXPECT_EQ(buffer.Pixel32(5, 1), 0u);
    EXPECT_EQ(buffer.Pixel32(1, 5), 0u);
    EXPECT_EQ(buffer.Pixel32(5, 5), 0u);
}

TEST(Raster, BandsPaintTheSamePixels)
{
    using namespace raster_vectors;
    std::atomic<int32_t> claimLock{0};
    RenderJobQueue queue(claimLock, 8);
    for (int n = 0; n < kScenes; n++) {
        MemoryPixelBuffer single(kWidth, kHeight, pixBGRA8888), forced(kWidth, kHeight, pixBGRA8888),
            threaded(kWidth, kHeight, pixBGRA8888);
        for (auto [buffer, bands, useQueue] : {std::tuple{&single, 0, false}, std::tuple{&forced, 5, false},
                                               std::tuple{&threaded, 3, true}}) {
            RRaster raster;
            raster.SetTarget(buffer, nullptr, 4);
            if (useQueue)
                raster.jobQueue = &queue;
            else
                raster.forcedBands = bands;
            Scene scene(&raster);
            BuildVectorScene(n, scene);
            PaintInto(raster, *buffer);
        }
        for (int y = 0; y < kHeight; y++)
            for (int x = 0; x < kWidth; x++) {
                ASSERT_EQ(forced.Pixel32(x, y), single.Pixel32(x, y)) << n << ": " << x << "," << y;
                ASSERT_EQ(threaded.Pixel32(x, y), single.Pixel32(x, y)) << n << ": " << x << "," << y;
            }
    }
}

TEST(Raster, BackgroundWithHoles)
{
    for (int f : {1, 4}) {
        RRaster raster;
        MemoryPixelBuffer buffer(8, 6, pixBGRA8888);
        raster.SetTarget(&buffer, nullptr, f);
        Scene scene(&raster);
        raster.AllocEdgeBuckets();
        const SRECT holes[2] = {{1, 3, 1, 2}, {5, 5, 0, 6}}; // the second is empty
        raster.SetBackground(0x336699, false, holes, 2);
        raster.SetBackground(0x336699, false, nullptr, 0); // once per pass
        auto& s = scene.Add(0xFFFFFFFF, kEdgeRuleNonZero);
        Scene::Rect(s, 6 * f, 0, 8 * f, 6 * f);
        raster.AddEdges(s.edges, s.colour.get(), nullptr);
        PaintInto(raster, buffer);
        EXPECT_EQ(buffer.Pixel32(0, 0), 0xFF336699u);
        EXPECT_EQ(buffer.Pixel32(1, 1), 0u);
        EXPECT_EQ(buffer.Pixel32(2, 1), 0u);
        EXPECT_EQ(buffer.Pixel32(3, 1), 0xFF336699u);
        EXPECT_EQ(buffer.Pixel32(5, 3), 0xFF336699u);
        EXPECT_EQ(buffer.Pixel32(7, 5), 0xFFFFFFFFu);
    }
}

TEST(Raster, HostileGeometryStaysInBounds)
{
    RRaster raster;
    MemoryPixelBuffer buffer(16, 16, pixBGRA8888);
    raster.SetTarget(&buffer, nullptr, 4);
    Scene scene(&raster);
    auto& s = scene.Add(0xFF336699, kEdgeRuleNonZero);
    SCurve c;
    c.Set({INT32_MIN, INT32_MIN}, {INT32_MAX, 5}, {INT32_MIN + 7, INT32_MAX});
    s.builder.AddCurve(c);
    c.Set({20, 20}, {20, 20}, {20, 20}); // degenerate
    s.builder.AddCurve(c);
    Scene::Line(s, INT32_MAX, -5, INT32_MAX - 3, 70);
    Scene::Line(s, 30, -1000000, 31, 1000000); // open outline
    scene.AddAll();
    PaintInto(raster, buffer);
    SUCCEED();
}

} // namespace

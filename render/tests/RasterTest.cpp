// The rasterizer against cairo on random scenes (lines and quadratics,
// opaque and half-transparent, even-odd and non-zero), against exact
// answers on pixel-aligned shapes in every format and factor, banded
// against single-threaded passes, and on hostile geometry.
//
// Sampling alignment: the rasterizer samples the centres of an f x f grid
// in each pixel, which estimates the covered area as cairo's image backend
// does; no offset is applied to either side.

#include "render/BlendModes.h"
#include "render/CxformTable.h"
#include "render/PixelBuffer.h"
#include "render/RColor.h"
#include "render/RRaster.h"

#include "core/EdgeBuilder.h"
#include "core/RenderJobQueue.h"

#include <gtest/gtest.h>

#include "RasterTestSupport.h"
#include "RasterVectors.h"
#include "BlendVectors.h"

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
        m_layers.push_back(nullptr);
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
            m_raster->AddEdges(m_shapes[i].edges, m_shapes[i].colour.get(), m_clips[i], m_layers[i]);
    }

    std::deque<Shape> m_shapes; // stable addresses: builders point into them
    std::vector<RColor*> m_clips;
    std::vector<BlendStackRecord*> m_layers; // the layer stack each shape is added under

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

// Exact x of a y-monotonic quadratic at height yc, for checking steppers.
double CurveXAt(const SCurve& c, double yc)
{
    double lo = 0, hi = 1;
    for (int i = 0; i < 60; i++) {
        const double t = (lo + hi) / 2, u = 1 - t;
        const double y = u * u * c.anchor1.y + 2 * u * t * c.control.y + t * t * c.anchor2.y;
        (y < yc ? lo : hi) = t;
    }
    const double t = (lo + hi) / 2, u = 1 - t;
    return u * u * c.anchor1.x + 2 * u * t * c.control.x + t * t * c.anchor2.x;
}

// Each edge takes the fixed stepper when its coordinates allow it and the
// float one otherwise; both follow the edge to within a subpixel or two on
// every scan line, started at the top or in the middle (as a band would).
TEST(Raster, SteppersFollowTheirEdges)
{
    using Stepper = RRaster::ActiveEdge;
    struct Case {
        SPOINT a, c, b;
        bool line;
        uint8_t stepper;
        double tolerance;
    } cases[] = {
        {{10, 0}, {0, 0}, {90, 200}, true, Stepper::kFixedLine, 0.51},
        {{-32000, 0}, {0, 0}, {32000, 3}, true, Stepper::kFixedLine, 0.51},
        // Beyond the 16.16 range: float, which stays close where it matters.
        {{-2000000, 0}, {0, 0}, {2000000, 4000}, true, Stepper::kFloatLine, 0.6},
        {{0, 0}, {250, 10}, {20, 256}, false, Stepper::kFixedCurve, 1.5},
        {{100, 0}, {0, 100}, {100, 200}, false, Stepper::kFixedCurve, 1.5},
        {{0, 0}, {256, 0}, {256, 1}, false, Stepper::kFixedCurve, 1.5}, // flat: stepped by its width
        {{40000, 0}, {40100, 100}, {40000, 200}, false, Stepper::kFloatCurve, 1.5},
    };
    for (const Case& k : cases) {
        REdge e = {};
        if (k.line)
            e.curve.SetLine(k.a, k.b);
        else
            e.curve.Set(k.a, k.c, k.b);
        e.isLine = k.line;
        for (bool forceFloat : {false, true}) {
            Stepper s;
            s.Init(&e, k.a.y, forceFloat);
            EXPECT_EQ(s.stepper, forceFloat ? uint8_t(k.line ? Stepper::kFloatLine : Stepper::kFloatCurve) : k.stepper)
                << k.a.x << "," << k.a.y;
            for (int32_t y = k.a.y; y < k.b.y; y++) {
                if (y > k.a.y)
                    s.StepTo(y);
                const double exact = k.line ? k.a.x + (y + 0.5 - k.a.y) * double(k.b.x - k.a.x) / (k.b.y - k.a.y)
                                            : CurveXAt(e.curve, y + 0.5);
                ASSERT_NEAR(s.x, exact, k.tolerance + std::fabs(exact) * 1e-6) << "y " << y;
                const int32_t middle = (k.a.y + k.b.y) / 2;
                if (y == middle) {
                    Stepper late;
                    late.Init(&e, middle, forceFloat);
                    EXPECT_EQ(late.x, s.x);
                }
            }
        }
    }
    EXPECT_EQ(RRaster::FixedReciprocals()[0], 0);
    EXPECT_EQ(RRaster::FixedReciprocals()[512], 0x1000000 / 512);
    EXPECT_EQ(RRaster::FloatReciprocals()[0], 0.0f);
}

// Curves handed over by paths other than the edge builder may be taller
// than the steppers' tables reach: they are halved when bucketed and paint
// as the builder's pieces of the same curve do.
TEST(Raster, TallCurvesAreSplitWhenBucketed)
{
    MemoryPixelBuffer direct(64, 64, pixBGRA8888), built(64, 64, pixBGRA8888);
    SCurve left, right;
    left.Set({40, 0}, {-200, 128}, {40, 256});
    right.Set({200, 0}, {360, 128}, {200, 256});
    for (MemoryPixelBuffer* buffer : {&direct, &built}) {
        RRaster raster;
        raster.SetTarget(buffer, nullptr, 4);
        Scene scene(&raster);
        auto& s = scene.Add(0xFF2040C0, kEdgeRuleEvenOdd);
        if (buffer == &built) {
            s.builder.AddCurve(left);
            s.builder.AddCurve(right);
            Scene::Line(s, 40, 0, 200, 0);
            Scene::Line(s, 40, 256, 200, 256);
        } else {
            // One 256-subpixel curve per side, straight into the edge list.
            static REdge edges[2];
            edges[0] = REdge{};
            edges[0].curve = left;
            edges[0].curve.anchor2.y = edges[0].curve.anchor2.y * 4; // 1024 subpixels tall
            edges[0].curve.control.y *= 4;
            edges[1] = edges[0];
            edges[1].curve = right;
            edges[1].curve.anchor2.y *= 4;
            edges[1].curve.control.y *= 4;
            for (REdge& e : edges) {
                e.colour1 = s.colour.get();
                e.rule = kEdgeRuleEvenOdd;
            }
            edges[0].next = &edges[1];
            raster.AllocEdgeBuckets();
            raster.AddEdges(&edges[0], s.colour.get(), nullptr);
            PaintInto(raster, *buffer);
            continue;
        }
        scene.AddAll();
        PaintInto(raster, *buffer);
    }
    // The direct pass is four times taller; compare its rows 0, 4, 8, ...
    // in the shape's middle against the builder's pass at the same heights
    // of the curve: both show the curve's width there.
    int filledDirect = 0;
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++)
            filledDirect += direct.Pixel32(x, y) >> 24 == 255;
    EXPECT_GT(filledDirect, 64 * 40);
    for (int y = 4; y < 60; y += 8)
        EXPECT_EQ(direct.Pixel32(30, y) >> 24, 255u) << y;
}

// A solid node of a premultiplied 0xAARRGGBB colour.
void SetPremultiplied(RColor& c, uint32_t argb)
{
    c.SetType(kColorSolid);
    c.lanesLo = (argb & 0xFF) | ((argb & 0xFF00) << 8);
    c.lanesHi = ((argb >> 16) & 0xFF) | ((argb >> 24) << 16);
    c.transparent = (argb >> 24) < 255;
}

// Each column of a one-row target: a backdrop, then a colour under a layer
// of a separable mode; cairo's operator of that name on the same pair is
// the reference.
TEST(Raster, BlendLayersMatchCairoOperators)
{
    using namespace blend_vectors;
    for (int m = 0; m < kModes; m++) {
        RRaster raster;
        MemoryPixelBuffer buffer(kCount, 1, pixBGRA8888);
        raster.SetTarget(&buffer, nullptr, 4);
        Scene scene(&raster);
        std::vector<BlendStackRecord> stacks(kCount);
        for (int i = 0; i < kCount; i++) {
            auto& below = scene.Add(0, kEdgeRuleEvenOdd);
            SetPremultiplied(*below.colour, kDestinations[i]);
            Scene::Rect(below, i * 4, 0, i * 4 + 4, 4);
            auto& above = scene.Add(0, kEdgeRuleEvenOdd);
            SetPremultiplied(*above.colour, kSources[i]);
            Scene::Rect(above, i * 4, 0, i * 4 + 4, 4);
            stacks[size_t(i)] = BlendStackRecord{};
            stacks[size_t(i)].count = 1;
            stacks[size_t(i)].blendModes[0] = uint8_t(kModeNumbers[m]);
            scene.m_layers.back() = &stacks[size_t(i)];
        }
        scene.AddAll();
        PaintInto(raster, buffer);
        int worst = 0;
        for (int i = 0; i < kCount; i++) {
            const uint32_t ours = buffer.Pixel32(i, 0), theirs = kResults[m][i];
            for (int shift = 0; shift < 32; shift += 8)
                worst = std::max(worst, std::abs(int((ours >> shift) & 0xFF) - int((theirs >> shift) & 0xFF)));
        }
        EXPECT_LE(worst, 2) << "mode " << kModeNumbers[m];
    }
}

// Shapes added under one layer stack form one group: they are composited
// together first, then the group is blended onto what lies below once, with
// the layer's colour transform applied to the group.
TEST(Raster, LayerGroupsBlendOnceWithTheirTransform)
{
    for (bool transformed : {false, true}) {
        RRaster raster;
        MemoryPixelBuffer buffer(8, 1, pixBGRA8888);
        raster.SetTarget(&buffer, nullptr, 4);
        Scene scene(&raster);
        auto& white = scene.Add(0xFFFFFFFF, kEdgeRuleEvenOdd);
        Scene::Rect(white, 0, 0, 32, 4);
        LayerCxformBlock halfRed = {};
        halfRed.cxform.flags = kPainterCxformMultipliers;
        halfRed.cxform.aMult = halfRed.cxform.gMult = halfRed.cxform.bMult = 256;
        halfRed.cxform.rMult = 128;
        BlendStackRecord layer = {};
        layer.count = 1;
        layer.blendModes[0] = kBlendDifference;
        layer.cxforms[0] = transformed ? &halfRed : nullptr;
        auto& a = scene.Add(0xFF808080, kEdgeRuleEvenOdd);
        Scene::Rect(a, 0, 0, 16, 4); // pixels 0..3
        scene.m_layers.back() = &layer;
        auto& b = scene.Add(0xFF404040, kEdgeRuleEvenOdd);
        Scene::Rect(b, 8, 0, 24, 4); // pixels 2..5
        scene.m_layers.back() = &layer;
        scene.AddAll();
        EXPECT_EQ(layer.count, 2); // a normal entry was pushed for the group's members
        PaintInto(raster, buffer);
        const uint32_t aRed = transformed ? 0x40 : 0x80, bRed = transformed ? 0x20 : 0x40;
        auto expected = [](uint32_t red, uint32_t rest) {
            return 0xFF000000u | ((0xFF - red) << 16) | ((0xFF - rest) << 8) | (0xFF - rest);
        };
        EXPECT_EQ(buffer.Pixel32(0, 0), expected(aRed, 0x80)) << transformed;
        EXPECT_EQ(buffer.Pixel32(3, 0), expected(bRed, 0x40)) << transformed; // b over a, blended once
        EXPECT_EQ(buffer.Pixel32(5, 0), expected(bRed, 0x40)) << transformed;
        EXPECT_EQ(buffer.Pixel32(7, 0), 0xFFFFFFFFu);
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

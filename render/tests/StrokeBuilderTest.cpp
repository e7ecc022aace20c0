// The stroke builder: outlines of lines and curves with joins and caps,
// painted and compared with cairo's strokes, the thin path, and the depth
// and range bounds on hostile input.

#include "render/StrokeBuilder.h"

#include "render/PixelBuffer.h"
#include "render/RColor.h"
#include "render/RRaster.h"

#include <gtest/gtest.h>

#include "RasterTestSupport.h"
#include "StrokeVectors.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

SCurve Line(int x0, int y0, int x1, int y1)
{
    SCurve c;
    c.SetLine({x0, y0}, {x1, y1});
    return c;
}

SRECT EdgeBounds(REdge* edges)
{
    SRECT r;
    RectSetEmpty(r);
    for (REdge* e = edges; e; e = e->next) {
        const SRECT b = e->curve.GetBounds();
        RectUnion(r, b, r);
    }
    return r;
}

TEST(StrokeBuilder, ThinHorizontalLineIsABand)
{
    EdgeAllocator allocator;
    REdge* edges = nullptr;
    StrokeBuilder builder(14, &allocator, &edges, 2, 0, 0);
    RColor colour(nullptr);
    builder.SetLineStyle(2, &colour);
    builder.AddSegment(Line(0, 0, 40, 0));
    builder.Finish();
    const SRECT r = EdgeBounds(edges);
    EXPECT_EQ(r.ymin, -1);
    EXPECT_EQ(r.ymax, 1);
    EXPECT_EQ(r.xmin, 0);
    EXPECT_EQ(r.xmax, 40);
    for (REdge* e = edges; e; e = e->next)
        EXPECT_EQ(e->colour1, &colour);
    allocator.FreeList(edges);
}

TEST(StrokeBuilder, HintingSnapsWidthAndCoordinates)
{
    EdgeAllocator allocator;
    REdge* edges = nullptr;
    StrokeBuilder builder(14, &allocator, &edges, 4, StrokeBuilder::kPixelHinting, 0);
    RColor colour(nullptr);
    builder.SetLineStyle(10, &colour);
    EXPECT_EQ(builder.width, 8);
    builder.AddSegment(Line(5, 5, 41, 5));
    EXPECT_EQ(builder.endCentre.x, 40);
    EXPECT_EQ(builder.endCentre.y, 4);
    allocator.FreeList(edges);

    StrokeBuilder plain(14, &allocator, &edges, 4, 0, 0);
    plain.SetLineStyle(4, &colour);
    plain.AddSegment(Line(5, 0, 5, 40));
    EXPECT_EQ(plain.endCentre.x, 6);
    plain.AddSegment(Line(9, 0, 9, 12));
    EXPECT_EQ(plain.endCentre.x, 9);
    allocator.FreeList(edges);
}

TEST(StrokeBuilder, OneSubpixelCurveTerminates)
{
    // Halving by shifts turns this curve's second half into itself.
    EdgeAllocator allocator;
    REdge* edges = nullptr;
    StrokeBuilder builder(14, &allocator, &edges, 4, 0, 0);
    RColor colour(nullptr);
    builder.SetLineStyle(1, &colour);
    SCurve c;
    c.Set({0, 0}, {0, 1}, {1, 1});
    builder.AddSegment(c);
    c.Set({0, 0}, {100, -7}, {1, 1});
    builder.AddSegment(c);
    builder.Finish();
    allocator.FreeList(edges);
}

TEST(StrokeBuilder, NearlyParallelMiterBevelsInsideTheRange)
{
    EdgeAllocator allocator;
    REdge* edges = nullptr;
    StrokeBuilder builder(14, &allocator, &edges, 4, StrokeBuilder::kJoinMiter << StrokeBuilder::kJoinShift, 0xFFFF);
    RColor colour(nullptr);
    builder.SetLineStyle(40, &colour);
    builder.AddSegment(Line(0, 0, 100000, 1));
    builder.AddSegment(Line(100000, 1, 0, 2));
    builder.AddSegment(Line(0, 2, 0, 3000000));
    builder.AddSegment(Line(0, 3000000, 1, 0));
    builder.Finish();
    const SRECT r = EdgeBounds(edges);
    EXPECT_GT(r.xmin, -4000000);
    EXPECT_LT(r.xmax, 4000000);
    EXPECT_GT(r.ymin, -4000000);
    EXPECT_LT(r.ymax, 7000000);
    allocator.FreeList(edges);
}

TEST(StrokeBuilder, RoundJoinPieces)
{
    EdgeAllocator allocator;
    REdge* edges = nullptr;
    StrokeBuilder builder(7, &allocator, &edges, 4, 0, 0);
    RColor colour(nullptr);
    builder.SetLineStyle(40, &colour);
    builder.AddSegment(Line(0, 0, 400, 0));
    size_t before = allocator.liveCount;
    builder.AddSegment(Line(400, 0, 400, 400));
    // Two sides of the segment plus a 90 degree arc of two pieces (split by
    // the edge builder at most once each) and the inner line.
    EXPECT_LE(allocator.liveCount - before, 12u);
    allocator.FreeList(edges);
}

// Paints each cairo stroke case and compares.
TEST(StrokeBuilder, StrokesMatchCairo)
{
    using namespace stroke_vectors;
    for (int n = 0; n < kCaseCount; n++) {
        const Case& k = kCases[n];
        RRaster raster;
        MemoryPixelBuffer buffer(kWidth, kHeight, pixBGRA8888);
        raster.SetTarget(&buffer, nullptr, 4);
        RColor colour(&raster);
        colour.SetType(kColorSolid);
        colour.lanesLo = 0;
        colour.lanesHi = 255u << 16; // opaque black
        EdgeAllocator allocator;
        REdge* edges = nullptr;
        const uint16_t style = uint16_t((k.join << StrokeBuilder::kJoinShift) | (k.cap << StrokeBuilder::kStartCapShift) |
                                        (k.cap << StrokeBuilder::kEndCapShift));
        StrokeBuilder builder(14, &allocator, &edges, 4, style, uint16_t(k.miterLimit * 256));
        builder.SetLineStyle(k.width, &colour);
        for (int i = 0; i < k.segmentCount; i++) {
            const Segment& s = k.segments[i];
            SCurve c;
            if (s.isCurve)
                c.Set({s.x0, s.y0}, {s.cx, s.cy}, {s.x1, s.y1});
            else
                c.SetLine({s.x0, s.y0}, {s.x1, s.y1});
            builder.AddSegment(c);
        }
        builder.Finish();
        PaintEdges(raster, buffer, edges, &colour);
        allocator.FreeList(edges);
        const Accuracy m = Measure(kPixels[n], buffer, kWidth, kHeight);
        std::printf("stroke %d (width %d join %d cap %d): max %d, mean %.2f, >16 %.2f%%, >32 %.2f%%, coverage %.2f%%\n",
                    n, k.width, k.join, k.cap, m.maxDiff, m.mean, 100 * m.over16, 100 * m.over32,
                    m.coverageDiffPercent);
        // Round joins and caps are quadratic pieces of at most 46 degrees
        // (within about 0.1 % of the radius of cairo's circle); offset
        // curves are refitted quadratics where cairo offsets exactly, which
        // moves edge pixels of curved strokes by a subpixel or two. A miter
        // beyond its limit is cut at the limit here where cairo bevels it
        // (the pixels beyond 64 of the 1.2 limit case).
        EXPECT_LT(m.coverageDiffPercent, 3.0) << n;
        EXPECT_LT(m.over32, 0.05) << n;
    }
}

} // namespace

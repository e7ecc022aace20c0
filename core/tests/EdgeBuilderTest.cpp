// The edge builder: orientation, the splits that keep edges monotonic and
// small, the 16-bit range of older content, the depth bound and the
// bounds-only mode.

#include "core/EdgeBuilder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class EdgeBuilderTest : public ::testing::Test {
protected:
    std::vector<REdge*> Build(int version, std::initializer_list<SCurve> curves)
    {
        allocator.FreeList(head);
        head = nullptr;
        builder.Init(version, &allocator, &head);
        builder.rule = kEdgeRuleNonZero;
        for (const SCurve& c : curves)
            builder.AddCurve(c);
        std::vector<REdge*> edges;
        for (REdge* e = head; e; e = e->next)
            edges.push_back(e);
        return edges;
    }
    void TearDown() override { allocator.FreeList(head); }

    static SCurve Curve(int x1, int y1, int cx, int cy, int x2, int y2)
    {
        SCurve c;
        c.Set({x1, y1}, {cx, cy}, {x2, y2});
        return c;
    }
    static SCurve Line(int x1, int y1, int x2, int y2)
    {
        SCurve c;
        c.SetLine({x1, y1}, {x2, y2});
        return c;
    }

    EdgeAllocator allocator;
    EdgeBuilder builder;
    REdge* head = nullptr;
};

// Every edge runs downward, within the piece limits, with its control y
// between its anchors.
void ExpectWellFormed(const std::vector<REdge*>& edges)
{
    for (const REdge* e : edges) {
        EXPECT_LT(e->curve.anchor1.y, e->curve.anchor2.y);
        EXPECT_LE(e->curve.anchor1.y, e->curve.control.y);
        EXPECT_LE(e->curve.control.y, e->curve.anchor2.y);
        if (!e->isLine) {
            EXPECT_LE(int64_t(e->curve.anchor2.y) - e->curve.anchor1.y, 256);
        }
    }
}

TEST_F(EdgeBuilderTest, OrientsAndRecordsDirection)
{
    auto edges = Build(14, {Line(0, 100, 10, 0)});
    ASSERT_EQ(edges.size(), 1u);
    EXPECT_EQ(edges[0]->curve.anchor1.y, 0);
    EXPECT_EQ(edges[0]->curve.anchor1.x, 10);
    EXPECT_EQ(edges[0]->direction, -1);
    EXPECT_EQ(edges[0]->rule, kEdgeRuleNonZero);
    edges = Build(14, {Line(0, 0, 10, 100)});
    EXPECT_EQ(edges[0]->direction, 1);
}

TEST_F(EdgeBuilderTest, HorizontalLinesOnlyWhilePrinting)
{
    EXPECT_TRUE(Build(14, {Line(0, 5, 100, 5)}).empty());
    allocator.FreeList(head);
    head = nullptr;
    builder.Init(14, &allocator, &head);
    builder.printing = true;
    builder.AddCurve(Line(0, 5, 100, 5));
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->direction, 1);
}

TEST_F(EdgeBuilderTest, ControlNearTheEndsIsClampedFartherIsSplit)
{
    // Version 7 does not halve wide pieces, so the split shows alone.
    auto edges = Build(7, {Curve(0, 10, 1000, 8, 10, 100)});
    ASSERT_EQ(edges.size(), 1u);
    EXPECT_EQ(edges[0]->curve.anchor1.x, 0);
    EXPECT_EQ(edges[0]->curve.control.y, 10);
    // Split at the extremum: the upper sliver rounds to a horizontal piece
    // and is dropped; the lower part starts at the extremum, right of x = 0.
    edges = Build(7, {Curve(0, 10, 1000, 7, 10, 100)});
    ASSERT_EQ(edges.size(), 1u);
    EXPECT_GT(edges[0]->curve.anchor1.x, 50);
    ExpectWellFormed(edges);
}

TEST_F(EdgeBuilderTest, TallAndWidePiecesAreHalved)
{
    EXPECT_EQ(Build(14, {Line(0, 0, 0, 256)}).size(), 1u);
    EXPECT_EQ(Build(14, {Curve(0, 0, 50, 128, 0, 257)}).size(), 2u);
    EXPECT_EQ(Build(7, {Curve(0, 0, 150, 5, 300, 10)}).size(), 1u);
    auto edges = Build(8, {Curve(0, 0, 150, 5, 300, 10)});
    EXPECT_GT(edges.size(), 1u);
    ExpectWellFormed(edges);
}

TEST_F(EdgeBuilderTest, NearlyStraightCurvesAreLines)
{
    auto edges = Build(14, {Curve(0, 0, 51, 50, 100, 100)});
    ASSERT_EQ(edges.size(), 1u);
    EXPECT_EQ(edges[0]->isLine, 1);
    edges = Build(14, {Curve(0, 0, 60, 50, 100, 100)});
    EXPECT_EQ(edges[0]->isLine, 0);
}

TEST_F(EdgeBuilderTest, OlderContentKeepsSixteenBitRange)
{
    auto edges = Build(12, {Line(0, -40000, 0, 40000)});
    EXPECT_GT(edges.size(), 1u);
    for (const REdge* e : edges) {
        EXPECT_GE(e->curve.anchor1.y, -32768);
        EXPECT_LE(e->curve.anchor2.y, 32767);
    }
    edges = Build(13, {Line(0, -40000, 0, 40000)});
    ASSERT_EQ(edges.size(), 1u);
    EXPECT_EQ(edges[0]->curve.anchor1.y, -40000);

    // Wholly left of the range: a vertical edge at its side.
    edges = Build(12, {Curve(-50000, 0, -45000, 50, -50000, 100)});
    ASSERT_EQ(edges.size(), 1u);
    EXPECT_EQ(edges[0]->curve.anchor1.x, -32640);
    EXPECT_EQ(edges[0]->curve.anchor2.x, -32640);
    EXPECT_EQ(edges[0]->curve.anchor2.y, 100);
    // Wholly below it: dropped.
    EXPECT_TRUE(Build(12, {Line(0, 40000, 10, 40100)}).empty());
}

TEST_F(EdgeBuilderTest, FarCoordinatesStayBoundedAndWellFormed)
{
    // Extreme spans split to the depth bound and drop what lies deeper.
    for (int version : {7, 12, 13, 14}) {
        auto edges = Build(version, {Curve(INT32_MIN, INT32_MIN, INT32_MAX, 0, INT32_MIN, INT32_MAX),
                                     Line(INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX)});
        EXPECT_LE(edges.size(), 2u * (1u << EdgeBuilder::kMaxDepth));
        ExpectWellFormed(edges);
        EXPECT_EQ(builder.depth, 0);
    }
}

TEST_F(EdgeBuilderTest, AllocationFailureDropsEdges)
{
    allocator.limit = 1;
    EXPECT_EQ(Build(14, {Line(0, 0, 0, 100), Line(5, 0, 5, 100)}).size(), 1u);
}

RColor* const kFill = reinterpret_cast<RColor*>(uintptr_t(0x1000));
SRECT g_grown;
int g_calls;

TEST_F(EdgeBuilderTest, BoundsOnlyModeGrowsFillsWithoutEdges)
{
    SetFillBoundsGrower([](RColor*, const SRECT& r, int which, bool) {
        if (which == 0) {
            RectUnion(g_grown, r, g_grown);
            g_calls++;
        }
    });
    RectSetEmpty(g_grown);
    g_calls = 0;
    builder.Init(14, &allocator, &head);
    builder.mode = EdgeBuilder::kBoundsOnly | EdgeBuilder::kFillBounds;
    builder.fill0 = kFill;
    builder.AddCurve(Curve(0, 0, 50, 40, 100, 0));
    SetFillBoundsGrower(nullptr);
    EXPECT_EQ(head, nullptr);
    EXPECT_EQ(allocator.liveCount, 0u);
    EXPECT_EQ(g_calls, 2); // split at the extremum
    EXPECT_EQ(g_grown.xmin, 0);
    EXPECT_EQ(g_grown.xmax, 100);
    EXPECT_EQ(g_grown.ymax, 20);
}

} // namespace

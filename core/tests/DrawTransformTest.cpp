// Colour-transform composition and the layer stack of the draw transform,
// and the morph builder's checks of its end-edges offset.

#include "core/DrawTransform.h"
#include "core/Matrix.h"
#include "core/ShapeEdges.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

CXFORM Cx(int16_t mult, int16_t add)
{
    CXFORM cx = {0, mult, add, mult, add, mult, add, mult, add};
    CxformUpdateFlags(cx);
    return cx;
}

TEST(DrawTransform, ColourTransformsComposeInThirtyTwoBitsAndSaturate)
{
    struct Case {
        CXFORM outer, inner;
        int16_t mult, add;
        int32_t flags;
    };
    const CXFORM none = CxformIdentity();
    const Case cases[] = {
        {Cx(128, 10), Cx(256, 20), 128, 20, kCxformHasMult | kCxformHasAdd},
        {Cx(256, 0), Cx(64, -30), 64, -30, kCxformHasMult | kCxformHasAdd},
        {none, Cx(64, 5), 64, 5, kCxformHasMult | kCxformHasAdd},           // outer without flags: the inner
        {Cx(200, 7), none, 200, 7, kCxformHasMult | kCxformHasAdd},          // inner without flags: unchanged
        {Cx(32767, 32767), Cx(32767, 32767), 32767, 32767, kCxformHasMult | kCxformHasAdd},
        {Cx(-32768, -32768), Cx(32767, 32767), -32768, -32768, kCxformHasMult | kCxformHasAdd},
        {Cx(512, 0), Cx(128, 0), 256, 0, 0},                                 // back to the identity
    };
    for (const Case& c : cases) {
        CXFORM out = c.outer;
        CxformConcat(out, c.inner);
        EXPECT_EQ(out.rMult, c.mult);
        EXPECT_EQ(out.aAdd, c.add);
        EXPECT_EQ(out.flags, c.flags);
    }
    EXPECT_EQ(CxformApply(nullptr, 0x80102030u), 0x80102030u);
    const CXFORM bright = Cx(512, 100);
    EXPECT_EQ(CxformApply(&bright, 0x80102030u), 0xFF84A4C4u);
    const CXFORM dark = Cx(0, -5);
    EXPECT_EQ(CxformApply(&dark, 0xFFFFFFFFu), 0u);
}

TEST(DrawTransform, LayerStacksCopyTheirColourTransforms)
{
    LayerStack a;
    for (int i = 0; i < LayerStack::kMaxLayers; i++)
        ASSERT_TRUE(a.Push(uint8_t(3 + i % 4), nullptr));
    EXPECT_FALSE(a.Push(3, nullptr)); // at most 24 open layers
    ASSERT_TRUE(a.SetCxform(5, Cx(128, 1)));
    LayerStack b(a);
    EXPECT_EQ(b.count, LayerStack::kMaxLayers);
    ASSERT_NE(b.cxforms[5], nullptr);
    EXPECT_NE(b.cxforms[5], a.cxforms[5]);
    a.ClearCxform(5);
    EXPECT_EQ(b.cxforms[5]->rMult, 128);
    DrawTransform parent, child;
    MatrixIdentity(parent.matrix, false);
    parent.cxform = Cx(128, 0);
    parent.layers.Copy(b);
    MATRIX move;
    MatrixSetTranslation(40, -8, move);
    DrawTransform::Concat(child, parent, move, Cx(256, 16));
    EXPECT_EQ(child.layers.count, 0);
    EXPECT_EQ(child.matrix.tx, 40);
    EXPECT_EQ(child.cxform.rAdd, 8);
}

TEST(DrawTransform, MorphEndOffsetsOutsideTheDataAreRefused)
{
    MATRIX identity;
    MatrixIdentity(identity, false);
    const std::vector<std::vector<uint8_t>> bad = {
        {0x00, 0x00, 0x00, 0x80, 0, 0, 0, 0},       // the high bit set
        {0x40, 0x00, 0x00, 0x00, 0, 0, 0, 0},       // past the end of the data
        {0x02, 0x00},                               // no room for the offset
        {0x01, 0x00, 0x00, 0x00, 0x01, 0xFF, 0x00}, // styles run into the end edges
    };
    for (const auto& data : bad) {
        ShapeEdgeBuilder builder(data.data(), 0, int32_t(data.size()), identity);
        EXPECT_FALSE(builder.BuildMorph(true));
    }
}

} // namespace

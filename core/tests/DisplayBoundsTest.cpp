// Pixel bounds, stroke widths and stroke allowances, with the rounding and
// the saturation far outside the coordinate range.

#include "core/tests/TestPlatformPlayer.h"

#include "core/CharacterDef.h"
#include "core/DisplayList.h"
#include "core/DisplayObject.h"
#include "core/Matrix.h"
#include "render/PixelBuffer.h"

#include <cmath>
#include <cstdint>

using namespace coreTest;

namespace {

MATRIX Scale(float sx, float sy)
{
    MATRIX m;
    MatrixIdentity(m, true);
    MatrixSetScaleF(sx, sy, m);
    return m;
}

class DisplayBounds : public PlayerTest {
protected:
    // root -> sprite -> shape, the shape's definition bounds given.
    void MakeTree(const SRECT& shapeBounds)
    {
        list = DisplayList::Create(player);
        ASSERT_NE(list, nullptr);
        MatrixIdentity(list->m_matrix, false);
        sprite = SObject::Create(player);
        shape = SObject::Create(player);
        ASSERT_TRUE(sprite && shape);
        def = new CharacterDef(nullptr, 1, kCharShape, 2);
        def->m_bounds = shapeBounds;
        shape->m_character = def;
        shape->m_kind = kCharShape;
        sprite->m_kind = kCharSprite;
        list->m_root->m_firstChild = sprite;
        sprite->m_parent = list->m_root.value();
        sprite->m_firstChild = shape;
        shape->m_parent = sprite;
        sprite->SetRenderRecord(list->m_screenTarget);
    }
    void TearDown() override
    {
        if (shape)
            shape->m_character = nullptr;
        delete def;
        PlayerTest::TearDown();
    }

    DisplayList* list = nullptr;
    SObject* sprite = nullptr;
    SObject* shape = nullptr;
    CharacterDef* def = nullptr;
};

TEST_F(DisplayBounds, PixelBoundsTruncateTheOriginAndRoundTheSizeUp)
{
    ASSERT_TRUE(makePlayer());
    inGC([&] {
        // Device rectangle (1, 9, 1, 9) subpixels at factor 4.
        MakeTree({1, 9, 1, 9});
        SRECT out;
        sprite->GetPixelBounds(out);
        EXPECT_EQ(out.xmin, 0);
        EXPECT_EQ(out.xmax, 2);
        EXPECT_EQ(out.ymin, 0);
        EXPECT_EQ(out.ymax, 2);
        // An empty sprite: zero size at the device position of its origin.
        sprite->m_firstChild = nullptr;
        MatrixSetTranslation(41, 81, sprite->m_matrix);
        sprite->GetPixelBounds(out);
        EXPECT_EQ(out.xmin, 10);
        EXPECT_EQ(out.xmax, 10);
        EXPECT_EQ(out.ymin, 20);
        EXPECT_EQ(out.ymax, 20);
        sprite->m_firstChild = shape;
        // A tree far beyond the coordinate range saturates.
        list->m_matrix = Scale(1e30f, 1e30f);
        sprite->GetPixelBounds(out);
        EXPECT_LE(out.xmin, out.xmax);
        EXPECT_LE(out.ymin, out.ymax);
    });
}

TEST_F(DisplayBounds, StrokeWidthsAndAllowancesInDeviceUnits)
{
    ASSERT_TRUE(makePlayer());
    inGC([&] {
        MakeTree({0, 100, 0, 100});
        int32_t width = 0, gridWidth = 0;
        const MATRIX doubled = Scale(2, 3);
        struct Case {
            uint32_t flags;
            int32_t width;
        };
        // Normal: the mean scale; none: twips to subpixels at factor 4;
        // vertical and horizontal: one component.
        for (const Case& c : {Case{0, 50}, Case{6, 4}, Case{2, 40}, Case{4, 60}}) {
            SObject::GetStrokeWidth(nullptr, 20, c.flags, doubled, shape, width, gridWidth);
            EXPECT_NEAR(width, c.width, 1) << c.flags;
        }
        SObject::GetStrokeWidth(nullptr, 0, 6, doubled, shape, width, gridWidth);
        EXPECT_EQ(width, 1);

        player->m_rootSwfVersion = 10;
        MATRIX identity;
        MatrixIdentity(identity, false);
        SRECT out;
        shape->InflateBoundsByStroke({0, 100, 0, 100}, {-20, 120, -20, 120}, identity, out, 1);
        EXPECT_EQ(out.xmin, -20);
        EXPECT_EQ(out.ymin, -20);
        EXPECT_EQ(out.xmax, 122); // SWF 9 and later: (factor + 1) / 2 more
        EXPECT_EQ(out.ymax, 122);
        // An allowance of 2^31 twips under a large scale saturates.
        shape->InflateBoundsByStroke({0, 1, 0, 1}, {INT32_MIN + 1, INT32_MAX, INT32_MIN + 1, INT32_MAX},
                                     Scale(1000, 1000), out, 3);
        EXPECT_LT(out.xmin, -1000000);
        EXPECT_GT(out.xmax, 1000000);
        EXPECT_LT(out.ymin, out.ymax);
    });
}

TEST_F(DisplayBounds, GeometryPropertiesRebuildTheMatrixWithCheckedConversions)
{
    ASSERT_TRUE(makePlayer());
    inGC([&] {
        MakeTree({0, 1000, 0, 600}); // 50 x 30 pixels
        player->m_rootSwfVersion = 7;
        shape->SetGeometryProperty(8, 100); // _width
        EXPECT_DOUBLE_EQ(shape->m_xScale, 200);
        EXPECT_DOUBLE_EQ(shape->m_yScale, 100);
        EXPECT_EQ(shape->m_matrix.isFloat, 0);
        EXPECT_EQ(shape->m_matrix.a, 0x20000);
        EXPECT_EQ(shape->m_matrix.d, 0x10000);
        shape->SetGeometryProperty(9, 15); // _height
        EXPECT_DOUBLE_EQ(shape->m_yScale, 50);
        EXPECT_EQ(shape->m_matrix.d, 0x8000);
        // NaN rotation: the matrix is built with 0 and NaN is kept.
        shape->SetGeometryProperty(10, std::nan(""));
        EXPECT_TRUE(std::isnan(shape->m_rotation));
        EXPECT_EQ(shape->m_matrix.b, 0);
        // In SWF 8 and later the same values as floats.
        player->m_rootSwfVersion = 8;
        shape->SetGeometryProperty(10, 90);
        EXPECT_EQ(shape->m_matrix.isFloat, 1);
        EXPECT_NEAR(MatrixGetB(shape->m_matrix), 2.0, 1e-3);
        EXPECT_NEAR(MatrixGetC(shape->m_matrix), -0.5, 1e-3);
        // Scales beyond 16.16 and infinities convert without undefined
        // behaviour.
        for (double v : {1e12, -1e12, HUGE_VAL, -HUGE_VAL})
            shape->SetGeometryProperty(2, v);
        // An object without bounds: a width gives a scale of 0.
        def->m_bounds = {kRectEmptyCoord, kRectEmptyCoord, kRectEmptyCoord, kRectEmptyCoord};
        shape->SetGeometryProperty(8, 100);
        EXPECT_EQ(shape->m_xScale, 0);
    });
}

TEST_F(DisplayBounds, TreesDeeperThanTheWalksAllowAreCutNotOverflowed)
{
    ASSERT_TRUE(makePlayer());
    inGC([&] {
        MakeTree({0, 200, 0, 200});
        // 5,000 sprites nested in one another above the shape.
        SObject* top = sprite;
        for (int i = 0; i < 5000; i++) {
            SObject* outer = SObject::Create(player);
            ASSERT_NE(outer, nullptr);
            outer->m_kind = kCharSprite;
            outer->m_flags = kObjVisible;
            outer->m_firstChild = top;
            top->m_parent = outer;
            top = outer;
        }
        list->m_root->m_firstChild = top;
        top->m_parent = list->m_root.value();
        sprite->m_flags = shape->m_flags = kObjVisible;
        MemoryPixelBuffer buffer(16, 16, pixBGRA8888);
        list->SetPixelBuffer(&buffer);
        SRECT rects[4];
        list->GetDirtyRects(rects);
        list->RenderDirty();
        EXPECT_EQ(list->HitTest({1, 1}), nullptr);
        SRECT bounds;
        top->GetPixelBounds(bounds);
        shape->GetPixelBounds(bounds);
        list->FreeRenderCaches();
        list->SetPixelBuffer(nullptr);
    });
}

} // namespace

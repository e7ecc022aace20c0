// Display properties, point and rectangle mapping, full-screen source
// rectangles, the zoom commands, full screen and the least keyboard entries.

#include "core/tests/ViewTestDoubles.h"

#include "core/CharacterDef.h"
#include "core/Matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace coreTest {
namespace {

using coreplayer::View;

class MappingTest : public ViewTest {
protected:
    SObject* child(SObject* parent)
    {
        SObject* o = nullptr;
        inGC([&] {
            o = SObject::Create(player);
            AttachChild(parent, o);
        });
        return o;
    }
};

TEST_F(MappingTest, DisplayPropertiesByNumber)
{
    SObject* clip = child(list->m_root);
    clip->m_rotation = 540;
    EXPECT_EQ(player->GetDisplayProperty(clip, 10), 180);
    clip->m_rotation = -190;
    EXPECT_EQ(player->GetDisplayProperty(clip, 10), 170);
    clip->m_xScale = -50;
    EXPECT_EQ(player->GetDisplayProperty(clip, 2), -50);
    EXPECT_EQ(player->GetDisplayProperty(clip, 3), 100);
    inGC([&] {
        CXFORM cx = clip->Aux()->colorTransform;
        cx.aMult = 128;
        clip->SetColorTransform(cx);
    });
    EXPECT_EQ(player->GetDisplayProperty(clip, 6), 50);
    clip->m_matrix.tx = 210;
    clip->m_matrix.ty = -30;
    EXPECT_EQ(player->GetDisplayProperty(clip, 0), 10.5);
    EXPECT_EQ(player->GetDisplayProperty(clip, 1), -1.5);
    EXPECT_EQ(player->GetDisplayProperty(clip, 7), 0);
    clip->m_flags |= kObjVisible;
    EXPECT_EQ(player->GetDisplayProperty(clip, 7), 1);
    for (int n : {4, 5, 11, 12, 19, 26, 100, -1})
        EXPECT_EQ(player->GetDisplayProperty(clip, n), 1) << n;
    for (int n : {22, 23, 24, 25})
        EXPECT_EQ(player->GetDisplayProperty(clip, n), 0) << n;
    EXPECT_EQ(player->GetDisplayProperty(nullptr, 0), 0);
}

TEST_F(MappingTest, WidthAndHeightComeFromTheBoundsInTheParent)
{
    SObject* clip = child(list->m_root);
    CharacterDef shape(nullptr, 1, 1, 2);
    shape.m_bounds = {0, 2000, 0, 400};
    clip->m_character = &shape;
    MatrixSetScale(kFixedOne / 2, 3 * kFixedOne, clip->m_matrix);
    EXPECT_EQ(player->GetDisplayProperty(clip, 8), 50);
    EXPECT_EQ(player->GetDisplayProperty(clip, 9), 60);
    SRECT global;
    player->LocalToGlobalRect(clip, global, false);
    EXPECT_EQ(global.xmax, 1000);
    EXPECT_EQ(global.ymax, 1200);
    clip->m_character = nullptr;
}

TEST_F(MappingTest, GlobalAndLocalPointsInvertEachOther)
{
    for (bool floatMode : {false, true}) {
        SCOPED_TRACE(floatMode ? "float" : "fixed");
        SObject* outer = child(list->m_root);
        SObject* inner = child(outer);
        MATRIX scale, rotate;
        MatrixSetScale(3 * kFixedOne, kFixedOne / 2, scale);
        MatrixSetRotation(30 * kFixedOne, rotate);
        MatrixConcat(scale, rotate, outer->m_matrix);
        outer->m_matrix.tx = 2000;
        outer->m_matrix.ty = -600;
        MatrixSetRotation(-75 * kFixedOne, inner->m_matrix);
        inner->m_matrix.tx = 140;
        if (floatMode) {
            MatrixToFloat(outer->m_matrix);
            MatrixToFloat(inner->m_matrix);
        }
        // The window is a 2x magnification of the stage moved by 7 pixels.
        MatrixSetScale(kFixedOne / 10, kFixedOne / 10, list->m_matrix);
        list->m_matrix.tx = 7;
        for (bool window : {false, true}) {
            for (SPOINT p : {SPOINT{0, 0}, SPOINT{1234, -567}, SPOINT{-20000, 40000}}) {
                SPOINT q = p;
                player->LocalToGlobalPoint(inner, q, window);
                player->GlobalToLocalPoint(inner, q, window);
                // A window pixel is 10 twips of the stage here.
                const int tolerance = window ? 80 : 4;
                EXPECT_LE(std::abs(q.x - p.x), tolerance) << p.x << "," << p.y;
                EXPECT_LE(std::abs(q.y - p.y), tolerance) << p.x << "," << p.y;
            }
        }
    }
}

TEST_F(MappingTest, SingularMatrixMapsThroughTheIdentity)
{
    SObject* clip = child(list->m_root);
    MatrixSetScale(0, 0, clip->m_matrix);
    SPOINT p = {500, -700};
    player->GlobalToLocalPoint(clip, p, false);
    EXPECT_EQ(p.x, 500);
    EXPECT_EQ(p.y, -700);
    player->m_mousePosition = {3, 4};
    EXPECT_EQ(player->GetDisplayProperty(clip, 20), 3 / 20.0);
}

TEST_F(MappingTest, FullScreenSourceRectIsClampedWhenSet)
{
    player->SetFullScreenSourceRect(0, 100, 0, 50);
    EXPECT_EQ(player->m_fullScreenSourceRect.xmax, 302);
    EXPECT_EQ(player->m_fullScreenSourceRect.ymax, 74);
    player->SetFullScreenSourceRect(10, 4010, 20, 4020);
    EXPECT_EQ(player->m_fullScreenSourceRect.xmax, 2890);
    EXPECT_EQ(player->m_fullScreenSourceRect.ymax, 2900);
    // Near the top of the range the size is still fixed, without overflow.
    player->SetFullScreenSourceRect(0x7FFFF000, 0x7FFFF010, 0, 10);
    EXPECT_EQ(player->m_fullScreenSourceRect.ymax, 74);
}

TEST_F(MappingTest, StartDragRecordsTheDragState)
{
    SObject* clip = child(list->m_root);
    player->StartDrag(nullptr, true, true, 0, 0, 1, 1);
    EXPECT_FALSE(player->m_dragging);
    player->m_mousePosition = {12, 34};
    player->StartDrag(clip, true, true, 10, 20, 30, 40);
    EXPECT_TRUE(player->m_dragging);
    EXPECT_EQ(player->m_dragObject, clip);
    EXPECT_EQ(player->m_dragAnchor.y, 34);
    EXPECT_TRUE(clip->m_flags & kObjDragLockCenter);
    EXPECT_TRUE(clip->m_flags & kObjScriptControlled);
    EXPECT_EQ(player->m_dragConstraint.xmin, 200);
    EXPECT_EQ(player->m_dragConstraint.xmax, 600);
    EXPECT_EQ(player->m_dragConstraint.ymin, 400);
    EXPECT_EQ(player->m_dragConstraint.ymax, 800);
    // Pixels from content beyond the twips range are clamped, not wrapped.
    player->StartDrag(clip, false, true, INT32_MIN, 0, INT32_MAX, 1);
    EXPECT_FALSE(clip->m_flags & kObjDragLockCenter);
    EXPECT_LT(player->m_dragConstraint.xmin, 0);
    EXPECT_GT(player->m_dragConstraint.xmax, 0);
    EXPECT_FALSE(RectIsEmpty(player->m_dragConstraint));
    player->StartDrag(clip, false, false, 0, 0, 0, 0);
    EXPECT_TRUE(RectIsEmpty(player->m_dragConstraint));
    player->m_dragObject = nullptr;
    player->m_dragging = false;
}

TEST_F(MappingTest, StageRectanglesMapToWindowPixels)
{
    // Stage twips to window pixels: 1/4 (5 window pixels per stage pixel)
    // and 10 pixels to the right; the list's matrix maps to raster
    // subpixels, anti-alias factor times finer.
    const int32_t aa = list->GetAntiAliasFactor();
    MatrixSetScale(aa * kFixedOne / 4, aa * kFixedOne / 4, list->m_matrix);
    list->m_matrix.tx = 10 * aa;
    struct Case {
        double x0, y0, x1, y1;
        bool flag;
        SRECT out;
    } cases[] = {
        {0, 0, 100, 50, true, {10, 510, 0, 250}},
        // Halves round to even.
        {0.5, 1.5, 2.5, 3.5, true, {12, 22, 8, 18}},
        {0, 0, 0, 50, true, {0, 0, 0, 0}},
        {0, 0, 100, 50, false, {0, 0, 0, 0}},
        {0, 0, double(kRectEmptyCoord), 50, true, {kRectEmptyCoord, kRectEmptyCoord, kRectEmptyCoord, kRectEmptyCoord}},
        {0, 0, 1e300, 50, true, {kRectEmptyCoord, kRectEmptyCoord, kRectEmptyCoord, kRectEmptyCoord}},
    };
    for (const Case& c : cases) {
        const SRECT r = view->MapStageRectToWindow(c.x0, c.y0, c.x1, c.y1, c.flag);
        EXPECT_EQ(r.xmin, c.out.xmin);
        EXPECT_EQ(r.xmax, c.out.xmax);
        EXPECT_EQ(r.ymin, c.out.ymin);
        EXPECT_EQ(r.ymax, c.out.ymax);
    }
}

TEST_F(MappingTest, ZoomCommandsAndQuality)
{
    player->m_zoomRect = {0, 100, 0, 100};
    view->ZoomToWindow();
    EXPECT_EQ(list->m_scaling & kScaleModeMask, uint32_t(kScaleNoScale));
    EXPECT_TRUE(RectIsEmpty(player->m_zoomRect));
    player->m_zoomRect = {0, 100, 0, 100};
    view->ResetZoom();
    EXPECT_EQ(list->m_scaling & kScaleModeMask, uint32_t(kScaleShowAll));
    EXPECT_TRUE(RectIsEmpty(player->m_zoomRect));
    player->m_autoQuality = true;
    player->SetQuality(7);
    EXPECT_EQ(player->m_quality, 2);
    EXPECT_FALSE(player->m_autoQuality);
    player->SetQuality(0);
    EXPECT_EQ(player->m_quality, 0);
}

TEST_F(MappingTest, FullScreenForwardsToTheClient)
{
    EXPECT_FALSE(view->IsFullScreen());
    EXPECT_TRUE(view->SetFullScreen(true, true));
    EXPECT_TRUE(view->IsFullScreen());
    EXPECT_TRUE(view->IsFullScreenRequested());
    EXPECT_TRUE(client->m_fullScreenInteractive);
    EXPECT_TRUE(view->DispatchFullScreen(false));
    player->m_terminateRequested = true;
    EXPECT_FALSE(view->DispatchFullScreen(false));
    // The player was terminated and deleted by the entry.
    player = nullptr;
    list = nullptr;
}

TEST_F(MappingTest, KeysAreRecordedAndAnswerNotHandled)
{
    VireoKey key = {};
    key.key = 'a';
    key.location = 2;
    bool cancelled = true;
    EXPECT_FALSE(view->HandleKeyDown(key, &cancelled));
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(view->m_keyDownCount, 1);
    EXPECT_EQ(player->m_lastKey.key, 'a');
    EXPECT_TRUE(player->m_lastKey.isDown);
    key.location = 0;
    EXPECT_FALSE(view->HandleKeyUp(key));
    EXPECT_EQ(view->m_keyDownCount, 0);
    EXPECT_FALSE(player->m_lastKey.isDown);
    EXPECT_EQ(player->m_lastKey.location, 2);

    // SWF 8 and later: a release without a press is not delivered.
    player->m_rootSwfVersion = 8;
    player->m_lastKey.isDown = true;
    EXPECT_FALSE(view->HandleKeyUp(key));
    EXPECT_TRUE(player->m_lastKey.isDown);
    // Older content: delivered, and the count stays at 0.
    player->m_rootSwfVersion = 7;
    EXPECT_FALSE(view->HandleKeyUp(key));
    EXPECT_FALSE(player->m_lastKey.isDown);
    EXPECT_EQ(view->m_keyDownCount, 0);

    // A cancelled press delivers no character unless forced.
    view->m_keyDownResult = true;
    EXPECT_FALSE(view->HandleKeyEvent(key, false));
    EXPECT_FALSE(view->m_keyDownResult);
    player->m_paused = true;
    EXPECT_FALSE(view->HandleKeyDown(key));
    EXPECT_EQ(view->m_keyDownCount, 1);
    player->m_paused = false;
}

} // namespace
} // namespace coreTest

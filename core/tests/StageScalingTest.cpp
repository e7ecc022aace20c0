// The display list's stage matrix for each scale mode and alignment, its
// guards against hostile rectangles, and the hit-test cache.

#include "core/tests/TestPlatformPlayer.h"

#include "core/DisplayList.h"
#include "core/DisplayObject.h"
#include "core/Matrix.h"
#include "render/RenderTarget.h"

#include <climits>

using namespace coreTest;

namespace {

constexpr uint32_t kShowAll = 0, kNoBorder = 1, kExactFit = 2, kNoScale = 3;
constexpr uint32_t kLeft = 0x10, kRight = 0x20, kTop = 0x40, kBottom = 0x80;

using StageScaling = PlayerTest;

TEST_F(StageScaling, ScaleModesAndAlignmentsInFixedForm)
{
    ASSERT_TRUE(makePlayer());
    inGC([&] {
        DisplayList* list = DisplayList::Create(player);
        ASSERT_NE(list, nullptr);
        const SRECT movie = {0, 11000, 0, 8000}; // 550 x 400 pixels
        struct Case {
            SRECT window;
            uint32_t flags;
            int32_t a, d, tx, ty;
        };
        const Case cases[] = {
            // 1100 x 400 at factor 4: 0.2 subpixels per twip, centred.
            {{0, 1100, 0, 400}, kShowAll, 13107, 13107, 1100, 0},
            // 1101 x 801: the aspect is nearly the same, both scales kept.
            {{0, 1101, 0, 801}, kShowAll, 26238, 26247, 0, 0},
            {{0, 1100, 0, 400}, kShowAll | kLeft | kTop, 13107, 13107, 0, 0},
            {{0, 1100, 0, 400}, kShowAll | kRight | kBottom, 13107, 13107, 2200, 0},
            {{0, 1100, 0, 400}, kNoBorder, 26214, 26214, 0, -800},
            {{0, 1100, 0, 400}, kNoBorder | kLeft | kTop, 26214, 26214, 0, 0},
            {{0, 1100, 0, 400}, kExactFit, 26214, 13107, 0, 0},
            // noScale: one device pixel per stage pixel whatever the window.
            {{0, 1100, 0, 400}, kNoScale, 13107, 13107, 1100, 0},
            {{0, 1100, 0, 400}, kNoScale | kLeft | kTop, 13107, 13107, 0, 0},
            {{0, 1100, 0, 400}, kNoScale | kRight | kBottom, 13107, 13107, 2200, 0},
            // A window narrower than 16 subpixels scales as if 16 wide.
            {{0, 2, 0, 2}, kExactFit, 95, 131, -4, -4},
        };
        for (const Case& c : cases) {
            list->SetStageMatrix(movie, c.window, 2, c.flags);
            const MATRIX& m = list->m_matrix;
            EXPECT_EQ(m.isFloat, 0);
            EXPECT_EQ(m.a, c.a) << c.flags;
            EXPECT_EQ(m.d, c.d) << c.flags;
            EXPECT_EQ(m.tx, c.tx) << c.flags;
            EXPECT_EQ(m.ty, c.ty) << c.flags;
            EXPECT_EQ(m.tx % 4, 0);
        }
    });
}

TEST_F(StageScaling, UnchangedMatricesRepaintNothingAndHostileRectanglesSaturate)
{
    ASSERT_TRUE(makePlayer());
    inGC([&] {
        DisplayList* list = DisplayList::Create(player);
        ASSERT_NE(list, nullptr);
        RenderTarget* target = list->m_screenTarget;
        target->active = true;
        const SRECT movie = {0, 11000, 0, 8000}, window = {0, 1100, 0, 400};
        list->SetStageMatrix(movie, window, 2, kShowAll);
        EXPECT_GT(target->dirty.count, 0);
        target->ClearDirty();
        list->SetStageMatrix(movie, window, 2, kShowAll);
        EXPECT_EQ(target->dirty.count, 0);
        list->SetStageMatrix(movie, window, 1, kShowAll);
        EXPECT_EQ(target->raster.aaFactor, 2);
        EXPECT_GT(target->dirty.count, 0);

        const SRECT hostileFrames[] = {{0, 0, 0, 0}, {500, -500, 900, -900}, {INT32_MIN / 2, INT32_MAX / 2, 0, 1}};
        const SRECT hostileWindows[] = {{0, 0, 0, 0}, {0, INT32_MAX, 0, INT32_MAX}, {INT32_MIN, INT32_MAX, 5, 4}};
        for (const SRECT& f : hostileFrames) {
            for (const SRECT& w : hostileWindows) {
                for (uint32_t mode : {kShowAll, kNoBorder, kExactFit, kNoScale}) {
                    list->SetStageMatrix(f, w, 2, mode | kRight | kBottom);
                    EXPECT_EQ(list->m_matrix.tx % 4, 0);
                }
            }
        }
        for (float factor : {1e30f, -1e30f}) {
            list->m_displayScale = factor;
            list->SetStageMatrix(movie, window, 2, kNoScale);
            EXPECT_EQ(list->m_matrix.a, factor > 0 ? 400000000 : -400000000);
        }
    });
}

TEST_F(StageScaling, HitTestCacheRunsTheWalkOncePerPointUntilAChange)
{
    ASSERT_TRUE(makePlayer());
    inGC([&] {
        DisplayList* list = DisplayList::Create(player);
        ASSERT_NE(list, nullptr);
        list->m_updatePending = 0;
        EXPECT_EQ(list->HitTestCached({10, 10}, 0), nullptr);
        EXPECT_EQ(list->HitTestCached({10, 10}, 0), nullptr);
        EXPECT_EQ(list->m_hitTestRuns, 1u);
        EXPECT_EQ(list->HitTestCached({10, 10}, 1), nullptr); // other flags
        EXPECT_EQ(list->m_hitTestRuns, 2u);
        // Outside the target's bounds: none, the cached answer untouched.
        EXPECT_EQ(list->HitTestCached({-5, 10}, 1), nullptr);
        EXPECT_EQ(list->HitTestCached({10, 10}, 1), nullptr);
        EXPECT_EQ(list->m_hitTestRuns, 2u);
        // With an update pending every query walks the tree.
        list->MarkChanged();
        list->HitTestCached({10, 10}, 1);
        list->HitTestCached({10, 10}, 1);
        EXPECT_EQ(list->m_hitTestRuns, 4u);
    });
}

} // namespace

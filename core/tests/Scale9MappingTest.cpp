// The scaling grid's cell matrices: corners keep their size, edges and
// centre stretch, margins that do not fit shrink in proportion, and grids
// that cannot apply are refused.

#include "core/tests/TestPlatformPlayer.h"

#include "core/CharacterDef.h"
#include "core/DisplayObject.h"
#include "core/Matrix.h"
#include "core/Scale9Mapping.h"

using namespace coreTest;

namespace {

class Scale9 : public PlayerTest {
protected:
    // A shape of 100 x 60 pixels with a grid 15 pixels in from each side
    // but 15 from top and bottom (the scene's panel).
    void MakePanel()
    {
        panel = SObject::Create(player);
        ASSERT_NE(panel, nullptr);
        def = new CharacterDef(nullptr, 1, kCharShape, 2);
        def->m_bounds = {0, 2000, 0, 1200};
        panel->m_character = def;
        panel->m_kind = kCharShape;
        MatrixIdentity(mapping.outerMatrix, false);
        MatrixIdentity(mapping.gridSpaceMatrix, false);
    }
    void TearDown() override
    {
        if (panel)
            panel->m_character = nullptr;
        delete def;
        PlayerTest::TearDown();
    }
    SPOINT Map(int32_t x, int32_t y)
    {
        SPOINT out;
        mapping.MapPoint({x, y}, out);
        return out;
    }

    SObject* panel = nullptr;
    CharacterDef* def = nullptr;
    Scale9Mapping mapping = {};
    const SRECT grid = {300, 1700, 300, 900};
};

TEST_F(Scale9, CornersKeepTheirSizeAndTheCentreStretches)
{
    ASSERT_TRUE(makePlayer());
    inGC([&] {
        MakePanel();
        MatrixSet(panel->m_matrix, 2.5, 0, 0, 1.5, 2600, 200);
        ASSERT_TRUE(Scale9Mapping::Build(mapping, panel, grid));
        struct Case {
            SPOINT local, expected;
        };
        const Case cases[] = {
            {{150, 150}, {2750, 350}},   // top-left corner: unscaled
            {{300, 300}, {2900, 500}},   // on the grid's minimum: the first cell
            {{1000, 600}, {5100, 1100}}, // centre: stretched
            {{1900, 1100}, {7500, 1900}}, // bottom-right corner: unscaled
            {{1700, 900}, {7300, 1700}}, // on the grid's maximum: the last cell
            {{2000, 0}, {7600, 200}},
        };
        for (const Case& c : cases) {
            const SPOINT p = Map(c.local.x, c.local.y);
            EXPECT_NEAR(p.x, c.expected.x, 1) << c.local.x << "," << c.local.y;
            EXPECT_NEAR(p.y, c.expected.y, 1) << c.local.x << "," << c.local.y;
        }
        SRECT r;
        mapping.MapRect({0, 2000, 0, 1200}, r);
        EXPECT_NEAR(r.xmin, 2600, 1);
        EXPECT_NEAR(r.xmax, 7600, 1);
        EXPECT_NEAR(r.ymax, 2000, 1);
    });
}

TEST_F(Scale9, MarginsThatDoNotFitShrinkAndBadGridsAreRefused)
{
    ASSERT_TRUE(makePlayer());
    inGC([&] {
        MakePanel();
        // Scaled by 0.1: 200 twips wide, margins of 300 + 300.
        MatrixSet(panel->m_matrix, 0.1, 0, 0, 0.1, 0, 0);
        ASSERT_TRUE(Scale9Mapping::Build(mapping, panel, grid));
        const SPOINT left = Map(300, 300), right = Map(1700, 300);
        EXPECT_NEAR(left.x, 100, 1);
        EXPECT_NEAR(right.x, 100, 1); // the centre column is empty
        EXPECT_EQ(Map(2000, 0).x, 200);

        MatrixSet(panel->m_matrix, 1, 0, 0, 1, 0, 0);
        const SRECT bad[] = {{0, 1700, 300, 900},     // touches the left side
                             {300, 2100, 300, 900},   // crosses the right side
                             {900, 300, 300, 900},    // inverted
                             {300, 1700, 300, 1200}}; // touches the bottom
        for (const SRECT& g : bad)
            EXPECT_FALSE(Scale9Mapping::Build(mapping, panel, g));
        MatrixSet(panel->m_matrix, -1, 0, 0, 1, 0, 0); // mirrored
        EXPECT_FALSE(Scale9Mapping::Build(mapping, panel, grid));
        MatrixSet(panel->m_matrix, 0.9, 0.4, -0.4, 0.9, 0, 0); // rotated
        EXPECT_FALSE(Scale9Mapping::Build(mapping, panel, grid));
    });
}

} // namespace

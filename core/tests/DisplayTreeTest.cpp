// Changing the shape of a display tree: insertion by index, removal that
// keeps the object, teardown of deep trees, and masks.

#include "core/tests/TestPlatformPlayer.h"

#include "core/CorePlayer.h"
#include "core/DisplayList.h"
#include "core/DisplayObject.h"
#include "core/Matrix.h"

#include <climits>
#include <cmath>

#include <vector>

using namespace coreTest;

namespace {

class DisplayTree : public PlayerTest {
protected:
    // A main display list with a root; runs body inside the collector.
    void withList(const std::function<void(DisplayList*, SObject*)>& body)
    {
        ASSERT_TRUE(makePlayer());
        inGC([&] {
            DisplayList* list = DisplayList::Create(player);
            ASSERT_NE(list, nullptr);
            player->m_displayList = list;
            body(list, list->m_root);
            player->m_displayList = nullptr;
        });
    }
    SObject* make(int id)
    {
        SObject* obj = SObject::Create(player);
        obj->m_depth = id; // tells the objects apart in the chains
        return obj;
    }
};

std::vector<int32_t> Ids(const SObject* parent)
{
    std::vector<int32_t> out;
    for (const SObject* c = parent->m_firstChild; c; c = c->m_nextSibling)
        out.push_back(c->m_character ? c->m_character->m_id : -1);
    return out;
}

TEST_F(DisplayTree, AddChildAtInsertsByIndexAndMovesBetweenParents)
{
    withList([&](DisplayList*, SObject* root) {
        CharacterDef defs[4] = {{nullptr, 0, kCharShape, 2}, {nullptr, 1, kCharShape, 2},
                                {nullptr, 2, kCharShape, 2}, {nullptr, 3, kCharShape, 2}};
        SObject* objs[4];
        for (int i = 0; i < 4; i++) {
            objs[i] = make(i);
            objs[i]->m_character = &defs[i];
        }
        struct Step {
            int child;
            int32_t index;
            std::vector<int32_t> after;
        };
        const Step steps[] = {
            {0, 0, {0}},
            {1, 99, {0, 1}},       // past the end appends
            {2, 0, {2, 0, 1}},     // index 0 goes first
            {3, 2, {2, 0, 3, 1}},
            {2, 2, {0, 3, 2, 1}},  // a move inside the container: the index
                                   // counts without the child
        };
        for (const Step& s : steps) {
            ASSERT_TRUE(AddChildAt(objs[s.child], root, s.index, true));
            EXPECT_EQ(Ids(root), s.after);
            EXPECT_EQ(objs[s.child]->m_parent.value(), root);
            EXPECT_EQ(objs[s.child]->m_depth, kDetachedDepth);
            EXPECT_TRUE(objs[s.child]->m_flags & kObjScriptControlled);
            EXPECT_FALSE(objs[s.child]->m_flags & kObjDetached);
        }
        // Into another parent: off the old chain.
        ASSERT_TRUE(AddChildAt(objs[1], objs[0], 0, true));
        EXPECT_EQ(Ids(root), (std::vector<int32_t>{0, 3, 2}));
        EXPECT_EQ(Ids(objs[0]), (std::vector<int32_t>{1}));

        // Refused: a container inside the child's subtree, the child
        // itself, and a child whose parent's chain does not hold it.
        EXPECT_FALSE(AddChildAt(objs[0], objs[1], 0, true));
        EXPECT_FALSE(AddChildAt(root, root, 0, true));
        EXPECT_FALSE(AddChildAt(nullptr, root, 0, true));
        EXPECT_EQ(Ids(objs[1]), std::vector<int32_t>{});
        SObject* stray = make(9);
        stray->m_parent = root;
        EXPECT_FALSE(AddChildAt(stray, objs[3], 0, true));
        EXPECT_TRUE(player->m_abortScript);
        EXPECT_EQ(Ids(objs[3]), std::vector<int32_t>{});
    });
}

TEST_F(DisplayTree, RemoveObjectKeepsTheObjectDetachedAndForgetsWhatTrackedIt)
{
    withList([&](DisplayList* list, SObject* root) {
        SObject* a = make(1);
        SObject* b = make(2);
        SObject* inner = make(3);
        ASSERT_TRUE(AddChildAt(a, root, 0, false));
        ASSERT_TRUE(AddChildAt(b, root, 1, false));
        ASSERT_TRUE(AddChildAt(inner, a, 0, false));
        list->SetFirstTracker(inner);
        list->m_trackers[0].state = ButtonTracker::kOver;
        list->SetSecondTracker(b);
        player->m_dragObject = inner;
        player->m_dragging = true;

        player->RemoveObject(a, true);
        EXPECT_EQ(a->m_parent.value(), nullptr);
        EXPECT_EQ(a->m_nextSibling.value(), nullptr);
        EXPECT_EQ(a->m_depth, kDetachedDepth);
        EXPECT_EQ(a->m_flags & (kObjScriptControlled | kObjDetached), uint32_t(kObjScriptControlled | kObjDetached));
        EXPECT_EQ(root->m_firstChild.value(), b);
        EXPECT_EQ(inner->m_parent.value(), a); // the subtree stays whole
        EXPECT_EQ(list->GetFirstTracked(), nullptr);
        EXPECT_EQ(list->m_trackers[0].state, ButtonTracker::kIdle);
        EXPECT_EQ(list->m_trackers[0].parentIdentity, ButtonTracker::kNoParent);
        EXPECT_EQ(list->m_trackers[1].Button(), b);
        EXPECT_EQ(player->m_dragObject, nullptr);

        player->RemoveObject(a, true); // no parent: nothing
        ASSERT_TRUE(AddChildAt(a, root, 0, false));
        EXPECT_EQ(root->m_firstChild.value(), a);
        EXPECT_EQ(a->m_nextSibling.value(), b);
    });
}

TEST_F(DisplayTree, DeepTreesAreWalkedAndTornDownWithoutRecursion)
{
    // Deep enough to overflow the native stack of a recursive walk under
    // the sanitizers.
    constexpr int kDepth = 200000;
    withList([&](DisplayList* list, SObject* root) {
        SObject* top = make(0);
        ASSERT_TRUE(AddChildAt(top, root, 0, false));
        SObject* bottom = top;
        for (int i = 1; i < kDepth; i++) {
            SObject* child = make(i);
            ASSERT_NE(child, nullptr);
            // A sibling at every level makes the walks climb as well.
            ASSERT_TRUE(AddChildAt(make(-i), bottom, 0, false));
            ASSERT_TRUE(AddChildAt(child, bottom, 1, false));
            child->m_matrix.tx = 20; // one pixel further right per level
            bottom = child;
        }
        CharacterDef dot(nullptr, 1, kCharShape, 2);
        dot.m_bounds = SRECT{-10, 10, -10, 10};
        bottom->m_character = &dot;
        bottom->m_kind = kCharShape;
        SRECT bounds;
        top->GetBoundsUnder(nullptr, &bounds, true, false, false);
        EXPECT_EQ(bounds.xmin, 20 * (kDepth - 1) - 10);
        EXPECT_EQ(bounds.xmax, 20 * (kDepth - 1) + 10);
        EXPECT_EQ(bounds.ymin, -10);
        top->GetBoundsUnder(nullptr, &bounds, true, false, true);
        EXPECT_TRUE(RectIsEmpty(bounds));
        SObject* maskOwner = make(-1);
        ASSERT_TRUE(AddChildAt(maskOwner, root, 1, false));
        ASSERT_TRUE(maskOwner->SetMask(bottom));
        list->SetFirstTracker(bottom);
        top->InvalidateSubtree();
        top->RebindSubtree();
        top->UnbindSubtree(list);

        EXPECT_TRUE(player->DestroyObject(&root->m_firstChild, list));
        EXPECT_EQ(root->m_firstChild.value(), maskOwner);
        EXPECT_EQ(bottom->m_parent.value(), nullptr);
        EXPECT_EQ(top->m_firstChild.value(), nullptr);
        // The mask link is cut on both sides, the tracker forgets.
        EXPECT_EQ(maskOwner->Aux()->maskPartner.value(), nullptr);
        EXPECT_EQ(bottom->Aux()->maskPartner.value(), nullptr);
        EXPECT_FALSE(bottom->m_flags & kObjIsMask);
        EXPECT_EQ(list->GetFirstTracked(), nullptr);
        bottom->m_character = nullptr;
    });
    // Every torn-down object is collected now, finalizers touching only
    // their own memory.
    inGC([&] { gc->collect(false, true); });
}

TEST_F(DisplayTree, MasksRefuseTheObjectItsFamilyAndLoops)
{
    withList([&](DisplayList*, SObject* root) {
        SObject* m1 = make(1);
        SObject* m2 = make(2);
        SObject* b1 = make(3);
        SObject* b2 = make(4);
        AddChildAt(m1, root, 0, false);
        AddChildAt(m2, root, 1, false);
        AddChildAt(b2, m1, 0, false);
        AddChildAt(b1, m2, 0, false);

        EXPECT_FALSE(m1->SetMask(m1));
        EXPECT_FALSE(b2->SetMask(m1)); // an ancestor
        EXPECT_FALSE(m1->SetMask(b2)); // a descendant
        EXPECT_EQ(m1->Aux()->maskPartner.value(), nullptr);

        // m1 masks b1 (under m2); m2 masking b2 (under m1) would close a
        // loop: a change of b2 marks m1, which marks b1, which marks m2 ...
        ASSERT_TRUE(b1->SetMask(m1));
        EXPECT_TRUE(m1->m_flags & kObjIsMask);
        EXPECT_EQ(m1->Aux()->maskPartner.value(), b1);
        EXPECT_FALSE(b2->SetMask(m2));
        EXPECT_FALSE(m2->m_flags & kObjIsMask);

        // A mask taken by another object leaves the first one unmasked.
        SObject* c = make(5);
        AddChildAt(c, root, 2, false);
        ASSERT_TRUE(c->SetMask(m1));
        EXPECT_EQ(b1->Aux()->maskPartner.value(), nullptr);
        EXPECT_EQ(m1->Aux()->maskPartner.value(), c);
        c->SetClipDepth(5);
        ASSERT_TRUE(c->SetMask(nullptr));
        EXPECT_EQ(c->Aux()->clipDepth, 0); // a masked object is no clip layer
        EXPECT_FALSE(m1->m_flags & kObjIsMask);
        EXPECT_EQ(m1->Aux()->maskPartner.value(), nullptr);
    });
}

TEST_F(DisplayTree, MatricesGivenByScriptSetTheCachedScalesAndRotation)
{
    struct Case {
        float a, b, c, d;
        double xScale, yScale, rotation;
    };
    const float nan = std::nanf("");
    const Case cases[] = {
        {2, 0, 0, 1, 200, 100, 0},     // x scale straight from a
        {-1, 0, 0, 1, -100, 100, 0},
        {1, 0, 0, 3, 100, 300, 0},     // y scale straight from d
        {0, 1, -1, 0, 100, 100, 90},   // a quarter turn
        {1, 0, 0, -2, 100, -200, 0},   // a mirror negates the y scale
    };
    withList([&](DisplayList*, SObject* root) {
        player->m_rootSwfVersion = 9;
        SObject* obj = make(1);
        AddChildAt(obj, root, 0, false);
        for (const Case& c : cases) {
            MATRIX m;
            MatrixIdentity(m, true);
            m.a = MatrixWord(c.a);
            m.b = MatrixWord(c.b);
            m.c = MatrixWord(c.c);
            m.d = MatrixWord(c.d);
            obj->SetMatrix(m);
            EXPECT_DOUBLE_EQ(obj->m_xScale, c.xScale) << c.a << " " << c.b << " " << c.c << " " << c.d;
            EXPECT_DOUBLE_EQ(obj->m_yScale, c.yScale);
            EXPECT_NEAR(obj->m_rotation, c.rotation, 1e-9);
            // The same matrix read back through the cached path.
            obj->UpdateCachedTransform();
            EXPECT_NEAR(std::fabs(obj->m_xScale), std::fabs(c.xScale), 1e-4);
        }
        obj->UpdateCachedTransform();
        EXPECT_NEAR(obj->m_rotation, 0, 1e-3);
        // Coefficients no integer holds still give defined angles.
        MATRIX bad;
        MatrixIdentity(bad, true);
        bad.a = MatrixWord(nan);
        bad.b = MatrixWord(3e30f);
        obj->SetMatrix(bad);
        obj->UpdateCachedTransform();
        EXPECT_GE(obj->m_xAxisAngle, -180 * 65536);
        EXPECT_LE(obj->m_xAxisAngle, 180 * 65536);
    });
}

TEST_F(DisplayTree, BoundsUnderAMatrixApplyEachChildsMatrixFirst)
{
    withList([&](DisplayList*, SObject* root) {
        CharacterDef square(nullptr, 1, kCharShape, 2);
        square.m_bounds = SRECT{0, 100, 0, 100};
        SObject* parent = make(1);
        SObject* child = make(2);
        AddChildAt(parent, root, 0, false);
        AddChildAt(child, parent, 0, false);
        child->m_character = &square;
        child->m_kind = kCharShape;
        child->m_matrix.tx = 200;
        MATRIX scale;
        MatrixIdentity(scale);
        scale.a = scale.d = 2 << 16;
        scale.tx = 1000;
        SRECT r;
        parent->GetBoundsUnder(&scale, &r, false, false, false);
        // (x + 200) x 2 + 1000 for x in 0 .. 100.
        EXPECT_EQ(r.xmin, 1400);
        EXPECT_EQ(r.xmax, 1600);
        EXPECT_EQ(r.ymin, 0);
        EXPECT_EQ(r.ymax, 200);
        child->m_character = nullptr;
    });
}

std::vector<int32_t> Depths(const SObject* parent)
{
    std::vector<int32_t> out;
    for (const SObject* c = parent->m_firstChild; c; c = c->m_nextSibling)
        out.push_back(c->m_depth);
    return out;
}

TEST_F(DisplayTree, DepthSwapsKeepTheChainsInDepthOrder)
{
    withList([&](DisplayList*, SObject* root) {
        SObject* other = make(0);
        AddChildAt(other, root, 0, false);
        std::vector<SObject*> objs;
        for (int32_t d : {1, 2, 5, 9}) {
            SObject* o = make(d);
            AddChildAt(o, root, 99, false);
            o->m_depth = d;
            objs.push_back(o);
        }
        other->m_depth = -1;
        struct Case {
            int32_t from, to;
            std::vector<int32_t> after;
        };
        const Case cases[] = {
            {1, 2, {-1, 1, 2, 5, 9}},  // neighbours change places
            {9, 1, {-1, 1, 2, 5, 9}},  // far apart
            {5, 7, {-1, 1, 2, 7, 9}},  // to a free depth
            {3, 4, {-1, 1, 2, 7, 9}},  // nothing at the first depth
            {2, 2, {-1, 1, 2, 7, 9}},
        };
        for (const Case& c : cases) {
            SObject* moved = nullptr;
            for (SObject* o = root->m_firstChild; o; o = o->m_nextSibling)
                if (o->m_depth == c.from)
                    moved = o;
            SObject::SwapDepths(root, c.from, root, c.to);
            EXPECT_EQ(Depths(root), c.after) << c.from << " " << c.to;
            if (moved && c.from != c.to) {
                EXPECT_EQ(moved->m_depth, c.to);
            }
        }
        // Into its own subtree: refused.
        SObject* inner = make(3);
        AddChildAt(inner, objs[0], 0, false);
        inner->m_depth = 3;
        SObject::SwapDepths(root, objs[0]->m_depth, objs[0], 4);
        EXPECT_EQ(objs[0]->m_parent.value(), root);

        // A clip waiting for its unload handlers sits at the complement of
        // its depth, before every timeline depth.
        VXgc::GCMember<SObject>* link = &root->m_firstChild;
        while (*link != objs[1])
            link = &(*link)->m_nextSibling;
        *link = objs[1]->m_nextSibling.value();
        objs[1]->m_nextSibling = nullptr;
        ASSERT_EQ(objs[1]->m_depth, 9); // the swaps took it from 2 to 1 to 9
        SObject::MoveToUnloadDepth(root, objs[1]);
        EXPECT_EQ(objs[1]->m_depth, -10);
        EXPECT_EQ(root->m_firstChild.value(), objs[1]);
        EXPECT_EQ(Depths(root), (std::vector<int32_t>{-10, -1, 1, 2, 7}));
    });
}

TEST_F(DisplayTree, GlobalColorTransformsApplyTheAncestorsFromTheTop)
{
    withList([&](DisplayList*, SObject* root) {
        SObject* outer = make(1);
        SObject* inner = make(2);
        SObject* leaf = make(3);
        AddChildAt(outer, root, 0, false);
        AddChildAt(inner, outer, 0, false);
        AddChildAt(leaf, inner, 0, false);
        CXFORM half{kCxformHasMult | kCxformHasAdd, 256, 0, 128, 40, 256, 0, 256, 0};
        CXFORM redder{kCxformHasAdd, 256, 0, 256, 100, 256, 0, 256, 0};
        outer->SetColorTransform(half);
        inner->SetColorTransform(redder);
        CXFORM g;
        leaf->GetGlobalColorTransform(&g);
        // half then redder: red mul 128, add 40 + 128 x 100 >> 8 = 90.
        EXPECT_EQ(g.rMult, 128);
        EXPECT_EQ(g.rAdd, 90);
        EXPECT_EQ(g.gMult, 256);
        EXPECT_EQ(g.flags, kCxformHasMult | kCxformHasAdd);
        // Channels that would leave 16 bits saturate.
        CXFORM loud{kCxformHasMult, 256, 0, 32000, 0, 256, 0, 256, 0};
        outer->SetColorTransform(loud);
        inner->SetColorTransform(loud);
        leaf->SetColorTransform(loud);
        leaf->GetGlobalColorTransform(&g);
        EXPECT_EQ(g.rMult, INT16_MAX);
        root->GetGlobalColorTransform(&g);
        EXPECT_EQ(g.rMult, 256);
    });
}

} // namespace

// Placing, moving and removing display objects by depth.

#include "core/tests/TestPlatformPlayer.h"

#include "core/CharacterDef.h"
#include "core/CorePlayer.h"
#include "core/DisplayList.h"
#include "core/DisplayObject.h"
#include "core/Matrix.h"
#include "core/PlacementRecord.h"
#include "platform/PlatformSettings.h"

#include <vector>

using namespace coreTest;

namespace {

using DisplayPlacement = PlayerTest;

std::vector<int32_t> Depths(const SObject* parent)
{
    std::vector<int32_t> out;
    for (const SObject* c = parent->m_firstChild; c; c = c->m_nextSibling)
        out.push_back(c->m_depth);
    return out;
}

PlacementRecord Record(CharacterDef* def, int32_t depth, uint32_t flags)
{
    PlacementRecord rec;
    rec.character = def;
    rec.depth = depth;
    rec.flags = flags;
    return rec;
}

TEST_F(DisplayPlacement, PlacesInDepthOrderAndStoresTheRecord)
{
    PlatformSettings::Get().errorReportingEnable = true;
    ASSERT_TRUE(makePlayer());
    player->texts = {{114, "Warning: Failed to place object at depth %d."},
                     {115, "Warning: Failed to place object: missing character"}};
    TraceCapture trace;
    inGC([&] {
        CharacterDef shape(nullptr, 1, kCharShape, 2);
        DisplayList* list = DisplayList::Create(player);
        ASSERT_NE(list, nullptr);
        SObject* root = list->m_root;
        for (int32_t d : {5, 1, 3})
            ASSERT_NE(PlaceObject(player, root, Record(&shape, d, kPlaceCharacter)), nullptr);
        EXPECT_EQ(Depths(root), (std::vector<int32_t>{1, 3, 5}));

        PlacementRecord rec = Record(&shape, 7, kPlaceCharacter | kPlaceClipDepth | kPlaceRatio | kPlaceMatrix);
        rec.clipDepth = 0xFFFF;
        rec.ratio = 65535;
        rec.matrix.tx = 200;
        rec.cxform.rAdd = 10;
        SObject* obj = PlaceObject(player, root, rec);
        ASSERT_NE(obj, nullptr);
        EXPECT_EQ(obj->Aux()->clipDepth, 0xFFFF);
        EXPECT_EQ(obj->Aux()->ratio, 65535);
        EXPECT_EQ(obj->Aux()->colorTransform.rAdd, 10);
        EXPECT_EQ(obj->m_matrix.tx, 200);
        EXPECT_EQ(obj->m_kind, kCharShape);
        EXPECT_EQ(obj->m_parent.value(), root);
        EXPECT_TRUE(obj->m_flags & kObjVisible);
        EXPECT_TRUE(obj->m_flags & kObjChanged);
        EXPECT_TRUE(root->m_flags & kObjSubtreeChanged);

        // An occupied depth of a movie without version (older than 6): both
        // stay, the new one first in the chain, with the warning.
        SObject* second = PlaceObject(player, root, Record(&shape, 3, kPlaceCharacter));
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(Depths(root), (std::vector<int32_t>{1, 3, 3, 5, 7}));
        EXPECT_EQ(root->m_firstChild->m_nextSibling.value(), second);
        ASSERT_EQ(trace.lines.size(), 1u);
        EXPECT_EQ(trace.lines[0], "Warning: Failed to place object at depth 3.\n");

        EXPECT_EQ(PlaceObject(player, root, Record(nullptr, 9, kPlaceCharacter)), nullptr);
        EXPECT_TRUE(player->m_abortScript);
        player->m_abortScript = false;
        EXPECT_EQ(trace.lines.size(), 2u);
    });
}

TEST_F(DisplayPlacement, MovesChangeOnlyTheFlaggedFields)
{
    ASSERT_TRUE(makePlayer());
    inGC([&] {
        CharacterDef shape(nullptr, 1, kCharShape, 2);
        CharacterDef other(nullptr, 2, kCharMorph, 46);
        CharacterDef sprite(nullptr, 3, kCharSprite, 39);
        DisplayList* list = DisplayList::Create(player);
        SObject* root = list->m_root;
        SObject* obj = PlaceObject(player, root, Record(&shape, 2, kPlaceCharacter));
        ASSERT_NE(obj, nullptr);

        PlacementRecord move = Record(&sprite, 2, kPlaceMove | kPlaceCharacter | kPlaceRatio);
        move.ratio = 40000;
        EXPECT_EQ(MoveObject(player, root, move), obj);
        EXPECT_EQ(obj->m_character, &shape); // a shape never becomes a sprite
        EXPECT_EQ(obj->Aux()->ratio, 40000);
        EXPECT_EQ(obj->m_matrix.tx, 0);

        move = Record(&other, 2, kPlaceMove | kPlaceCharacter | kPlaceMatrix);
        move.matrix.tx = 99;
        EXPECT_EQ(MoveObject(player, root, move), obj);
        EXPECT_EQ(obj->m_character, &other);
        EXPECT_EQ(obj->m_kind, kCharMorph);
        EXPECT_EQ(obj->m_matrix.tx, 99);

        EXPECT_EQ(MoveObject(player, root, Record(nullptr, 3, kPlaceMove | kPlaceMatrix)), nullptr);
        obj->m_flags |= kObjScriptControlled;
        EXPECT_EQ(MoveObject(player, root, move), nullptr);
    });
}

TEST_F(DisplayPlacement, RemovalCutsTheLinksOfTheWholeSubtree)
{
    ASSERT_TRUE(makePlayer());
    inGC([&] {
        CharacterDef shape(nullptr, 1, kCharShape, 2);
        DisplayList* list = DisplayList::Create(player);
        SObject* root = list->m_root;
        SObject* a = PlaceObject(player, root, Record(&shape, 1, kPlaceCharacter));
        SObject* b = PlaceObject(player, root, Record(&shape, 2, kPlaceCharacter));
        // A deep chain under a, linked by hand (placement caps the depth):
        // cutting it must not recurse.
        SObject* p = a;
        for (int i = 0; i < 100000; i++) {
            SObject* child = SObject::Create(player);
            child->m_parent = p;
            child->m_depth = 1;
            p->m_firstChild = child;
            p = child;
        }
        SObject* deepest = p;
        SObject* sibling = PlaceObject(player, a, Record(&shape, 4, kPlaceCharacter));
        // b masks a descendant of a.
        b->m_flags |= kObjIsMask;
        b->SetMaskPartner(deepest);
        deepest->SetMaskPartner(b);

        EXPECT_EQ(RemoveObjectAtDepth(player, root, 3, nullptr), nullptr);
        EXPECT_EQ(RemoveObjectAtDepth(player, root, 1, nullptr), a);
        EXPECT_EQ(Depths(root), (std::vector<int32_t>{2}));
        EXPECT_EQ(a->m_depth, kDetachedDepth);
        EXPECT_TRUE(a->m_flags & kObjDetached);
        EXPECT_EQ(a->m_parent.value(), nullptr);
        EXPECT_EQ(a->m_firstChild.value(), nullptr);
        EXPECT_EQ(deepest->m_parent.value(), nullptr);
        EXPECT_EQ(sibling->m_parent.value(), nullptr);
        EXPECT_EQ(b->Aux()->maskPartner.value(), nullptr);
        EXPECT_FALSE(b->m_flags & kObjIsMask);
        EXPECT_EQ(deepest->Aux()->maskPartner.value(), nullptr);
    });
    gc->collect();
}

} // namespace

// Display objects: the shared side record and its copy on write, and the
// change marking up the tree.

#include "core/tests/TestPlatformPlayer.h"

#include "core/CorePlayer.h"
#include "core/DisplayList.h"
#include "core/DisplayObject.h"
#include "vxgc/GC.h"

using namespace coreTest;

namespace {

using DisplayObject = PlayerTest;

// Links child under parent at the end of its chain (placement's job once
// it exists).
void Attach(SObject* parent, SObject* child)
{
    child->m_parent = parent;
    SObject** link = &parent->m_firstChild.t;
    while (*link)
        link = &(*link)->m_nextSibling.t;
    *link = child;
}

TEST_F(DisplayObject, NewObjectSharesTheDefaultsUntilAValueChanges)
{
    ASSERT_TRUE(makePlayer());
    inGC([&] {
        SObject* obj = SObject::Create(player);
        ASSERT_NE(obj, nullptr);
        EXPECT_FALSE(obj->HasPrivateAux());
        EXPECT_EQ(obj->Aux(), player->m_objectAuxData);
        EXPECT_EQ(obj->m_kind, -1);
        EXPECT_EQ(obj->m_name.word, ScriptAtom::kUndefined);
        EXPECT_TRUE(RectIsEmpty(obj->m_deviceBounds));
        EXPECT_EQ(obj->GetSwfVersion(), 14);
        EXPECT_EQ(obj->Aux()->tabIndex, -1);
        EXPECT_EQ(obj->Aux()->blendMode, 1);
        EXPECT_EQ(obj->GetFocusRect(), -1);
        EXPECT_EQ(obj->Aux()->colorTransform.aMult, 256);

        // Writing the values already held keeps the shared record.
        obj->SetBlendMode(1);
        obj->ClearTabIndex();
        obj->SetFocusRect(-1);
        obj->SetClipDepth(0);
        SRECT empty;
        RectSetEmpty(empty);
        obj->SetScale9Grid(empty);
        obj->SetColorTransform(player->m_objectAuxData->colorTransform);
        EXPECT_FALSE(obj->HasPrivateAux());

        // The first change makes an own record with every other default.
        obj->SetClipDepth(0xFFFF);
        ASSERT_TRUE(obj->HasPrivateAux());
        EXPECT_EQ(obj->Aux()->clipDepth, 0xFFFF); // unsigned: clips every depth
        EXPECT_EQ(obj->Aux()->blendMode, 1);
        EXPECT_EQ(obj->Aux()->tabIndex, -1);
        EXPECT_EQ(obj->Aux()->flags, 2u);
        EXPECT_EQ(obj->Aux()->ratio, 0);
        EXPECT_EQ(player->m_objectAuxData->clipDepth, 0);

        obj->SetRatio(65535);
        EXPECT_EQ(obj->Aux()->ratio, 65535);
        obj->SetFocusRect(0);
        EXPECT_EQ(obj->GetFocusRect(), 0);
        obj->SetFocusRect(1);
        EXPECT_EQ(obj->GetFocusRect(), 1);
        obj->SetFocusRect(-1);
        EXPECT_EQ(obj->GetFocusRect(), -1);
        EXPECT_EQ(obj->Aux()->flags & 3u, 3u);
    });
}

TEST_F(DisplayObject, ModifyMarksAncestorsUpToTheFirstMarked)
{
    ASSERT_TRUE(makePlayer());
    inGC([&] {
        DisplayList* list = DisplayList::Create(player);
        ASSERT_NE(list, nullptr);
        player->m_displayList = list;
        SObject* root = list->m_root;
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->m_flags, uint32_t(kObjVisible));
        SObject* a = SObject::Create(player);
        SObject* b = SObject::Create(player);
        SObject* c = SObject::Create(player);
        Attach(root, a);
        Attach(a, b);
        Attach(b, c);
        EXPECT_TRUE(SObject::IsInParentChain(c, root));
        EXPECT_TRUE(SObject::IsInParentChain(c, c));
        EXPECT_FALSE(SObject::IsInParentChain(a, c));
        EXPECT_FALSE(SObject::IsInParentChain(nullptr, root));
        EXPECT_EQ(c->GetDisplayList(), list);

        bool textChanged = true;
        c->Modify(kObjChanged, &textChanged);
        EXPECT_FALSE(textChanged);
        EXPECT_EQ(list->m_updatePending, 1);
        EXPECT_EQ(c->m_flags, uint32_t(kObjChanged));
        EXPECT_EQ(b->m_flags, uint32_t(kObjSubtreeChanged));
        EXPECT_EQ(a->m_flags, uint32_t(kObjSubtreeChanged));
        EXPECT_EQ(root->m_flags, uint32_t(kObjVisible | kObjSubtreeChanged));

        // A parent already marked stops the walk: the grandparent, cleared
        // by hand, stays clear.
        a->m_flags = 0;
        b->Modify(kObjChanged, nullptr);
        EXPECT_EQ(b->m_flags, uint32_t(kObjChanged | kObjSubtreeChanged));
        EXPECT_EQ(a->m_flags, 0u);
        SObject* d = SObject::Create(player);
        Attach(b, d);
        d->Modify(kObjChanged, nullptr);
        EXPECT_EQ(a->m_flags, 0u);

        // PropagateChange marks the ancestors, never the object itself.
        b->m_flags = 0;
        SObject::PropagateChange(c);
        EXPECT_EQ(c->m_flags, uint32_t(kObjChanged));
        EXPECT_EQ(b->m_flags, uint32_t(kObjSubtreeChanged));
        player->m_displayList = nullptr;
    });
}

TEST_F(DisplayObject, MaskCycleEndsTheMarking)
{
    ASSERT_TRUE(makePlayer());
    inGC([&] {
        // Two masks that mask each other's subtree through cached surfaces:
        // the marking must end.
        SObject* a = SObject::Create(player);
        SObject* b = SObject::Create(player);
        SObject* x = SObject::Create(player);
        SObject* y = SObject::Create(player);
        Attach(x, a);
        Attach(y, b);
        int surface = 0;
        for (SObject* o : {a, b, x, y}) {
            ASSERT_TRUE(o->MakeAuxPrivate());
            const_cast<SObjectAuxiliaryData*>(o->Aux())->cacheSurface = &surface;
        }
        a->m_flags = b->m_flags = kObjIsMask;
        a->SetMaskPartner(b);
        b->SetMaskPartner(a);
        a->Modify(kObjChanged, nullptr);
        EXPECT_TRUE(b->m_flags & kObjChanged);
        EXPECT_TRUE(x->m_flags & kObjSubtreeChanged);
        EXPECT_TRUE(y->m_flags & kObjSubtreeChanged);
        for (SObject* o : {a, b, x, y})
            const_cast<SObjectAuxiliaryData*>(o->Aux())->cacheSurface = nullptr;
    });
}

TEST_F(DisplayObject, ObjectsAreCollectedWithTheirSideRecords)
{
    ASSERT_TRUE(makePlayer());
    inGC([&] {
        for (int i = 0; i < 1000; i++) {
            SObject* o = SObject::Create(player);
            ASSERT_NE(o, nullptr);
            o->SetTabIndex(i);
        }
    });
    gc->collect();
    gc->collect();
    // The shared record survives: the player holds it.
    EXPECT_EQ(player->m_objectAuxData->tabIndex, -1);
}

} // namespace

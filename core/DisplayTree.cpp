// Changing the shape of a display tree: inserting a child at an index,
// taking a child off while keeping it alive, destroying a removed subtree,
// masks, and the walks that keep a subtree bound to its place.
//
// Every walk over a subtree is a loop over the parent and sibling links:
// content can nest objects as deep as memory allows, and neither the
// teardown nor any other walk may deepen the native stack with it.
//
// Torn-down objects are not freed here: the collector reclaims them once
// nothing holds them. Their links to other objects (parent, siblings, mask
// partner, trackers, the drag, the timeline) are cut at teardown, because
// the finalizer may run in the same sweep as the objects those links name.

#include "core/CorePlayer.h"
#include "core/DisplayList.h"
#include "core/DisplayObject.h"
#include "core/ScriptPlayer.h"
#include "vxgc/GC.h"
#include "vxgc/GCWeakRef.h"

namespace {

// Set with kObjChanged when an object's mask link changes.
constexpr uint32_t kObjMaskChanged = 0x20000000u;
// A loop of masks longer than this is refused as if it closed.
constexpr int kMaxMaskChain = 64;

// The object after obj in a pre-order walk of top's subtree, or null.
SObject* NextInSubtree(SObject* obj, const SObject* top)
{
    if (SObject* child = obj->m_firstChild)
        return child;
    while (obj != top) {
        if (SObject* next = obj->m_nextSibling)
            return next;
        obj = obj->m_parent;
    }
    return nullptr;
}

// Pre-order (the object, then its children); f must not change links.
template <typename F> void ForEachInSubtree(SObject* top, F f)
{
    for (SObject* obj = top; obj; obj = NextInSubtree(obj, top))
        f(obj);
}

SObject* FirstLeaf(SObject* obj)
{
    while (SObject* child = obj->m_firstChild)
        obj = child;
    return obj;
}

// Children before their parent, top last; f may cut the links of the
// object it is given (the next step is read before it runs).
template <typename F> void ForEachChildrenFirst(SObject* top, F f)
{
    SObject* obj = FirstLeaf(top);
    for (;;) {
        SObject* next = nullptr;
        if (obj != top)
            next = obj->m_nextSibling ? FirstLeaf(obj->m_nextSibling) : obj->m_parent.value();
        f(obj);
        if (obj == top)
            return;
        obj = next;
    }
}

void InvalidateChildArray(SObject* parent)
{
    parent->m_flags |= kObjChildArrayStale;
    parent->m_childCount = 0;
}

// The link that holds obj in its parent's chain, or null when the chain
// does not hold it.
VXgc::GCMember<SObject>* FindLink(SObject* obj)
{
    SObject* parent = obj->m_parent;
    if (!parent)
        return nullptr;
    VXgc::GCMember<SObject>* link = &parent->m_firstChild;
    while (*link && *link != obj)
        link = &(*link)->m_nextSibling;
    return *link ? link : nullptr;
}

// The area the object covered, invalidated on its list's screen target.
void InvalidateDrawnArea(SObject* obj)
{
    if (!(obj->m_flags & kObjDrawn))
        return;
    if (DisplayList* list = obj->GetDisplayList())
        list->InvalidateRect(obj->m_deviceBounds);
}

// Unlinks mask and masked: the mask (flag 0x200 side) shows again and the
// masked object draws unmasked.
void CutMaskLink(SObject* obj)
{
    SObject* partner = obj->Aux()->maskPartner;
    if (!partner)
        return;
    if (partner->Aux()->maskPartner == obj)
        partner->SetMaskPartner(nullptr);
    if (partner->m_flags & kObjIsMask) {
        partner->m_flags &= ~uint32_t(kObjIsMask);
        if (partner->m_parent)
            partner->Modify(kObjChanged | kObjMaskChanged, nullptr);
    }
    obj->SetMaskPartner(nullptr);
    obj->m_flags &= ~uint32_t(kObjIsMask);
}

} // namespace

// ---- Tracker upkeep ----------------------------------------------------

void ButtonTracker::SetButton(CorePlayer* player, SObject* obj)
{
    button = obj ? player->m_gc->getWeakRef(obj) : nullptr;
}

SObject* ButtonTracker::Button() const
{
    return button ? static_cast<SObject*>(button->get()) : nullptr;
}

void ButtonTracker::Clear()
{
    button = nullptr;
    state = kIdle;
    parentIdentity = kNoParent;
    definition = nullptr;
    depth = 0;
    ratio = 0;
}

void DisplayList::ForgetTrackedObject(SObject* obj, bool subtree)
{
    for (ButtonTracker& tracker : m_trackers) {
        SObject* button = tracker.Button();
        if (button && (button == obj || (subtree && SObject::IsInParentChain(button, obj))))
            tracker.Clear();
    }
    SObject* focus = m_focusRectObject;
    if (focus && (focus == obj || (subtree && SObject::IsInParentChain(focus, obj)))) {
        UpdateDirtyRect(focus);
        RectSetEmpty(m_focusRectBounds);
        m_focusRectObject = nullptr;
    }
}

void DisplayList::DropTrackedObject(SObject* obj)
{
    for (ButtonTracker& tracker : m_trackers) {
        if (tracker.Button() == obj)
            tracker.button = nullptr;
    }
    if (m_focusRectObject == obj) {
        UpdateDirtyRect(obj);
        RectSetEmpty(m_focusRectBounds);
        m_focusRectObject = nullptr;
    }
}

// ---- Teardown ----------------------------------------------------------

void SObject::CutLinks()
{
    // The live-object count and the definition's use end with the object;
    // a timeline whose root goes stops with it.
    if (!(m_flags & kObjDetached)) {
        ReleaseCharacterUse(m_character);
        if (m_player->m_placedObjects > 0)
            m_player->m_placedObjects--;
    }
    if (m_thread && m_thread->m_rootObject == this)
        m_thread->SetRootObject(nullptr);
    CutMaskLink(this);
    if (Aux()->placementAnchor)
        SetPlacementAnchor(nullptr);
    if (m_player->m_dragObject == this) {
        m_player->m_dragObject = nullptr;
        m_player->m_dragging = false;
    }
    if (DisplayList* list = GetDisplayList()) {
        list->DropTrackedObject(this);
        list->ForgetObject(this);
    }
    m_thread = nullptr;
    m_parent = nullptr;
    m_nextSibling = nullptr;
    m_firstChild = nullptr;
    m_flags |= kObjDetached;
}

SObject* SObject::DeleteChildren()
{
    SObject* first = m_firstChild;
    m_firstChild = nullptr;
    InvalidateChildArray(this);
    // Each former child with its subtree, children before parents; the
    // children keep their own links until their turn.
    for (SObject* child = first; child;) {
        SObject* next = child->m_nextSibling;
        ForEachChildrenFirst(child, [](SObject* obj) {
            InvalidateDrawnArea(obj);
            obj->CutLinks();
        });
        child = next;
    }
    return this;
}

bool CorePlayer::DestroyObject(VXgc::GCMember<SObject>* link, DisplayList* list)
{
    SObject* obj = link ? link->value() : nullptr;
    if (!obj)
        return false;
    // A clip waits for its unload handlers only when one would run; without
    // the classic interpreter none does, so every removal is immediate.
    InvalidateDrawnArea(obj);
    if (list) {
        list->m_updatePending = 1;
        list->m_updateFlag2 = 0;
    }
    SObject::PropagateChange(obj);
    SObject* parent = obj->m_parent;
    *link = obj->m_nextSibling.value();
    obj->m_nextSibling = nullptr;
    if (parent)
        InvalidateChildArray(parent);
    obj->DeleteChildren();
    obj->CutLinks();
    return true;
}

// ---- Script-style insertion and removal ----------------------------------

bool AddChildAt(SObject* child, SObject* container, int32_t index, bool dispatchEvents)
{
    // No events are dispatched until display objects have script objects.
    (void)dispatchEvents;
    if (!child || !container)
        return false;
    // A container inside the child's own subtree would close a loop that
    // every later walk would follow for ever.
    if (container == child || (child->m_firstChild && SObject::IsInParentChain(container, child)))
        return false;
    CorePlayer* player = child->m_player;
    if (SObject* oldParent = child->m_parent) {
        VXgc::GCMember<SObject>* link = FindLink(child);
        if (!link) {
            player->SetScriptAbort(true);
            return false;
        }
        *link = child->m_nextSibling.value();
        InvalidateChildArray(oldParent);
        child->InvalidateSubtree();
    }
    VXgc::GCMember<SObject>* place = &container->m_firstChild;
    for (int32_t i = 0; *place && i < index; i++)
        place = &(*place)->m_nextSibling;
    child->m_nextSibling = place->value();
    child->m_parent = container;
    child->m_flags &= ~uint32_t(kObjDetached);
    child->m_depth = kDetachedDepth;
    *place = child;
    child->RebindSubtree();
    child->Modify(kObjChanged, nullptr);
    child->m_flags |= kObjScriptControlled | kObjReAdded;
    InvalidateChildArray(container);
    SObject::PropagateChange(container);
    container->m_flags |= kObjSubtreeChanged;
    return true;
}

void CorePlayer::RemoveObject(SObject* obj, bool dispatchEvents)
{
    (void)dispatchEvents;
    if (!obj || !obj->m_parent)
        return;
    // A removal of the object already running (from a handler it
    // dispatched) is a script error once scripts exist; refused here.
    if (obj->m_flags & kObjRemoving)
        return;
    obj->m_flags |= kObjRemoving;
    DisplayList* list = obj->GetDisplayList();
    VXgc::GCMember<SObject>* link = FindLink(obj);
    if (!link) {
        obj->m_flags &= ~uint32_t(kObjRemoving);
        return;
    }
    obj->Modify(kObjChanged, nullptr);
    obj->m_flags |= kObjScriptControlled;
    obj->m_depth = kDetachedDepth;
    SObject* parent = obj->m_parent;
    *link = obj->m_nextSibling.value();
    InvalidateChildArray(parent);
    obj->InvalidateSubtree();
    obj->m_parent = nullptr;
    obj->m_flags |= kObjDetached;
    obj->m_nextSibling = nullptr;
    obj->RebindSubtree();
    if (list)
        list->ForgetTrackedObject(obj, true);
    // The drag follows only objects on a display list.
    if (m_dragObject && SObject::IsInParentChain(m_dragObject, obj)) {
        m_dragObject = nullptr;
        m_dragging = false;
    }
    obj->m_flags &= ~uint32_t(kObjRemoving);
}

// ---- Subtree walks -----------------------------------------------------

void SObject::InvalidateSubtree()
{
    ForEachInSubtree(this, [](SObject* obj) { InvalidateDrawnArea(obj); });
}

void SObject::RebindSubtree()
{
    // Each object of the subtree takes its parent's drawing target (a
    // counted render record, or the parent's cached surface) and a timeline
    // rooted in it its display list. Neither exists yet (render records and
    // surfaces come with the rendering, own timelines with sprites), so
    // there is nothing to bind; the binding walks the subtree with
    // ForEachInSubtree.
}

void SObject::UnbindSubtree(DisplayList* list)
{
    // Children first, the object last (ForEachChildrenFirst): cached
    // surfaces and rooted timelines are told the list once they exist.
    (void)list;
}

// ---- Masks -------------------------------------------------------------

bool SObject::SetMask(SObject* mask)
{
    if (mask == this)
        return false;
    if (mask) {
        // A mask inside the masked subtree, or around it, would mark its
        // own ancestors while it changes: refused.
        if (IsInParentChain(this, mask) || IsInParentChain(mask, this))
            return false;
        // Changes flow from a mask to what it masks and up from there to
        // every mask met on the way: the new link must not lead back to
        // the mask. The walk is bounded; a chain too long is refused too.
        SObject* pending[kMaxMaskChain];
        int count = 0;
        int steps = 0;
        pending[count++] = this;
        while (count > 0) {
            SObject* from = pending[--count];
            for (SObject* p = from; p; p = p->m_parent) {
                if (p == mask)
                    return false;
                SObject* masked = (p->m_flags & kObjIsMask) ? p->Aux()->maskPartner.value() : nullptr;
                if (masked && masked != this) {
                    if (++steps > kMaxMaskChain || count == kMaxMaskChain)
                        return false;
                    pending[count++] = masked;
                }
            }
        }
    }
    // The old mask shows again.
    if (SObject* old = Aux()->maskPartner) {
        if (old->Aux()->maskPartner == this)
            old->SetMaskPartner(nullptr);
        old->m_flags &= ~uint32_t(kObjIsMask);
        old->Modify(kObjChanged | kObjMaskChanged, nullptr);
        SetMaskPartner(nullptr);
    }
    m_flags &= ~uint32_t(kObjIsMask);
    if (Aux()->clipDepth)
        SetClipDepth(0);
    if (mask) {
        if (SObject* previous = mask->Aux()->maskPartner) {
            if (previous->Aux()->maskPartner == mask) {
                previous->SetMaskPartner(nullptr);
                previous->Modify(kObjChanged | kObjMaskChanged, nullptr);
            }
            mask->SetMaskPartner(nullptr);
        }
        mask->SetMaskPartner(this);
        mask->m_flags |= kObjIsMask;
        mask->SetClipDepth(0);
        mask->Modify(kObjChanged | kObjMaskChanged, nullptr);
    }
    SetMaskPartner(mask);
    Modify(kObjChanged | kObjMaskChanged, nullptr);
    return true;
}

// ---- Depth changes -----------------------------------------------------

namespace {

// The link before which an object of depth goes: after every sibling of
// lower depth.
VXgc::GCMember<SObject>* DepthPlace(SObject* parent, int32_t depth)
{
    VXgc::GCMember<SObject>* link = &parent->m_firstChild;
    while (*link && (*link)->m_depth < depth)
        link = &(*link)->m_nextSibling;
    return link;
}

// A sprite's own timeline takes its depth as its level number.
void SetTimelineLevel(SObject* obj, int32_t depth)
{
    ScriptThread* thread = obj->m_thread;
    if (thread && (!obj->m_parent || obj->m_parent->m_thread != thread))
        thread->m_levelNumber = depth;
}

} // namespace

void SObject::MoveToUnloadDepth(SObject* container, SObject* obj)
{
    obj->m_depth = ~obj->m_depth;
    if (!container)
        return;
    VXgc::GCMember<SObject>* place = DepthPlace(container, obj->m_depth);
    obj->m_nextSibling = place->value();
    *place = obj;
    obj->m_parent = container;
    obj->m_flags &= ~uint32_t(kObjDetached);
    InvalidateChildArray(container);
}

void SObject::SwapDepths(SObject* a, int32_t da, SObject* b, int32_t db)
{
    if (!a || !b || da == db)
        return;
    VXgc::GCMember<SObject>* linkP = DepthPlace(a, da);
    SObject* p = *linkP;
    if (!p || p->m_depth != da)
        return;
    VXgc::GCMember<SObject>* linkQ = DepthPlace(b, db);
    SObject* q = *linkQ && (*linkQ)->m_depth == db ? linkQ->value() : nullptr;
    // Across parents, neither may land inside its own subtree.
    if (IsInParentChain(b, p) || (q && IsInParentChain(a, q)))
        return;
    constexpr uint32_t kSwapped = kObjScriptControlled | kObjReAdded;
    if (q) {
        p->Modify(kObjChanged, nullptr);
        q->Modify(kObjChanged, nullptr);
        p->m_flags |= kSwapped;
        q->m_flags |= kSwapped;
        p->m_depth = db;
        q->m_depth = da;
        SObject* pNext = p->m_nextSibling;
        SObject* qNext = q->m_nextSibling;
        if (pNext == q) {
            *linkP = q;
            p->m_nextSibling = qNext;
            q->m_nextSibling = p;
        } else if (qNext == p) {
            *linkQ = p;
            q->m_nextSibling = pNext;
            p->m_nextSibling = q;
        } else {
            *linkP = q;
            *linkQ = p;
            q->m_nextSibling = pNext;
            p->m_nextSibling = qNext;
        }
        p->m_parent = b;
        q->m_parent = a;
        SetTimelineLevel(p, db);
        SetTimelineLevel(q, da);
    } else {
        p->Modify(kObjChanged, nullptr);
        p->m_flags |= kSwapped;
        p->m_depth = db;
        *linkP = p->m_nextSibling.value();
        VXgc::GCMember<SObject>* place = DepthPlace(b, db);
        p->m_nextSibling = place->value();
        *place = p;
        p->m_parent = b;
        SetTimelineLevel(p, db);
    }
    InvalidateChildArray(a);
    InvalidateChildArray(b);
}

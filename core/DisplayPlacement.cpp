// Placing, moving and removing display objects by depth from the records
// the timelines' placement tags give.

#include "core/CorePlayer.h"
#include "core/DisplayList.h"
#include "core/DisplayObject.h"
#include "core/PlacementRecord.h"
#include "core/ScriptPlayer.h"
#include "core/SwfStream.h"

#include "vxgc/GC.h"

#include <cstdio>

namespace {

int DefinitionSwfVersion(const CharacterDef* def)
{
    return def && def->m_owner ? def->m_owner->GetSwfVersion() : 0;
}

// Whether a new object of def may go under parent: a sprite or button
// already on the parent's ancestor chain would place itself without end,
// and the tree's depth and the number of live objects are bounded whatever
// the content asks.
bool PlacementAllowed(CorePlayer* player, SObject* parent, const CharacterDef* def)
{
    if (player->m_placedObjects >= player->m_maxPlacedObjects)
        return false;
    const bool nests = def->m_type == kCharSprite || def->m_type == kCharButton;
    int32_t level = 0;
    for (const SObject* p = parent; p; p = p->m_parent) {
        if (nests && p->m_character == def)
            return false;
        if (++level >= player->m_maxDisplayDepth)
            return false;
    }
    return true;
}

SRECT ScalingGrid(const CharacterDef* def)
{
    SRECT grid;
    RectSetEmpty(grid);
    ScriptPlayer* owner = def->m_owner;
    if (def->m_scalingGrid < 0 || !owner || !owner->m_stream.Buffer())
        return grid;
    SwfStream s;
    s.AttachShared(owner->m_stream.Buffer(), def->m_scalingGrid, def->m_scalingGrid + def->m_scalingGridLength);
    SRECT r;
    if (s.ReadRect(&r))
        grid = r;
    return grid;
}

// A sprite's own timeline over its definition's tags, with its first frame
// built; false when the timeline cannot be had.
bool StartSpriteTimeline(CorePlayer* player, SObject* obj, const PlacementRecord& rec)
{
    CharacterDef* def = obj->m_character;
    void* mem = ScriptThread::operator new(rec.clipActions ? sizeof(SpriteThread) : sizeof(ScriptThread),
                                           player->m_gc, VXgc::kExactlyTraced | VXgc::kCanFail);
    if (!mem)
        return false;
    ScriptThread* t = rec.clipActions ? ::new (mem) SpriteThread(player) : ::new (mem) ScriptThread(player);
    t->m_owner = def->m_owner;
    t->AttachDefinition(def);
    t->m_levelNumber = obj->m_depth;
    t->m_displayList = player->GetDisplayList();
    obj->SetThread(t);
    t->SetRootObject(obj);
    if (!(t->m_flags & kThreadFlag20))
        t->SeekFrame(0, false);
    t->m_flags &= ~uint16_t(kThreadFlag20);
    return true;
}

} // namespace

SObject* PlaceObject(CorePlayer* player, SObject* parent, const PlacementRecord& rec)
{
    // The link the new object goes into and the child it goes in front of.
    VXgc::GCMember<SObject>* link = nullptr;
    SObject* successor = nullptr;
    if (parent) {
        link = &parent->m_firstChild;
        int32_t previous = INT32_MIN;
        for (SObject* c = *link; c; c = *link) {
            if (c->m_depth > 0 && c->m_depth < previous)
                return nullptr; // damaged chain
            previous = c->m_depth;
            if (c->m_depth >= rec.depth)
                break;
            link = &c->m_nextSibling;
        }
        successor = *link;
        if (successor && successor->m_depth == rec.depth) {
            player->TraceWarning(2, kMsgPlaceDepthFailed, {rec.depth});
            if (DefinitionSwfVersion(successor->m_character) >= 6)
                return nullptr;
        }
    }
    if (!rec.character) {
        player->TraceWarning(2, kMsgPlaceMissingCharacter);
        player->SetScriptAbort(true);
        return nullptr;
    }
    if (!PlacementAllowed(player, parent, rec.character)) {
        player->TraceWarning(2, kMsgPlaceDepthFailed, {rec.depth});
        return nullptr;
    }
    SObject* obj = SObject::Create(player);
    if (!obj)
        return nullptr;
    rec.character->m_useCount++;
    player->m_placedObjects++;
    if (parent) {
        obj->m_parent = parent;
        if (successor && successor == parent->Aux()->placementAnchor)
            successor = nullptr;
        obj->m_nextSibling = successor;
        *link = obj;
        parent->m_flags |= kObjChildArrayStale;
        parent->m_childCount = 0;
    } else {
        obj->m_flags |= kObjDetached;
    }
    CharacterDef* def = rec.character;
    obj->m_character = def;
    obj->m_kind = def->m_type;
    obj->m_matrix = rec.matrix;
    obj->m_depth = rec.depth;
    obj->SetRatio(rec.ratio);
    uint32_t flags = kObjVisible;
    if (rec.scriptPlaced)
        flags |= kObjScriptControlled;
    if (rec.boundary)
        flags |= kObjBoundary;
    if (def->m_flags & 1)
        flags |= kObjOwnsCharacter;
    if (def->m_type == kCharSpriteExternal)
        flags |= kObjLoadedMovieRoot;
    obj->m_flags = flags | (obj->m_flags & kObjDetached);
    if (rec.flags & kPlaceBlendMode)
        obj->SetBlendMode(rec.blendMode);
    obj->SetColorTransform(rec.cxform);
    if (def->m_scalingGrid >= 0)
        obj->SetScale9Grid(ScalingGrid(def));
    ScriptPlayer* movie = def->m_owner;
    if (rec.name.word != ScriptAtom::kUndefined) {
        obj->m_name = rec.name;
    } else {
        const int32_t kind = def->m_type;
        const int version = DefinitionSwfVersion(def);
        if (kind == kCharSprite || kind == kCharSpriteExternal || kind == kCharButton ||
            (kind == kCharEditText && version >= 6) || (movie && movie->m_as3Movie))
            obj->m_name = player->MakeInstanceName(obj, movie);
    }
    obj->SetThread(parent ? parent->m_thread : nullptr);
    obj->SetClipDepth((rec.flags & kPlaceClipDepth) ? rec.clipDepth : 0);
    obj->Modify(kObjChanged, nullptr);
    if (def->m_type == kCharVideo)
        obj->SetVideoFrame(-1);
    // Buttons, edit texts and videos get their timelines with the script
    // objects that use them.
    if (def->m_type == kCharSprite && movie)
        StartSpriteTimeline(player, obj, rec);
    obj->m_clipEventMask = ClipActionEventMask(rec);
    if (def->m_type == kCharButton) {
        const bool aborted = player->m_abortScript;
        player->SetButtonState(obj, obj->TakeTrackedButtonState(), false);
        if (!aborted && player->m_abortScript)
            return nullptr;
    }
    return obj;
}

SObject* MoveObject(CorePlayer* player, SObject* parent, const PlacementRecord& rec)
{
    (void)player;
    SObject* obj = parent ? parent->m_firstChild.value() : nullptr;
    while (obj && obj->m_depth < rec.depth)
        obj = obj->m_nextSibling;
    if (!obj || obj->m_depth != rec.depth || (obj->m_flags & kObjScriptControlled))
        return nullptr;
    obj->Modify(kObjChanged, nullptr);
    if ((rec.flags & kPlaceCharacter) && rec.character) {
        const int32_t oldType = obj->m_kind;
        const int32_t newType = rec.character->m_type;
        auto keeps = [](int32_t t) {
            return t == kCharSprite || t == kCharButton || t == kCharEditText || t == kCharNewText;
        };
        if (oldType == newType || (!keeps(oldType) && !keeps(newType))) {
            rec.character->m_useCount++;
            ReleaseCharacterUse(obj->m_character);
            obj->m_character = rec.character;
            obj->m_kind = newType;
            if (rec.character->m_flags & 1)
                obj->m_flags |= kObjOwnsCharacter;
            else
                obj->m_flags &= ~uint32_t(kObjOwnsCharacter);
        }
    }
    if (rec.flags & kPlaceMatrix)
        obj->m_matrix = rec.matrix;
    if (rec.flags & kPlaceColorTransform)
        obj->SetColorTransform(rec.cxform);
    if (rec.flags & kPlaceRatio)
        obj->SetRatio(rec.ratio);
    if (rec.flags & kPlaceBlendMode)
        obj->SetBlendMode(rec.blendMode);
    return obj;
}

SObject* RemoveObjectAtDepth(CorePlayer* player, SObject* container, int32_t depth, ScriptPlayer* movie)
{
    VXgc::GCMember<SObject>* link = &container->m_firstChild;
    for (SObject* c = *link; c; c = *link) {
        if (movie ? (c->m_thread && c->m_thread->m_owner == movie) : c->m_depth >= depth)
            break;
        link = &c->m_nextSibling;
    }
    SObject* obj = *link;
    if (!obj || obj->m_depth != depth || (obj->m_flags & kObjBusy))
        return nullptr;
    obj->m_flags |= kObjBusy;
    const bool destroyed = player->DestroyObject(link, obj->GetDisplayList());
    obj->m_flags &= ~uint32_t(kObjBusy);
    if (!destroyed)
        return nullptr;
    obj->m_depth = kDetachedDepth;
    return obj;
}

void DiscardObject(CorePlayer* player, SObject* obj)
{
    (void)player;
    if (obj && !(obj->m_flags & kObjDetached)) {
        obj->DeleteChildren();
        obj->CutLinks();
    }
}

void ReleaseCharacterUse(CharacterDef* def)
{
    if (!def || def->m_useCount <= 0)
        return;
    if (--def->m_useCount == 0 && def->m_id == kCharIdOrphaned && def->m_owner)
        def->m_owner->ReleaseOrphan(def);
}

ScriptAtom CorePlayer::MakeInstanceName(SObject* obj, ScriptPlayer* movie)
{
    char text[24];
    snprintf(text, sizeof text, "instance%d", ++m_instanceCounter);
    obj->m_flags |= kObjGeneratedName;
    return InternString(text, movie ? movie->GetSwfVersion() : kPlayerSwfVersion);
}

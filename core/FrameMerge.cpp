// Frame re-placement: after a timeline replayed its tags up to an earlier
// frame, the objects that were on screen are reconciled with the rebuilt
// frame, so that an object of the same depth and definition keeps its
// identity (and whatever script state hangs on it) across the seek.

#include "core/DisplayList.h"

#include "core/CorePlayer.h"
#include "core/DisplayObject.h"
#include "core/Matrix.h"
#include "core/ScriptPlayer.h"

#include <cstring>

namespace {

int MovieVersion(const SObject* obj)
{
    return obj->m_character && obj->m_character->m_owner ? obj->m_character->m_owner->GetSwfVersion() : 0;
}

bool SameMatrix(const SObject* o, const SObject* n)
{
    MATRIX a = o->m_matrix, b = n->m_matrix;
    if (MatrixIsFloat(a) != MatrixIsFloat(b)) {
        if (!MatrixIsFloat(a))
            MatrixToFloat(a);
        if (!MatrixIsFloat(b))
            MatrixToFloat(b);
    }
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool TransformChanged(const SObject* o, const SObject* n)
{
    if ((n->m_flags & kObjVisibilityPlaced) && ((o->m_flags ^ n->m_flags) & kObjVisible))
        return true;
    return !SameMatrix(o, n) ||
           std::memcmp(&o->Aux()->colorTransform, &n->Aux()->colorTransform, sizeof(CXFORM)) != 0;
}

bool IsSpriteKind(int32_t kind) { return kind == kCharSprite || kind == kCharSpriteExternal; }

// Kinds whose object survives a change of transform.
bool KeepableKind(const SObject* o)
{
    if (o->m_kind == kCharSprite)
        return true;
    return MovieVersion(o) >= 6 && (o->m_kind == kCharButton || o->m_kind == kCharEditText || o->m_kind == kCharVideo);
}

// The old object takes the new one's place in the frame: its transform
// and blend mode, unless script controls it.
void Adopt(SObject* o, const SObject* n, bool transformChanged)
{
    const bool scripted = (o->m_flags & kObjScriptControlled) != 0;
    if (transformChanged && !scripted) {
        o->Modify(kObjChanged, nullptr);
        if (n->m_flags & kObjVisibilityPlaced)
            o->m_flags = (o->m_flags & ~uint32_t(kObjVisible)) | (n->m_flags & kObjVisible);
        o->m_matrix = n->m_matrix;
        o->SetColorTransform(n->Aux()->colorTransform);
    }
    if ((!scripted || MovieVersion(o) <= 8) && o->Aux()->blendMode != n->Aux()->blendMode) {
        o->SetBlendMode(n->Aux()->blendMode);
        o->Modify(kObjChanged, nullptr);
    }
}

// Appends obj to the chain being built.
struct ChainBuilder {
    SObject* parent;
    SObject* head = nullptr;
    SObject* tail = nullptr;

    void Append(SObject* obj)
    {
        obj->m_nextSibling = nullptr;
        obj->m_parent = parent;
        if (tail)
            tail->m_nextSibling = obj;
        else
            head = obj;
        tail = obj;
    }
};

} // namespace

void MergeRebuiltFrame(CorePlayer* player, SObject* parent, SObject* oldChain)
{
    ChainBuilder out{parent};
    SObject* n = parent->m_firstChild;
    SObject* o = oldChain;
    parent->m_firstChild = nullptr;
    while (o || n) {
        if (!o) {
            SObject* next = n->m_nextSibling;
            out.Append(n);
            n = next;
            continue;
        }
        SObject* nextOld = o->m_nextSibling;
        if (o->m_depth == kDetachedDepth) {
            // Owned by script: it stays.
            out.Append(o);
            o = nextOld;
            continue;
        }
        if (!n || o->m_depth < n->m_depth) {
            // Not in the new frame: a timeline object goes, an object of a
            // script depth stays.
            o->m_nextSibling = nullptr;
            if (o->m_depth >= 0 && o->m_depth <= kMaxTimelineDepth)
                DiscardObject(player, o);
            else
                out.Append(o);
            o = nextOld;
            continue;
        }
        SObject* nextNew = n->m_nextSibling;
        if (o->m_depth > n->m_depth) {
            out.Append(n);
            n = nextNew;
            continue;
        }
        // The same depth: keep the old object or replace it.
        const bool sameObject =
            o->m_character == n->m_character && o->Aux()->clipDepth == n->Aux()->clipDepth;
        const bool spritePath = !sameObject && IsSpriteKind(o->m_kind) && IsSpriteKind(n->m_kind);
        const bool changed = TransformChanged(o, n);
        const bool replace = o->Aux()->ratio != n->Aux()->ratio ||
                             ((o->m_flags ^ n->m_flags) & kObjTimelineMark) != 0 || (!sameObject && !spritePath) ||
                             (sameObject && changed && !KeepableKind(o));
        o->m_nextSibling = nullptr;
        n->m_nextSibling = nullptr;
        if (replace) {
            DiscardObject(player, o);
            out.Append(n);
        } else {
            Adopt(o, n, changed);
            DiscardObject(player, n);
            out.Append(o);
        }
        o = nextOld;
        n = nextNew;
    }
    parent->m_firstChild = out.head;
    parent->m_flags |= kObjChildArrayStale;
    parent->m_childCount = 0;
    SObject::PropagateChange(parent);
}

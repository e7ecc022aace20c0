// Display objects: creation, the shared side record and its copy on write,
// and the change marking that tells the next screen update what to repaint.

#include "core/DisplayObject.h"

#include "core/CorePlayer.h"
#include "core/DisplayList.h"
#include "core/Matrix.h"
#include "vxgc/GCBlockHeader.h"
#include "core/ScriptPlayer.h"

#include <cstring>

namespace {

constexpr int kNoTimelineSwfVersion = 14;

// The walk through masked objects is bounded by a count as well as by the
// native stack: a mask cycle that slipped through ends here.
constexpr int kMaxMaskSteps = 64;

CXFORM IdentityColorTransform()
{
    CXFORM cx{};
    cx.aMult = cx.rMult = cx.gMult = cx.bMult = 256;
    return cx;
}

} // namespace

SObjectAuxiliaryData::SObjectAuxiliaryData()
    : colorTransform(IdentityColorTransform())
{
    RectSetEmpty(scale9Grid);
}

SObjectAuxiliaryData::~SObjectAuxiliaryData()
{
    placementAnchor.t = nullptr;
    maskPartner.t = nullptr;
}

SObject::SObject(CorePlayer* player)
    : m_player(player)
    , m_aux(reinterpret_cast<uintptr_t>(player->m_objectAuxData) | 1)
{
    MatrixIdentity(m_matrix, player);
    RectSetEmpty(m_deviceBounds);
}

SObject* SObject::Create(CorePlayer* player)
{
    if (!player->m_objectAuxData)
        return nullptr;
    void* mem = operator new(sizeof(SObject), player->m_gc, VXgc::kContainsPointers | VXgc::kZero | VXgc::kCanFail);
    return mem ? ::new (mem) SObject(player) : nullptr;
}

SObject::~SObject()
{
    // Links to other objects are cut by removal, not here: the objects they
    // name may be finalized in the same sweep.
    m_parent.t = m_nextSibling.t = m_firstChild.t = nullptr;
    SetRenderRecord(nullptr);
    m_thread = nullptr;
    m_character = nullptr;
    m_aux = 0;
}

bool SObject::MakeAuxPrivate()
{
    if (HasPrivateAux())
        return true;
    void* mem = SObjectAuxiliaryData::operator new(
        sizeof(SObjectAuxiliaryData), m_player->m_gc, VXgc::kContainsPointers | VXgc::kZero | VXgc::kCanFail);
    if (!mem)
        return false;
    SObjectAuxiliaryData* own = ::new (mem) SObjectAuxiliaryData();
    VXgc::writeBarrier(reinterpret_cast<void**>(&m_aux), own);
    return true;
}

SObjectAuxiliaryData* SObject::WritableAux()
{
    return MakeAuxPrivate() ? const_cast<SObjectAuxiliaryData*>(Aux()) : nullptr;
}

#define VIREO_AUX_SETTER(Name, Type, member)                                                                           \
    void SObject::Name(Type value)                                                                                     \
    {                                                                                                                  \
        if (Aux()->member == value)                                                                                    \
            return;                                                                                                    \
        if (SObjectAuxiliaryData* aux = WritableAux())                                                                 \
            aux->member = value;                                                                                       \
    }

VIREO_AUX_SETTER(SetClipDepth, uint16_t, clipDepth)
VIREO_AUX_SETTER(SetRatio, uint16_t, ratio)
VIREO_AUX_SETTER(SetBlendMode, uint8_t, blendMode)
VIREO_AUX_SETTER(SetTabIndex, int32_t, tabIndex)
VIREO_AUX_SETTER(SetVideoFrame, int16_t, videoFrame)
VIREO_AUX_SETTER(SetPlacementAnchor, SObject*, placementAnchor)
VIREO_AUX_SETTER(SetMaskPartner, SObject*, maskPartner)

#undef VIREO_AUX_SETTER

void SObject::SetColorTransform(const CXFORM& cx)
{
    if (std::memcmp(&Aux()->colorTransform, &cx, sizeof(CXFORM)) == 0)
        return;
    if (SObjectAuxiliaryData* aux = WritableAux())
        aux->colorTransform = cx;
}

void SObject::SetScale9Grid(const SRECT& grid)
{
    const SRECT& cur = Aux()->scale9Grid;
    if (cur.xmin == grid.xmin && cur.ymin == grid.ymin && cur.xmax == grid.xmax && cur.ymax == grid.ymax)
        return;
    if (SObjectAuxiliaryData* aux = WritableAux())
        aux->scale9Grid = grid;
}

int SObject::GetFocusRect() const
{
    const uint32_t f = Aux()->flags;
    return (f & 2) ? -1 : int(f & 1);
}

void SObject::SetFocusRect(int value)
{
    if (GetFocusRect() == value)
        return;
    if (SObjectAuxiliaryData* aux = WritableAux())
        aux->flags = (aux->flags & ~3u) | (uint32_t(value) & 3u);
}

void SObject::SetThread(ScriptThread* thread)
{
    m_thread = thread;
    if (!thread)
        return;
    if (thread->m_owner && thread->m_owner->m_as3Movie)
        m_flags |= kObjScriptVMTimeline;
    else
        m_flags &= ~uint32_t(kObjScriptVMTimeline);
}

DisplayList* SObject::GetDisplayList() const
{
    // Render records name their display list once the rendering exists.
    return m_player->GetDisplayList();
}

bool SObject::IsInParentChain(const SObject* obj, const SObject* ancestor)
{
    for (; obj; obj = obj->m_parent)
        if (obj == ancestor)
            return true;
    return false;
}

int SObject::GetSwfVersion() const
{
    if (m_thread && m_thread->m_owner)
        return m_thread->m_owner->GetSwfVersion();
    return kNoTimelineSwfVersion;
}

void SObject::MarkUpward(SObject* obj)
{
    // Masked objects met on the way are marked after the walk, in turn, so
    // that a chain of masks is a loop bounded by a count, not recursion.
    SObject* pending[kMaxMaskSteps];
    int pendingCount = 0;
    int steps = 0;
    for (;;) {
        for (SObject* p = obj; p; p = p->m_parent) {
            if (p != obj) {
                if (p->m_flags & kObjSubtreeChanged)
                    break;
                p->m_flags |= kObjSubtreeChanged;
            }
            if (p->m_flags & kObjIsMask) {
                SObject* masked = p->Aux()->maskPartner;
                // The masked object repaints through its cached surface,
                // which the rendering makes; until then there is none.
                if (masked && masked->Aux()->cacheSurface && pendingCount < kMaxMaskSteps) {
                    masked->m_flags |= kObjChanged;
                    pending[pendingCount++] = masked;
                }
            }
        }
        do {
            if (pendingCount == 0 || ++steps > kMaxMaskSteps || obj->m_player->CheckScriptStack() != 0)
                return;
            obj = pending[--pendingCount];
        } while (obj->m_flags & kObjSubtreeChanged);
    }
}

void SObject::Modify(uint32_t bits, bool* textChanged)
{
    // The edit-text refresh comes with the text fields.
    if (textChanged)
        *textChanged = false;
    if (DisplayList* list = GetDisplayList()) {
        list->MarkChanged();
        list->m_updateFlag2 = 0;
    }
    m_flags |= bits;
    if (!(m_flags & kObjSubtreeChanged))
        MarkUpward(this);
    m_flags |= bits;
}

void SObject::PropagateChange(SObject* obj)
{
    if (obj->m_flags & kObjSubtreeChanged)
        return;
    MarkUpward(obj);
}

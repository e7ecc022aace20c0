// The display list record and its root object.

#include "core/DisplayList.h"

#include "core/CorePlayer.h"
#include "core/DisplayObject.h"
#include "core/Matrix.h"
#include "vxgc/GCBlockHeader.h"

DisplayList::DisplayList(CorePlayer* player)
    : m_player(player)
    , m_colorTransform{}
{
    MatrixIdentity(m_matrix, player);
    m_colorTransform.aMult = m_colorTransform.rMult = m_colorTransform.gMult = m_colorTransform.bMult = 256;
}

DisplayList* DisplayList::Create(CorePlayer* player)
{
    void* mem = operator new(sizeof(DisplayList), player->m_gc, VXgc::kContainsPointers | VXgc::kZero | VXgc::kCanFail);
    if (!mem)
        return nullptr;
    DisplayList* list = ::new (mem) DisplayList(player);
    // The root: identity matrix, visible, scales 100; its render target and
    // root definition come with the rendering.
    SObject* root = SObject::Create(player);
    if (!root)
        return nullptr;
    root->m_flags = kObjVisible;
    list->m_root = root;
    if (!list->CreateScreenTarget())
        return nullptr;
    return list;
}

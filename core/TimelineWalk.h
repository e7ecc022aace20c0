#pragma once

// The walk over the roots of the timelines in a display subtree, in tree
// order (a parent before its children, lower depths first), without
// recursion whatever the depth of the tree. The visit must not change the
// tree.

#include "core/DisplayObject.h"
#include "core/ScriptPlayer.h"

template <typename Visit>
void ForEachTimelineRoot(SObject* top, Visit visit)
{
    SObject* obj = top;
    while (obj) {
        if (obj->m_thread && obj->m_thread->m_rootObject == obj)
            visit(obj);
        if (SObject* child = obj->m_firstChild) {
            obj = child;
            continue;
        }
        while (obj != top && !obj->m_nextSibling)
            obj = obj->m_parent;
        if (obj == top)
            return;
        obj = obj->m_nextSibling;
    }
}

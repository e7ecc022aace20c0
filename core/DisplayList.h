#pragma once

// One tree of display objects shown into one screen target: the player's
// main display list shows the stage. The list owns its root object.

#include "core/ColorTransform.h"
#include "core/Geometry.h"
#include "vxgc/GCMember.h"
#include "vxgc/GCObject.h"

#include <cstdint>

class CorePlayer;
class SObject;

class DisplayList : public VXgc::GCFinalizedObject {
public:
    // A list with its root object; null when the collector refuses memory.
    static DisplayList* Create(CorePlayer* player);

    CorePlayer* m_player;
    MATRIX m_matrix;       // stage to raster
    CXFORM m_colorTransform;
    VXgc::GCMember<SObject> m_root;
    uint32_t m_backgroundColor = 0xFFFFFFFFu; // unset
    uint8_t m_updatePending = 0;
    uint8_t m_updateFlag2 = 0;

private:
    explicit DisplayList(CorePlayer* player);
};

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
class ScriptPlayer;
struct PlacementRecord;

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

// Placement from a placement record under parent: the new object, or null
// (an occupied depth in a movie of version 6 or later, a missing character
// with warning and script abort, a damaged chain, no memory).
SObject* PlaceObject(CorePlayer* player, SObject* parent, const PlacementRecord& rec);
// The move path of a placement record: changes the object at rec.depth, or
// null when there is none or script controls it.
SObject* MoveObject(CorePlayer* player, SObject* parent, const PlacementRecord& rec);
// Removes and destroys the child at exactly `depth` (the first whose
// timeline is movie's when a movie is given); null when there is none.
SObject* RemoveObjectAtDepth(CorePlayer* player, SObject* container, int32_t depth, ScriptPlayer* movie);

// ---- Timelines ----
// Releases a subtree that is no longer on any list: its links are cut and
// the definitions it was placed from lose a user (a freed definition goes
// with its last user). Null does nothing.
void DiscardObject(CorePlayer* player, SObject* obj);
// After a timeline replayed its tags up to an earlier frame under parent:
// reconciles the new children with the old chain that was on screen. An
// old object of the same depth and definition stays (taking the new
// transform), as does every object script placed; the others give way to
// the new ones.
void MergeRebuiltFrame(CorePlayer* player, SObject* parent, SObject* oldChain);
// The depth of a timeline placement (0 to 0x3FFF); script depths lie above.
constexpr int32_t kMaxTimelineDepth = 0x3FFF;

#pragma once

// One tree of display objects shown into one screen target: the player's
// main display list shows the stage. The list owns its root object.

#include "core/ColorTransform.h"
#include "core/Geometry.h"
#include "vxgc/GCMember.h"
#include "vxgc/GCObject.h"
#include "vxgc/RCObject.h"

#include <cstdint>

class CorePlayer;
class DisplayContext;
class SObject;
class ScriptPlayer;
struct PlacementRecord;
namespace coreplayer {
class View;
}

// Scale modes and alignment bits of DisplayList::m_scaling.
enum StageScaling : uint32_t {
    kScaleShowAll = 0,
    kScaleNoBorder = 1,
    kScaleExactFit = 2,
    kScaleNoScale = 3,
    kScaleModeMask = 0xF,
    kAlignLeft = 0x10,
    kAlignRight = 0x20,
    kAlignTop = 0x40,
    kAlignBottom = 0x80,
    kScaleSourceRect = 0x100,
};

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

    // ---- The view and its screen target ----
    // The view that shows this list (counted), the shell's platform window,
    // and the display context the list renders into (the view's; null while
    // it has none).
    VXgc::WriteBarrierRC<coreplayer::View> m_view;
    void* m_platformWindow = nullptr;
    DisplayContext* m_displayContext = nullptr;
    // Bits 0-3 scale mode (kScaleShowAll ...), 4-7 alignment (kAlign...),
    // bit 8 source-rectangle mode.
    uint32_t m_scaling = 0;
    float m_displayScaleFactor = 1.0f;

    // Rendering: the dirty rectangles of the screen target in window pixels
    // (at most kMaxDirtyRects; the rest are merged), rendering what is
    // dirty into the display context, and the stage matrix.
    static constexpr int kMaxDirtyRects = 4;
    int GetDirtyRects(SRECT* rects);
    void ClearViewDirtyRects();
    void InvalidateAll();
    void InvalidateRect(const SRECT& rect);
    void RenderDirty();
    void SetDisplayContext(DisplayContext* context);
    void SetStageMatrix(const SRECT& frame, const SRECT& window, int antiAliasShift, uint32_t flags);
    void OnMatrixChanged();
    void GetDeviceMatrix(MATRIX* out);
    // The object that takes mouse events under a point in device pixels, or
    // null; repeated queries are answered from a cache while nothing changed.
    SObject* HitTestCached(const SPOINT& point, uint8_t flags);

    // Button tracking: one step of the button state machine for the object
    // under the pointer (source 1 the pointer); true when a button changed
    // state. The live button of the pointer's tracker, or null.
    bool UpdateButtons(SObject* hit, bool down, int source);
    SObject* PointerTrackerButton();
    // What the pointer is over in text: 0 nothing, 1 a link, 2 selectable
    // text.
    int32_t m_textCursorHint = 0;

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

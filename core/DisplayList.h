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
struct CharacterDef;
namespace VXgc {
class GCWeakRef;
}
class ScriptPlayer;
struct PlacementRecord;

// What a button tracker remembers of the button it follows.
struct ButtonTracker {
    enum { kIdle = 1, kOver = 2, kDown = 3, kDownOutside = 4 };
    // No button: its parent identity is the disguise of none.
    static constexpr uintptr_t kNoParent = 0x80000000u;

    void SetButton(CorePlayer* player, SObject* obj);
    SObject* Button() const;
    void Clear();

    // Stored through the barrier: the list may already be marked when a
    // tracker first takes a button.
    VXgc::GCMember<VXgc::GCWeakRef> button;
    int32_t state = 0; // 0 until first use
    // The parent's address plus 0x80000000, a plain number holding nothing
    // alive.
    uintptr_t parentIdentity = kNoParent;
    CharacterDef* definition = nullptr;
    int32_t depth = 0;
    uint16_t ratio = 0;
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

    // ---- Buttons and the objects the list keeps an eye on ----
    // The first tracker serves every input source of SWF 8 and earlier, and
    // every source but the pointer from SWF 9; the second the pointer from
    // SWF 9. The button is held weakly and its parent only as a number.
    ButtonTracker m_trackers[2];
    VXgc::GCMember<SObject> m_focusRectObject;
    SRECT m_focusRectBounds;

    void SetFirstTracker(SObject* obj) { m_trackers[0].SetButton(m_player, obj); }
    void SetSecondTracker(SObject* obj) { m_trackers[1].SetButton(m_player, obj); }
    SObject* GetFirstTracked() { return m_trackers[0].Button(); }
    // Clears the trackers that hold obj (or a button of obj's subtree when
    // subtree is set) and the focus-rectangle object.
    void ForgetTrackedObject(SObject* obj, bool subtree);
    // An object that goes: trackers drop their reference to it but keep
    // what they remember (a button placed again in its place takes the
    // state), and the focus rectangle forgets it.
    void DropTrackedObject(SObject* obj);
    // The input sources of UpdateButtons.
    enum { kSourcePointer = 1, kSourceFocusMove = 2, kSourceScriptFocus = 3, kSourceFocusMoveAgain = 5 };
    // One step of the button state machine for the object under the input
    // (hit, or null); true when a transition happened.
    bool UpdateButtons(SObject* hit, bool buttonDown, int source);
    void DoButtonTransition(SObject* obj, int transition, ButtonTracker* tracker);
    void DoButtonAction(SObject* obj, int transition);
    // Rendering services this list uses.
    void InvalidateRect(const SRECT& r);
    void UpdateDirtyRect(SObject* obj);
    void ForgetObject(SObject* obj);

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
// Inserts child into container at index (past the end appends), taking it
// off its current parent first. False when either is null, when the child
// claims a parent whose chain does not hold it (the player's scripts are
// aborted) or when the container lies in the child's own subtree.
bool AddChildAt(SObject* child, SObject* container, int32_t index, bool dispatchEvents);
// The clip events a placement's clip actions answer (the union word at
// their start); 0 without clip actions.
uint32_t ClipActionEventMask(const PlacementRecord& rec);
// Removes and destroys the child at exactly `depth` (the first whose
// timeline is movie's when a movie is given); null when there is none.
SObject* RemoveObjectAtDepth(CorePlayer* player, SObject* container, int32_t depth, ScriptPlayer* movie);

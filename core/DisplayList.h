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
class PixelBuffer;
class RenderTarget;
class SObject;
struct CharacterDef;
namespace VXgc {
class GCWeakRef;
}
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

    // The dirty rectangles the view copies to the window in one update
    // (window pixels; the rest are merged).
    static constexpr int kMaxDirtyRects = 4;
    // The display list renders into the surface of the view's context.
    void SetDisplayContext(DisplayContext* context);

    // The live button of the pointer's tracker, or null.
    SObject* PointerTrackerButton();
    // What the pointer is over in text: 0 nothing, 1 a link, 2 selectable
    // text.
    int32_t m_textCursorHint = 0;

    // Rendering. The screen target holds the raster, the edge records and
    // the dirty rectangles (raster subpixels); the view list the repainted
    // rectangles (device pixels) still to reach the window.
    RenderTarget* m_screenTarget = nullptr;
    int32_t m_backgroundPrecedence = 0;
    int32_t m_viewDirtyCount = 0;
    int64_t m_viewDirtyAreas[4] = {};
    SRECT m_viewDirtyRects[4] = {};
    SRECT m_viewClip = {0, 0, 0, 0}; // device pixels; empty: no clip

    ~DisplayList() override;
    // Makes the screen target and binds the root to it; false without memory.
    bool CreateScreenTarget();
    // The buffer drawn into (null: none); everything becomes dirty.
    void SetPixelBuffer(PixelBuffer* buffer);
    // precedence -1 always applies; otherwise only above the stored one.
    void SetBackgroundColor(uint32_t argb, int32_t precedence);
    void InvalidateAll();
    void InvalidateRect(const SRECT& r);
    // A rectangle in window pixels becomes dirty exactly (the view's own
    // rectangles: exposes and areas it could not paint yet).
    void InvalidateWindowRect(const SRECT& pixels);
    // The coalesced rectangles (device pixels) to copy to the window, at
    // most four; the update pass runs first.
    int32_t GetDirtyRects(SRECT* out);
    void GetDirtyBounds(SRECT& out);
    void ClearTotalDirty();
    // The view took the rectangles (painted them, or handed them to its
    // host or background): nothing stays dirty.
    void ClearViewDirtyRects();
    // Repaints every dirty rectangle and empties the list.
    void RenderDirty();
    // One rectangle (device pixels): background, the tree, paint.
    void RenderRect(const SRECT& r);
    void RunUpdatePass();
    // Frees the built edges and colours of every object of the tree.
    void FreeRenderCaches();

    // Stage scaling. The display scale factor of noScale (1.0: one device
    // pixel per stage pixel).
    float m_displayScale = 1.0f;
    // Installs the matrix from the frame rectangle (twips) to the window
    // rectangle (pixels) at anti-alias factor 1 << aaShift; flags: scale
    // mode in bits 0-3, alignment in bits 4-7, source-rectangle mode 0x100.
    void SetStageMatrix(const SRECT& frame, const SRECT& window, int32_t aaShift, uint32_t flags);
    void OnMatrixChanged();
    // The matrix divided down to device pixels.
    void GetDeviceMatrix(MATRIX& out) const;
    int32_t GetAntiAliasFactor() const;

    // Point queries. The last answer is kept until something changes.
    uint8_t m_hitCacheValid = 0;
    uint8_t m_hitCacheFlags = 0;
    VXgc::GCMember<SObject> m_hitCacheResult;
    SPOINT m_hitCachePoint = {0, 0};
    uint32_t m_hitTestRuns = 0; // walks run by HitTestCached, for tests
    void MarkChanged()
    {
        m_updatePending = 1;
        m_hitCacheValid = 0;
    }
    // The topmost object under a point in device pixels.
    SObject* HitTestCached(SPOINT point, uint8_t flags);
    SObject* HitTest(SPOINT point);
    void ClearMouseTarget();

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
    // The focus rectangle's area becomes dirty.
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

// ---- Timelines ----
// Releases a subtree that is no longer on any list: its links are cut and
// the definitions it was placed from lose a user (a freed definition goes
// with its last user). Null does nothing.
void DiscardObject(CorePlayer* player, SObject* obj);
// The object no longer shows its definition: a freed definition goes with
// its last user.
void ReleaseCharacterUse(CharacterDef* def);
// After a timeline replayed its tags up to an earlier frame under parent:
// reconciles the new children with the old chain that was on screen. An
// old object of the same depth and definition stays (taking the new
// transform), as does every object script placed; the others give way to
// the new ones.
void MergeRebuiltFrame(CorePlayer* player, SObject* parent, SObject* oldChain);
// The depth of a timeline placement (0 to 0x3FFF); script depths lie above.
constexpr int32_t kMaxTimelineDepth = 0x3FFF;

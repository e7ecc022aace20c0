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

    // The dirty rectangles the view copies to the window in one update
    // (window pixels; the rest are merged).
    static constexpr int kMaxDirtyRects = 4;
    // The display list renders into the surface of the view's context.
    void SetDisplayContext(DisplayContext* context);

    // Button tracking: one step of the button state machine for the object
    // under the pointer (source 1 the pointer); true when a button changed
    // state. The live button of the pointer's tracker, or null.
    bool UpdateButtons(SObject* hit, bool down, int source);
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

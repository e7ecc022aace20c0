#pragma once

// The display object: one node of a display list's tree, ordered by depth
// among its siblings, and the side record that holds what most objects never
// set (colour transform, clip depth, ratio, masks, tab order ...). Every new
// object shares the player's default side record until it first writes one
// of its values.

#include "core/CharacterDef.h"
#include "core/ColorTransform.h"
#include "core/Geometry.h"
#include "core/ScriptAtom.h"
#include "vxgc/GCMember.h"
#include "vxgc/GCObject.h"

#include <cstdint>

class CorePlayer;
class DisplayList;
class RColor;
class RenderTarget;
class RRaster;
class ScriptThread;
class SObject;
struct DrawTransform;
struct REdge;
struct Scale9Mapping;

// Flag bits of SObject::flags.
enum SObjectFlags : uint32_t {
    kObjChanged = 0x1,
    kObjSubtreeChanged = 0x2,
    kObjScriptControlled = 0x4,
    kObjDrawn = 0x8,
    kObjVisible = 0x10,
    kObjInitDone = 0x20,
    kObjBusy = 0x40,
    kObjBoundary = 0x80,
    // startDrag's lock-centre choice for the dragged object.
    kObjDragLockCenter = 0x100,
    kObjIsMask = 0x200,
    kObjTimelineMark = 0x400,
    kObjChildArrayStale = 0x800,
    kObjVisibilityPlaced = 0x1000,
    kObjButtonStateMask = 0xE000,
    kObjDetached = 0x20000,
    kObjReAdded = 0x40000,
    kObjGeneratedName = 0x80000,
    kObjKeepTextOnModify = 0x100000,
    kObjOwnsCharacter = 0x200000,
    kObjLoadedMovieRoot = 0x400000,
    kObjHitTestEdges = 0x1000000,
    kObjWeakScriptObject = 0x2000000,
    kObjRemoving = 0x10000000,
    kObjHeldByScript = 0x40000000,
    kObjScriptVMTimeline = 0x80000000u,
};

// The depth of an object taken off its parent.
constexpr int32_t kDetachedDepth = -61440;

class SObjectAuxiliaryData : public VXgc::GCFinalizedObject {
public:
    SObjectAuxiliaryData();
    ~SObjectAuxiliaryData() override;

    VXgc::GCMember<SObject> placementAnchor;
    VXgc::GCMember<SObject> maskPartner;
    void* videoFrames = nullptr;
    void* textRenderSettings = nullptr;
    char* dropTargetPath = nullptr;
    void* dropTarget = nullptr;
    void* editText = nullptr;
    void* textSnapshotSelection = nullptr;
    void* cacheSurface = nullptr;
    void* perspective = nullptr;
    void* matrix3D = nullptr;
    int32_t tabIndex = -1;
    void* drawingCommands = nullptr;
    CXFORM colorTransform;
    SRECT scale9Grid;
    void* videoSource = nullptr;
    int16_t videoFrame = 0;
    // Unsigned as in the file: 0xFFFF clips every depth, a ratio of 65535
    // is the end of a morph.
    uint16_t clipDepth = 0;
    uint8_t blendMode = 1;
    uint16_t ratio = 0;
    uint32_t flags = 2; // focus rectangle not set
    void* blendShader = nullptr;
};

class SObject : public VXgc::GCFinalizedObject {
public:
    // A detached object on the player's collector, sharing the player's
    // default side record; null when the collector refuses the memory.
    static SObject* Create(CorePlayer* player);
    ~SObject() override;

    // The side record, shared or own, for reading.
    const SObjectAuxiliaryData* Aux() const
    {
        return reinterpret_cast<const SObjectAuxiliaryData*>(m_aux & ~uintptr_t(1));
    }
    bool HasPrivateAux() const { return (m_aux & 1) == 0; }
    // Replaces the shared record by a fresh default one; false when the
    // collector refuses the memory (the object keeps the shared record).
    bool MakeAuxPrivate();

    // Side-record setters: equal values leave a shared record shared.
    void SetClipDepth(uint16_t depth);
    void SetRatio(uint16_t ratio);
    void SetBlendMode(uint8_t mode);
    void SetTabIndex(int32_t index);
    void ClearTabIndex() { SetTabIndex(-1); }
    void SetColorTransform(const CXFORM& cx);
    void SetScale9Grid(const SRECT& grid);
    void SetVideoFrame(int16_t frame);
    void SetPlacementAnchor(SObject* child);
    void SetMaskPartner(SObject* partner);
    // -1 (not set), 0 or 1.
    void SetFocusRect(int value);
    int GetFocusRect() const;

    void SetThread(ScriptThread* thread);
    DisplayList* GetDisplayList() const;
    static bool IsInParentChain(const SObject* obj, const SObject* ancestor);
    int GetSwfVersion() const;

    // Marks the object changed and its ancestors as holding a change.
    void Modify(uint32_t bits, bool* textChanged);
    static void PropagateChange(SObject* obj);

    // ---- The tree: walks over a subtree, all iterative (a tree of any
    // depth never deepens the native stack) ----
    // Empties the child chain, tearing down every descendant (links to
    // masks, trackers, the drag and the timeline are cut here, never in the
    // finalizer); answers the object.
    SObject* DeleteChildren();
    // Binds the subtree to the drawing target and display list of its
    // current place.
    void RebindSubtree();
    void UnbindSubtree(DisplayList* list);
    // Invalidates the area every drawn object of the subtree covered.
    void InvalidateSubtree();
    // Makes mask the mask of this object (null removes the mask). Refused
    // (false, nothing changed) for the object itself, an ancestor, a
    // descendant, or a mask whose link would close a loop of masks.
    bool SetMask(SObject* mask);
    // Cuts every link of a torn-down object to the world around it.
    void CutLinks();
    // A clip waiting for its unload handlers: its depth becomes the
    // complement of its depth, and it is linked into container (when given)
    // at the place of that depth.
    static void MoveToUnloadDepth(SObject* container, SObject* obj);
    // The classic depth swap: the child of a at depth da and the child of b
    // at depth db change places, or the first moves to db when b has none
    // there. Refused when a move would put an object inside itself.
    static void SwapDepths(SObject* a, int32_t da, SObject* b, int32_t db);

    // ---- Geometry ----
    // Rotation, angles and scales recomputed from the matrix.
    void UpdateCachedTransform();
    // A matrix given by script; movies of SWF 9 and later read their cached
    // values straight from its coefficients.
    void SetMatrix(const MATRIX& m);
    // Bounds of the object and its descendants under a matrix (the
    // identity when asked); without children when skipChildren is set.
    // Iterative over the depth of the tree. The drawn form (cached
    // surfaces, filters, 3-D) joins with those subsystems.
    void GetBoundsUnder(const MATRIX* matrix, SRECT* out, bool useIdentity, bool drawnForm, bool skipChildren);
    // The colour transform the object is drawn with: its ancestors' below
    // the display list's root, then its own (channels saturate at the
    // 16-bit limits instead of wrapping).
    void GetGlobalColorTransform(CXFORM* out) const;

    // ---- Buttons ----
    bool HasButtonBehavior() const;
    bool IsInButtonModeSprite() const;
    bool IsButtonObject() const;
    // Members of the object's classic script object; without the classic
    // interpreter every member is undefined.
    bool GetClipBoolean(const char* member, bool defaultValue) const;
    ScriptAtom GetClipMember(const char* member) const;
    bool TrackAsMenu() const;
    // The state of a button placed where a tracker remembers it (same
    // parent, definition, depth and ratio); the tracker now follows this
    // object. Idle when no tracker matches.
    int TakeTrackedButtonState();
    // The button state shown (flags bits 13-15).
    int ButtonState() const { return int((m_flags & kObjButtonStateMask) >> 13); }
    // The clip events the object's placement asked for (clip-action
    // records), which make a classic sprite act as a button.
    uint32_t m_clipEventMask = 0;

    CorePlayer* m_player;
    int32_t m_kind = -1;
    VXgc::GCMember<SObject> m_parent;
    VXgc::GCMember<SObject> m_nextSibling;
    VXgc::GCMember<SObject> m_firstChild;
    ScriptAtom m_name;
    CharacterDef* m_character = nullptr;
    int32_t m_depth = 0;
    uint32_t m_flags = 0;
    MATRIX m_matrix;
    int32_t m_childCount = 0;
    double m_rotation = 0;
    int32_t m_xAxisAngle = 0;
    int32_t m_yAxisAngle = 0;
    double m_xScale = 100;
    double m_yScale = 100;
    SRECT m_deviceBounds;
    ScriptThread* m_thread = nullptr;
    uintptr_t m_aux; // low bit: the player's shared default record
    void* m_renderRecord = nullptr;
    void* m_scriptObject = nullptr;

    // Rendering. The edges and colours built for one draw transform on the
    // render record's raster, and what they were built for: a different
    // matrix, colour transform, character, ratio or mode rebuilds them.
    REdge* m_edges = nullptr;
    RColor* m_colors = nullptr;
    MATRIX m_edgeMatrix = {};
    CXFORM m_edgeCxform = {};
    const CharacterDef* m_edgeCharacter = nullptr;
    uint16_t m_edgeRatio = 0;
    uint8_t m_edgeMode = 0;

    // Builds the edges and colours when missing; false when nothing could
    // be built. asMaskShape builds one clip colour and no strokes.
    bool BuildEdges(const DrawTransform& ctx, const Scale9Mapping* grid, bool forHitTest, bool asMaskShape);
    // A solid colour through ctx's colour transform (null: none), linked at
    // the head of the colour list with the next order index.
    RColor* NewSolidColor(uint32_t argb, const DrawTransform* ctx, uint32_t& counter);
    void FreeRenderCache();
    RenderTarget* GetRenderTarget() const { return static_cast<RenderTarget*>(m_renderRecord); }
    // Holds a reference on the target (null releases).
    void SetRenderRecord(RenderTarget* target);
    RRaster* GetRaster() const;
    // The object's matrix and colour transform concatenated up to the root,
    // over the display list's matrix.
    void GetConcatenatedTransform(DrawTransform& out) const;
    void RenderObject(RRaster* raster, const DrawTransform& ctx, RColor* clip, void* textTarget,
                      const Scale9Mapping* parentGrid);
    void Render(RRaster* raster, DrawTransform& ctx, RColor* clip, void* textTarget, const Scale9Mapping* grid);
    // Draws the subtree into a layer of its own and blends the layer onto
    // what lies below by the object's blend mode; false when the target
    // cannot take a software layer (the object then draws in place).
    bool RenderBlendLayer(RRaster* raster, DrawTransform& child, RColor* clip, void* textTarget,
                          const Scale9Mapping* grid);
    // Draws this clip layer and the siblings it clips; the first sibling
    // after them (null when the stack ran out).
    SObject* RenderClipLayer(RRaster* raster, const DrawTransform& ctx, RColor* clip);
    // mask's coverage becomes a clip colour, and the clip in force.
    void BuildMaskClip(RRaster* raster, SObject* mask, RColor*& clip, const DrawTransform* ctx);

    // Bounds. The subtree's definition bounds under m (from local twips),
    // saturated; empty when nothing has bounds.
    void GetTreeBounds(const MATRIX& m, SRECT& out) const;
    // The script API's pixel bounds: the children's bounds in device
    // pixels, origin truncated and size rounded up.
    void GetPixelBounds(SRECT& out) const;
    // The device width of a stroke of w twips (flags: the line's scale mode
    // in bits 1-2); gridWidth under the scaling grid when one is given.
    static void GetStrokeWidth(const Scale9Mapping* grid, int32_t w, uint32_t flags, const MATRIX& m,
                               const SObject* obj, int32_t& width, int32_t& gridWidth);
    // edge through m, grown by the stroke allowance stroked - edge in device
    // units (flags bit 0: scaling strokes, bit 1: non-scaling strokes).
    void InflateBoundsByStroke(const SRECT& edge, const SRECT& stroked, const MATRIX& m, SRECT& out,
                               uint32_t flags) const;
    int32_t GetAntiAliasFactor() const;

    // The scaling grid to draw with: the object's own (mapped for the
    // parent's device matrix outer) or, for a shape, the parent's composed
    // with the shape's matrix; null for none.
    const Scale9Mapping* GetScale9Mapping(const MATRIX& outer, Scale9Mapping& out,
                                          const Scale9Mapping* inherited) const;

    // The classic geometry properties: 2 _xscale, 3 _yscale, 8 _width,
    // 9 _height, 10 _rotation; the matrix is rebuilt from the decomposed
    // scales, rotation and skew (any other number only rebuilds it).
    void SetGeometryProperty(int property, double value);

    // Surfaces. Objects draw into their display list's target until cached
    // surfaces exist: none is active or cached as a bitmap, children draw
    // where their parent draws, and no object has a 3-D transform.
    bool HasActiveSurface() const { return false; }
    bool IsCachedAsBitmap() const { return false; }
    RenderTarget* GetChildTarget() const { return GetRenderTarget(); }
    bool Has3DTransform() const { return false; }
    // The matrix from local twips to display-list subpixels.
    void GetDisplayMatrix(MATRIX& out) const;

private:
    explicit SObject(CorePlayer* player);
    // Marks the ancestors of obj (bit 0x2) and the objects its masks mask.
    static void MarkUpward(SObject* obj);
    SObjectAuxiliaryData* WritableAux();
};

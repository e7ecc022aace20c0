#pragma once

// A view joins one display list to one platform window: it owns the window's
// drawing target (its DisplayContext), knows the window through its
// ViewClient, and is the object through which the shells hand input to the
// core and through which the core repaints the window. All of it runs on the
// main thread.

#include "core/Geometry.h"
#include "core/PlayerRecords.h"
#include "core/ViewClient.h"
#include "vxgc/GCMember.h"
#include "vxgc/RCObject.h"

#include <cstdint>
#include <vector>

class CorePlayer;
class DisplayContext;
class DisplayList;
class InteractiveObject;
class PixelBuffer;
class ScriptObject;
class SObject;
class Stage3DObject;
class StageVideoObject;
class IMECompositionClauses;
class UString;
class VideoPlane;

namespace coreplayer {

// Window modes of a player and its views.
enum WindowMode : uint32_t {
    kWindowModeWindow = 0,
    kWindowModeGpu = 2,
    kWindowModeDirect = 3,
    kWindowModeOpaque = 4,
    kWindowModeTransparent = 5,
};

// Bit of View::CreateBitmapSurface's flags: a surface the window system can
// share, which the client makes when there is no display context.
constexpr uint32_t kSurfaceShared = 0x100;
constexpr int kStage3DSlots = 4;

// What View::UpdateScaling does after the new transform is installed.
enum RepaintType : int {
    kRepaintNone = 0,
    kRepaintFull = 1,
    kRepaintInvalidate = 2,
};

class View : public VXgc::RCObject {
public:
    // Observes the pointer before the view dispatches it. Listeners are
    // called in registration order; the first that answers true handles the
    // event.
    class EventListener {
    public:
        virtual ~EventListener() = default;
        virtual bool OnMouseDown(View* view, int32_t x, int32_t y) = 0;
        virtual bool OnMouseMove(View* view, int32_t x, int32_t y) = 0;
        virtual bool OnMouseUp(View* view, int32_t x, int32_t y) = 0;
    };
    class EventListenerList;

    // A view on the player's collector; null when the collector refuses it.
    static View* Create(CorePlayer* player, DisplayList* displayList);
    View(CorePlayer* player, DisplayList* displayList);
    ~View() override;

    // ---- keyboard ----
    // The two operations the view adds to its base: a key release and a key
    // press (out, when given, receives whether a script cancelled the
    // press). HandleKeyEvent delivers the press's character. Each answers
    // whether the key was handled.
    virtual bool HandleKeyUp(const VireoKey& key);
    virtual bool HandleKeyDown(const VireoKey& key, bool* out = nullptr);
    bool HandleKeyEvent(const VireoKey& key, bool force, int32_t* out = nullptr);

    CorePlayer* GetPlayer() const { return m_player; }
    DisplayList* GetDisplayList() const { return m_displayList; }
    DisplayContext* GetDisplayContext() const { return m_displayContext; }
    ViewClient* GetViewClient() const { return m_client; }
    // Destroys the current client and takes ownership of the new one (null
    // installs a default client again: a view always has one).
    void SetViewClient(ViewClient* client);
    void* GetPlatformWindow() const;

    // ---- forwarders to the client ----
    bool IsWindowActive() { return m_client->IsWindowActive(); }
    bool IsIMEEnabled() { return m_client->IsIMEEnabled(); }
    bool SetIMEEnabled(bool enabled) { return m_client->SetIMEEnabled(enabled); }
    const char* GetIMEConversionMode() { return m_client->GetIMEConversionMode(); }
    bool SetIMEConversionMode(const char* mode) { return m_client->SetIMEConversionMode(mode); }
    bool SetCompositionString(const uint16_t* text, int32_t length) { return m_client->SetCompositionString(text, length); }
    bool DoConversion() { return m_client->DoConversion(); }
    void OnCompositionSelectionChanged(int32_t start, int32_t length) { m_client->OnCompositionSelectionChanged(start, length); }
    bool OnTextFocusGained() { return m_client->OnTextFocusGained(); }
    bool OnTextFocusLost() { return m_client->OnTextFocusLost(); }
    bool SetPlatformComposition(bool platform) { return m_client->SetPlatformComposition(platform); }
    bool IsPlatformComposition() { return m_client->IsPlatformComposition(); }
    bool FilterKeyThroughIME() { return m_client->FilterKeyThroughIME(); }
    void OnTextFieldFocusChanged(bool focused) { m_client->OnTextFieldFocusChanged(focused); }
    void SetNativeTextFieldBounds(SObject* field, const SRECT& bounds) { m_client->SetNativeTextFieldBounds(field, bounds); }
    bool IsNativeTextField(SObject* field) { return m_client->IsNativeTextField(field); }
    void UpdateIMEFocus(bool focused) { m_client->UpdateIMEFocus(focused); }
    bool IsSoftKeyboardSupported() { return m_client->IsSoftKeyboardSupported(); }
    bool ShowSoftKeyboard(bool show) { return m_client->ShowSoftKeyboard(show); }
    bool HideSoftKeyboard() { return m_client->HideSoftKeyboard(); }
    bool IsFullScreen() { return m_client->IsFullScreen(); }
    bool SetFullScreen(bool fullScreen, bool interactive) { return m_client->SetFullScreen(fullScreen, interactive); }
    bool IsFullScreenRequested() { return m_client->IsFullScreenRequested(); }
    bool IsMouseCaptured() { return m_client->IsMouseCaptured(); }
    void SetBackgroundColor(const uint8_t* rgb) { m_client->SetBackgroundColor(rgb); }
    void GetContentSize(SRECT* out) { m_client->GetContentSize(out); }
    void GetViewportRect(SRECT* out) { m_client->GetViewportRect(out); }
    void GetWindowRect(SRECT* out) { m_client->GetWindowRect(out); }
    bool GetScreenContentRect(SRECT* out) { return m_client->GetScreenContentRect(out); }
    int32_t GetPointerPosition() { return m_client->GetPointerPosition(); }

    uint32_t GetWindowMode() const { return m_windowMode; }
    void SetWindowMode(uint32_t mode) { m_windowMode = mode; }
    const SRECT& GetClipRect() const { return m_clipRect; }
    void SetClipRect(const SRECT& rect) { m_clipRect = rect; }

    // ---- pointer listeners ----
    void AddListener(EventListener* listener);
    void RemoveListener(EventListener* listener);
    bool NotifyMouseDownListeners(int32_t x, int32_t y);
    bool NotifyMouseUpListeners(int32_t x, int32_t y);
    bool NotifyMouseMoveListeners(int32_t x, int32_t y);

    // ---- the display context ----
    // A context for the window rectangle, or null (a window of zero size
    // makes none and logs nothing).
    DisplayContext* CreateDisplayContext(const SRECT& windowRect);
    void SetDisplayContext(DisplayContext* context);
    void FreeDisplayContext();
    // Makes, replaces or resizes the context as the window needs; with
    // notify, lets the display list render what is dirty. False when nothing
    // can be painted now.
    bool EnsureDisplayContext(bool notify);
    PixelBuffer* CreateBitmapSurface(int32_t width, int32_t height, int32_t format, uint32_t flags);
    void FlushDisplayContext();
    void CallDisplayContextHook();
    void OnRasterScaleChanged() {}

    // ---- screen update ----
    // One update: paints the display list's dirty rectangles through the
    // display context and presents once. Entered again while an update or
    // paint runs (an input handler, an expose in a nested main loop), it
    // keeps the dirty area for the next update and returns.
    void UpdateScreen();
    void UpdateDirtyScreen(DisplayList* list, int count, const SRECT* rects);
    // Paints one rectangle in window pixels (null: the whole view), or the
    // window background when there is no usable context; true when
    // something was painted.
    bool Paint(const SRECT* rect, bool present);
    // Hands the dirty rectangles to the host instead of painting them.
    void InvalidateDirtyRects();
    bool IsUpdating() const { return m_paintDepth > 0; }

    // ---- pointer input and cursor ----
    // Shell entries; coordinates in window pixels. Each answers whether the
    // event was handled (false when refused: paused, busy, aborting, or the
    // player gone). Move and wheel run inside the shell's own entry frame.
    bool HandleMouseDown(int32_t x, int32_t y, int32_t extra);
    bool HandleMouseUp(int32_t x, int32_t y, int32_t extra);
    bool HandleMouseMove(int32_t x, int32_t y, bool force);
    bool HandleMouseWheel(int32_t delta, int32_t x, int32_t y);
    void HandlePointerCrossing(bool left);
    // Button tracking for a press, release or motion at a window point;
    // also the frame advance's roll-over refresh (fromShell false).
    bool TrackMouse(const SPOINT& point, bool down, int32_t extra, bool fromShell);
    // Cursor kinds: 0 hidden, 1 arrow, 2 hand, 3 pan, 4 text.
    int32_t UpdateMouseCursor();

    // ---- scaling ----
    // Recomputes the stage matrix from the root movie's frame (or the zoom
    // rectangle), the viewport, the quality and the display list's scaling
    // word; then repaints as asked.
    void UpdateScaling(int repaint);
    // The View menu's Show All (the whole movie in the window) and 100%
    // (the movie unscaled).
    void ResetZoom();
    void ZoomToWindow();
    // Tells the content that the window entered or left full screen.
    bool DispatchFullScreen(bool fullScreen);

    // ---- stage-video planes and 3D-stage slots ----
    StageVideoObject* GetStageVideoAt(int32_t* index);
    StageVideoObject* FindStageVideoByObject(SObject* object);
    StageVideoObject* FindStageVideoByPlane(VideoPlane* plane);
    bool SyncStageVideos();
    void PositionStageVideos();
    void DetachAllStageVideos(bool raiseEvents);
    // A rectangle in stage pixels to window pixels through the stage
    // matrix; {0, 0, 0, 0} for an empty rectangle or a clear flag.
    SRECT MapStageRectToWindow(double x0, double y0, double x1, double y1, bool transform);
    Stage3DObject* GetStage3D(int index);
    void SetStage3D(int index, Stage3DObject* stage3D);
    void ServiceStage3Ds();
    void ReleaseAllStage3Ds();

    // ---- members, in declaration order ----
    VXgc::GCMember<ScriptObject> m_compositionOwner;
    IMECompositionClauses* m_compositionClauses = nullptr;
    UString* m_compositionText = nullptr;
    bool m_compositionSuppressed = false;
    CorePlayer* m_player;
    VXgc::GCMember<DisplayList> m_displayList;
    DisplayContext* m_displayContext = nullptr;
    ViewClient* m_client = nullptr;
    bool m_keyDownResult = false;
    int32_t m_keyDownCount = 0;
    int32_t m_savedKeyLocation = 0;
    int32_t m_cursorKind = 1;
    uint32_t m_windowMode = kWindowModeWindow;
    StageVideoObject* m_stageVideos = nullptr;
    int32_t m_stageVideoCount = 0;
    bool m_stageVideosDirty = false;
    bool m_stageVideoSyncInProgress = false;
    bool m_stageVideoDetachInProgress = false;
    VXgc::GCMember<Stage3DObject> m_stage3Ds[kStage3DSlots];
    SRECT m_clipRect;
    bool m_hardwareAccelerationAllowed = true;
    VXgc::GCMember<SObject> m_objectReference;
    bool m_flag = false;
    VXgc::GCMember<InteractiveObject> m_interactiveFocus;
    EventListenerList* m_listeners = nullptr;

private:
    friend class PaintScope;
    // Depth of UpdateScreen and Paint on the stack. While it is above 0 a
    // freed display context is kept in m_retiredContexts, and dirty areas
    // met by re-entered updates in m_deferredDirty, until the outermost one
    // ends.
    int32_t m_paintDepth = 0;
    // Depth of display-context operations (blits, presents) on the stack: a
    // paint entered from inside one (an expose in its nested main loop)
    // defers its rectangle instead of drawing through the busy context.
    int32_t m_contextCallDepth = 0;
    // A context operation counted in m_contextCallDepth.
    void BlitRect(int32_t x, int32_t y, int32_t width, int32_t height);
    void PresentFrame();
    SRECT m_deferredDirty = {kRectEmptyCoord, 0, 0, 0};
    std::vector<DisplayContext*> m_retiredContexts;
    void DeferDirty(const SRECT& rect);
    void EndOutermostPaint();

    // Runs an input entry: holds a reference on the view for its duration,
    // terminates a player that should terminate, and runs work inside the
    // core's entry frame with the collector and player scopes open. False
    // (not handled) when the player is gone, terminated or the entry aborts.
    template <class Work> bool RunEntry(Work&& work);
    // Whether the pointer entries may deliver now: InputAllowed, and a
    // player that is not closing.
    bool PointerInputAllowed() const;
    // Whether input may be delivered now: not while paused, while the
    // dialog thread is busy or while a script abort is pending.
    bool InputAllowed() const;

    // Surface size for the window size: the screen's in full screen.
    SPOINT SurfaceSizeFor(const SPOINT& windowSize);
    // After the context or its size changed: the display list takes it and
    // the stage is rescaled.
    void AttachContextToDisplayList();
};

} // namespace coreplayer

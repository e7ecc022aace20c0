#pragma once

// The platform's drawing target of a view: a back buffer (a pixel buffer the
// display list renders into) and the way its pixels reach the window. The
// core never draws into a window any other way. Platform subclasses (the
// X11 blit contexts of the Linux player, the OpenGL canvas, the Mac layers)
// keep the slot order below; the view reaches them only through it.

#include "core/Geometry.h"
#include "platform/PlatformMutex.h"

#include <cstdint>

class PixelBuffer;
class VireoString;
class StageVideoObject;
class HardwareVideoDecoder;
class VideoPlane;
class DisplayContext;

namespace coreplayer {
class View;
}

// The lock of a display context: a recursive mutex, the context that owns
// it, and a code saying who holds it (kDisplayLockIdle at construction).
class DisplayGPULock {
public:
    static constexpr int32_t kDisplayLockIdle = 9;

    explicit DisplayGPULock(DisplayContext* owner);
    ~DisplayGPULock();
    DisplayGPULock(const DisplayGPULock&) = delete;
    DisplayGPULock& operator=(const DisplayGPULock&) = delete;

    void Lock() { m_mutex.Lock(); }
    void Unlock() { m_mutex.Unlock(); }

    PlatformMutex m_mutex;
    DisplayContext* m_owner;
    int32_t m_purpose = kDisplayLockIdle;
    int32_t m_count = 0;
};

// A native compositing target the context switches to when drawing starts.
struct CompositingTarget {
    void* target = nullptr;
    SRECT rect = {0, 0, 0, 0};
    int32_t value = 0;
    bool hasRect = false;
};

class DisplayContext {
public:
    explicit DisplayContext(coreplayer::View* view);
    // Slots 0 and 1 (the complete and the deleting destructor).
    virtual ~DisplayContext();
    DisplayContext(const DisplayContext&) = delete;
    DisplayContext& operator=(const DisplayContext&) = delete;

    // 2: the back buffer the display list renders into.
    virtual PixelBuffer* GetSurface() = 0;
    // 3
    virtual bool IsHardwareAccelerated() = 0;
    // 4: whether the context must be resized for a window of `size` pixels
    // showing a surface of `targetSize` (the screen's size in full screen).
    virtual bool NeedsResize(const SPOINT& size, const SPOINT& targetSize);
    // 5: false when the context cannot adapt; the view then replaces it.
    virtual bool Resize(const SPOINT& size, const SPOINT& targetSize) = 0;
    // 6: false when the back buffer does not survive between frames, so that
    // every paint must redraw everything.
    virtual bool PreservesContents() { return true; }
    // 7: letterboxing of the full-screen picture; the number of bars.
    virtual int32_t ComputeLetterbox(SRECT* stageRect, SRECT* destRect, SRECT* bars, SPOINT* screenSize);
    // 8, 9: a frame queued by the context itself (video, 3D) and its flush.
    virtual bool HasPendingFrame() { return false; }
    virtual void FlushPendingFrame() {}
    // 10: copies a rectangle of the back buffer (window pixels) to the window.
    virtual void BltRectToScreen(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    // 11: shows the completed frame; the view passes null.
    virtual bool BltFullFrameToScreen(const void* frame) = 0;
    // 12: presents the frame again when nothing is dirty.
    virtual bool PresentWithoutChanges() { return false; }
    // 13, 14: bracket a render into the back buffer; a context that cannot
    // draw at a raster scale factor refuses it.
    virtual bool BeginFrame(float scaleFactor) { (void)scaleFactor; return true; }
    virtual void EndFrame() {}
    // 15: a hook every context of this system implements as doing nothing.
    virtual void CallHook() {}
    // 16: an off-screen surface in the context's pixel format; bit 0x100 of
    // flags asks for a surface that can be shared with the window system.
    virtual PixelBuffer* CreateBitmapSurface(int32_t width, int32_t height, int32_t format, uint32_t flags) = 0;
    // 17
    virtual int32_t Query17() { return 0; }
    // 18, 19: pixels of the screen (window or screen coordinates).
    virtual PixelBuffer* ReadScreenPixels(const SRECT& rect) { (void)rect; return nullptr; }
    virtual PixelBuffer* CaptureScreenRect(const SRECT& rect) { (void)rect; return nullptr; }
    // 20
    virtual int32_t Query20() { return 0; }
    // 21: true when the context paints its view itself, so that the per-tick
    // screen update leaves the view alone.
    virtual bool UpdatesItself() { return false; }
    // 22-24: hardware video.
    virtual HardwareVideoDecoder* CreateVideoDecoder(int32_t codec, bool preferred) { (void)codec; (void)preferred; return nullptr; }
    virtual VideoPlane* CreateVideoPlane() { return nullptr; }
    virtual bool HasActiveVideoPlanes() { return false; }
    // 25-27
    virtual void Hook25() {}
    virtual void Hook26() {}
    virtual void Hook27() {}
    // 28, 29: the stage-video planes the context offers, and binding one
    // (null clears the plane).
    virtual int32_t GetMaxVideoPlanes() { return 0; }
    virtual bool SetVideoPlane(StageVideoObject* video, int32_t index) { (void)video; (void)index; return false; }
    // 30
    virtual int32_t Query30() { return 0; }
    // 31: the plane code of a decoded video frame type (0 to 8).
    virtual bool MapKind(int32_t frameType, int32_t* code);
    // 32
    virtual int32_t Query32() { return 0; }
    // 33: a readable name of the context for the log.
    virtual bool GetDescription(VireoString* out) { (void)out; return false; }

    // The two flag bytes, written together: the first forces NeedsResize.
    void SetFlags(bool forceResize, bool second)
    {
        m_forceResize = forceResize;
        m_flag2 = second;
    }
    coreplayer::View* GetView() const { return m_view; }
    DisplayGPULock* GetLock() const { return m_lock; }

    CompositingTarget m_current;
    CompositingTarget m_pending;
    coreplayer::View* m_view;
    bool m_forceResize = false;
    bool m_flag2 = false;
    DisplayGPULock* m_lock;
};

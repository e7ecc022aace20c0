#pragma once

// The display contexts of the X11 path. GdkImageDisplayContext renders into
// the memory of a GdkImage and puts it to the window with gdk_draw_image;
// GdkDisplayContext, the fallback where no such image can be made (depth
// below 16, unusual visuals), keeps a GdkPixbuf and draws an RGBA copy of it.
// Neither loads any library: the standalone program never opens OpenGL.

#include "core/DisplayContext.h"
#include "shell/linux/display/UnixBitmapSurface.h"

#include <gdk/gdk.h>

class UnixDisplayContext : public DisplayContext {
public:
    explicit UnixDisplayContext(coreplayer::View* view) : DisplayContext(view) {}

    // Only surfaces that can be shared with the window system (flag 0x100):
    // pixbuf surfaces in the asked format.
    PixelBuffer* CreateBitmapSurface(int32_t width, int32_t height, int32_t format, uint32_t flags) override;

    // Screen pixels (rect in screen coordinates) of the drawing window, in a
    // new 32-bit surface; null when the clipped rectangle is empty.
    PixelBuffer* CaptureScreenRect(const SRECT& rect) override;

    virtual bool Initialize() { return true; }
    virtual void ReleaseResources() {}

protected:
    // The view's drawing window (null before it is realised).
    GdkWindow* DrawingWindow() const;
    // The size of the monitor that holds the drawing window; false when
    // there is none.
    bool ScreenSize(int32_t* width, int32_t* height) const;
    // The display list's background as 0xAARRGGBB (white when unset).
    uint32_t BackgroundColor() const;
    // The source size of the full-screen picture: the content's source
    // rectangle clipped to the back buffer, else the whole back buffer.
    bool FullScreenSource(PixelBuffer* back, int32_t* srcW, int32_t* srcH) const;
    bool ViewIsFullScreen() const;
    // A new back buffer shows the background until something renders.
    bool FillWithBackground(UnixBitmapSurface* surface) const;
};

class GdkDisplayContext : public UnixDisplayContext {
public:
    GdkDisplayContext(coreplayer::View* view, int32_t width, int32_t height, int32_t format);
    ~GdkDisplayContext() override;

    PixelBuffer* GetSurface() override { return m_backBuffer; }
    bool IsHardwareAccelerated() override { return false; }
    bool Resize(const SPOINT& size, const SPOINT& targetSize) override;
    void BltRectToScreen(int32_t x, int32_t y, int32_t width, int32_t height) override;
    bool BltFullFrameToScreen(const void* frame) override;
    bool GetDescription(VireoString* out) override;
    bool Initialize() override;
    void ReleaseResources() override;

private:
    GdkPixbuf* m_scaledFrame = nullptr;
    GdkBitmapSurface* m_backBuffer;
};

class GdkImageDisplayContext : public UnixDisplayContext {
public:
    GdkImageDisplayContext(coreplayer::View* view, int32_t width, int32_t height, int32_t format);
    ~GdkImageDisplayContext() override;

    PixelBuffer* GetSurface() override { return m_backBuffer; }
    bool IsHardwareAccelerated() override { return false; }
    // False after a change between windowed and full-screen display: the
    // view then makes a fresh context.
    bool Resize(const SPOINT& size, const SPOINT& targetSize) override;
    void BltRectToScreen(int32_t x, int32_t y, int32_t width, int32_t height) override;
    bool BltFullFrameToScreen(const void* frame) override;
    bool GetDescription(VireoString* out) override;
    bool Initialize() override;
    void ReleaseResources() override;

private:
    void ReleaseFullScreenImages();
    // Makes (or keeps) the full-screen images of W x H; true when a new one
    // was made and needs its background fill.
    bool EnsureFullScreenImages(int32_t width, int32_t height, bool* created);

    GdkImageBitmapSurface* m_backBuffer;
    GdkImage* m_fullScreenImage = nullptr;
    GdkImage* m_fullScreenSwapImage = nullptr;
    bool m_fullScreenAtCreation;
};

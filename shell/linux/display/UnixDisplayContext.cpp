#include "shell/linux/display/UnixDisplayContext.h"

#include "core/CorePlayer.h"
#include "core/DisplayList.h"
#include "core/View.h"
#include "platform/VireoString.h"
#include "shell/linux/display/FullScreenScaler.h"
#include "shell/linux/display/UnixViewClient.h"

#include <algorithm>

// ---- UnixDisplayContext ---------------------------------------------------------

GdkWindow* UnixDisplayContext::DrawingWindow() const
{
    UnixViewClient* client = UnixViewClient::ForView(m_view);
    return client ? client->GetDrawingWindow() : nullptr;
}

bool UnixDisplayContext::ViewIsFullScreen() const { return m_view && m_view->IsFullScreen(); }

bool UnixDisplayContext::ScreenSize(int32_t* width, int32_t* height) const
{
    GdkWindow* window = DrawingWindow();
    GdkScreen* screen = window ? gdk_window_get_screen(window) : gdk_screen_get_default();
    if (!screen)
        return false;
    GdkRectangle monitor = {0, 0, gdk_screen_get_width(screen), gdk_screen_get_height(screen)};
    if (window && gdk_screen_get_n_monitors(screen) > 0)
        gdk_screen_get_monitor_geometry(screen, gdk_screen_get_monitor_at_window(screen, window), &monitor);
    *width = monitor.width;
    *height = monitor.height;
    return monitor.width > 0 && monitor.height > 0;
}

uint32_t UnixDisplayContext::BackgroundColor() const
{
    DisplayList* list = m_view ? m_view->GetDisplayList() : nullptr;
    return list ? (list->m_backgroundColor | 0xFF000000u) : 0xFFFFFFFFu;
}

bool UnixDisplayContext::FullScreenSource(PixelBuffer* back, int32_t* srcW, int32_t* srcH) const
{
    *srcW = back->width;
    *srcH = back->height;
    CorePlayer* player = m_view ? m_view->GetPlayer() : nullptr;
    if (!player || RectIsEmpty(player->m_fullScreenSourceRect))
        return true;
    const SRECT& r = player->m_fullScreenSourceRect;
    int64_t w = int64_t(r.xmax) - r.xmin;
    int64_t h = int64_t(r.ymax) - r.ymin;
    if (w > back->width || h > back->height) {
        const int64_t x0 = std::max<int64_t>(r.xmin, 0), y0 = std::max<int64_t>(r.ymin, 0);
        const int64_t x1 = std::min<int64_t>(r.xmax, back->width), y1 = std::min<int64_t>(r.ymax, back->height);
        w = x1 - x0;
        h = y1 - y0;
    }
    if (w <= 0 || h <= 0)
        return false;
    *srcW = int32_t(w);
    *srcH = int32_t(h);
    return true;
}

bool UnixDisplayContext::FillWithBackground(UnixBitmapSurface* surface) const
{
    const uint32_t argb = BackgroundColor();
    const uint8_t bgr[3] = {uint8_t(argb), uint8_t(argb >> 8), uint8_t(argb >> 16)};
    surface->FillRect(bgr, {0, surface->width, 0, surface->height});
    return true;
}

PixelBuffer* UnixDisplayContext::CreateBitmapSurface(int32_t width, int32_t height, int32_t format, uint32_t flags)
{
    if (!(flags & UnixSurfaces::kSharedSurfaceFlag))
        return nullptr;
    return GdkBitmapSurface::Make(m_view, width, height, format, flags);
}

PixelBuffer* UnixDisplayContext::CaptureScreenRect(const SRECT& rect)
{
    GdkWindow* window = DrawingWindow();
    if (!window || RectIsEmpty(rect))
        return nullptr;
    gint originX = 0, originY = 0;
    gdk_window_get_origin(window, &originX, &originY);
    // Content's rectangle, clipped to the drawing window before anything is
    // made for it.
    const int32_t windowW = gdk_window_get_width(window);
    const int32_t windowH = gdk_window_get_height(window);
    const int64_t x0 = std::max<int64_t>(int64_t(rect.xmin) - originX, 0);
    const int64_t y0 = std::max<int64_t>(int64_t(rect.ymin) - originY, 0);
    const int64_t x1 = std::min<int64_t>(int64_t(rect.xmax) - originX, windowW);
    const int64_t y1 = std::min<int64_t>(int64_t(rect.ymax) - originY, windowH);
    if (x0 >= x1 || y0 >= y1)
        return nullptr;
    const int32_t width = int32_t(x1 - x0), height = int32_t(y1 - y0);
    auto* surface = new GdkImageBitmapSurface(m_view, width, height, UnixSurfaces::kFormatCaptured, 0);
    if (!surface->AllocatePixels() || !surface->IsValid()) {
        delete surface;
        return nullptr;
    }
    GdkImage* target = surface->SwapImage() ? surface->SwapImage() : surface->Image();
    if (!gdk_drawable_copy_to_image(window, target, int(x0), int(y0), 0, 0, width, height)) {
        delete surface;
        return nullptr;
    }
    if (surface->SwapImage())
        UnixSurfaces::SwapCopy(static_cast<const uint8_t*>(target->mem), target->bpl,
                               static_cast<uint8_t*>(surface->Image()->mem), surface->Image()->bpl, width, height, 0,
                               0, width, height, true);
    return surface;
}

namespace {

GdkGC* NewGC(GdkWindow* window) { return window ? gdk_gc_new(window) : nullptr; }

void FillImage(GdkImage* image, int32_t format, uint32_t argb)
{
    if (!image || !image->mem)
        return;
    for (int32_t y = 0; y < image->height; y++) {
        uint8_t* row = static_cast<uint8_t*>(image->mem) + int64_t(y) * image->bpl;
        if (format == UnixSurfaces::kFormatRgb565) {
            const uint16_t pixel = uint16_t(((argb >> 16) & 0xF8) << 8 | ((argb >> 8) & 0xFC) << 3 | (argb & 0xFF) >> 3);
            std::fill(reinterpret_cast<uint16_t*>(row), reinterpret_cast<uint16_t*>(row) + image->width, pixel);
        } else {
            std::fill(reinterpret_cast<uint32_t*>(row), reinterpret_cast<uint32_t*>(row) + image->width, argb);
        }
    }
}

} // namespace

// ---- GdkDisplayContext ----------------------------------------------------------

GdkDisplayContext::GdkDisplayContext(coreplayer::View* view, int32_t width, int32_t height, int32_t format)
    : UnixDisplayContext(view)
    , m_backBuffer(new GdkBitmapSurface(view, width, height, format, UnixSurfaces::kBackBufferFlags))
{
}

GdkDisplayContext::~GdkDisplayContext()
{
    ReleaseResources();
    delete m_backBuffer;
}

bool GdkDisplayContext::Initialize()
{
    return m_backBuffer->AllocatePixels() && FillWithBackground(m_backBuffer);
}

void GdkDisplayContext::ReleaseResources()
{
    if (m_scaledFrame)
        g_object_unref(m_scaledFrame);
    m_scaledFrame = nullptr;
    if (m_backBuffer)
        m_backBuffer->FreePixels();
}

bool GdkDisplayContext::Resize(const SPOINT&, const SPOINT& targetSize)
{
    const int32_t format = m_backBuffer->format;
    ReleaseResources();
    delete m_backBuffer;
    m_backBuffer = new GdkBitmapSurface(m_view, targetSize.x, targetSize.y, format, UnixSurfaces::kBackBufferFlags);
    return m_backBuffer->AllocatePixels() && FillWithBackground(m_backBuffer);
}

void GdkDisplayContext::BltRectToScreen(int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0 || !m_backBuffer->IsValid())
        return;
    const int64_t x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int64_t x1 = std::min<int64_t>(int64_t(x) + width, m_backBuffer->width);
    const int64_t y1 = std::min<int64_t>(int64_t(y) + height, m_backBuffer->height);
    if (x0 >= x1 || y0 >= y1)
        return;
    if (!m_backBuffer->UpdatePixbufRect(int32_t(x0), int32_t(y0), int32_t(x1 - x0), int32_t(y1 - y0)))
        return;
    if (ViewIsFullScreen())
        return;
    GdkWindow* window = DrawingWindow();
    GdkGC* gc = NewGC(window);
    if (!gc)
        return;
    gdk_draw_pixbuf(window, gc, m_backBuffer->RgbaImage(), int(x0), int(y0), int(x0), int(y0), int(x1 - x0),
                    int(y1 - y0), GDK_RGB_DITHER_NONE, 0, 0);
    g_object_unref(gc);
}

bool GdkDisplayContext::BltFullFrameToScreen(const void*)
{
    int32_t screenW = 0, screenH = 0;
    if (!ViewIsFullScreen() || !m_backBuffer->IsValid() || !ScreenSize(&screenW, &screenH))
        return false;
    GdkPixbuf* rgba = m_backBuffer->GetPixbuf();
    GdkWindow* window = DrawingWindow();
    if (!rgba || !window)
        return false;
    GdkGC* gc = NewGC(window);
    if (!gc)
        return false;
    const int32_t backW = m_backBuffer->width, backH = m_backBuffer->height;
    if (backW == screenW && backH == screenH) {
        gdk_draw_pixbuf(window, gc, rgba, 0, 0, 0, 0, screenW, screenH, GDK_RGB_DITHER_NONE, 0, 0);
        g_object_unref(gc);
        return true;
    }
    FullScreenPlacement place;
    if (!m_scaledFrame && UnixSurfaces::SurfaceSizeAllowed(screenW, screenH)) {
        m_scaledFrame = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, screenW, screenH);
        if (m_scaledFrame)
            gdk_pixbuf_fill(m_scaledFrame, 0x000000FFu);
    }
    // The scaled frame keeps its first size until the resources go; a
    // placement beyond it is not drawn.
    if (m_scaledFrame && ComputeFullScreenPlacement(backW, backH, screenW, screenH, &place)
        && place.offX + place.dstW <= gdk_pixbuf_get_width(m_scaledFrame)
        && place.offY + place.dstH <= gdk_pixbuf_get_height(m_scaledFrame) && place.dstW > 0 && place.dstH > 0) {
        gdk_pixbuf_scale(rgba, m_scaledFrame, place.offX, place.offY, place.dstW, place.dstH, place.offX,
                         place.offY, place.scale, place.scale, GDK_INTERP_NEAREST);
        gdk_draw_pixbuf(window, gc, m_scaledFrame, place.offX, place.offY, place.offX, place.offY, place.dstW,
                        place.dstH, GDK_RGB_DITHER_NONE, 0, 0);
    }
    g_object_unref(gc);
    return true;
}

bool GdkDisplayContext::GetDescription(VireoString* out)
{
    *out = "Gdk,";
    return true;
}

// ---- GdkImageDisplayContext -----------------------------------------------------

GdkImageDisplayContext::GdkImageDisplayContext(coreplayer::View* view, int32_t width, int32_t height,
                                               int32_t format)
    : UnixDisplayContext(view)
    , m_backBuffer(new GdkImageBitmapSurface(view, width, height, format, UnixSurfaces::kBackBufferFlags))
    , m_fullScreenAtCreation(view && view->IsFullScreen())
{
}

GdkImageDisplayContext::~GdkImageDisplayContext()
{
    ReleaseResources();
    delete m_backBuffer;
}

bool GdkImageDisplayContext::Initialize()
{
    return m_backBuffer->AllocatePixels() && FillWithBackground(m_backBuffer);
}

void GdkImageDisplayContext::ReleaseFullScreenImages()
{
    if (m_fullScreenImage)
        g_object_unref(m_fullScreenImage);
    if (m_fullScreenSwapImage)
        g_object_unref(m_fullScreenSwapImage);
    m_fullScreenImage = nullptr;
    m_fullScreenSwapImage = nullptr;
}

void GdkImageDisplayContext::ReleaseResources()
{
    ReleaseFullScreenImages();
    if (m_backBuffer)
        m_backBuffer->FreePixels();
}

bool GdkImageDisplayContext::Resize(const SPOINT&, const SPOINT& targetSize)
{
    if (ViewIsFullScreen() != m_fullScreenAtCreation)
        return false;
    const int32_t format = m_backBuffer->format;
    ReleaseResources();
    delete m_backBuffer;
    m_backBuffer = new GdkImageBitmapSurface(m_view, targetSize.x, targetSize.y, format,
                                             UnixSurfaces::kBackBufferFlags);
    return m_backBuffer->AllocatePixels() && FillWithBackground(m_backBuffer);
}

void GdkImageDisplayContext::BltRectToScreen(int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (width < 1 || height < 1 || ViewIsFullScreen())
        return;
    ReleaseFullScreenImages();
    if (!m_backBuffer->IsValid())
        return;
    // Clipped to the back buffer: gdk_draw_image reads the image memory
    // for every pixel it is asked to draw.
    const int64_t x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int64_t x1 = std::min<int64_t>(int64_t(x) + width, m_backBuffer->width);
    const int64_t y1 = std::min<int64_t>(int64_t(y) + height, m_backBuffer->height);
    if (x0 >= x1 || y0 >= y1)
        return;
    GdkWindow* window = DrawingWindow();
    GdkGC* gc = NewGC(window);
    if (!gc)
        return;
    const int w = int(x1 - x0), h = int(y1 - y0);
    GdkImage* image = m_backBuffer->PrepareForDraw(int32_t(x0), int32_t(y0), w, h);
    gdk_draw_image(window, gc, image, int(x0), int(y0), int(x0), int(y0), w, h);
    g_object_unref(gc);
}

bool GdkImageDisplayContext::EnsureFullScreenImages(int32_t width, int32_t height, bool* created)
{
    *created = false;
    if (m_fullScreenImage && m_fullScreenImage->width == width && m_fullScreenImage->height == height)
        return true;
    ReleaseFullScreenImages();
    if (!UnixSurfaces::SurfaceSizeAllowed(width, height))
        return false;
    GdkVisual* visual = gdk_visual_get_system();
    if (!visual)
        return false;
    m_fullScreenImage = gdk_image_new(GDK_IMAGE_FASTEST, visual, width, height);
    if (m_fullScreenImage && m_backBuffer->SwapImage())
        m_fullScreenSwapImage = gdk_image_new(GDK_IMAGE_FASTEST, visual, width, height);
    const int bytesPerPixel = m_backBuffer->format == UnixSurfaces::kFormatRgb565 ? 2 : 4;
    if (!m_fullScreenImage || !m_fullScreenImage->mem || m_fullScreenImage->bpp != bytesPerPixel
        || int64_t(m_fullScreenImage->bpl) < int64_t(width) * bytesPerPixel
        || (m_backBuffer->SwapImage() && !m_fullScreenSwapImage)) {
        ReleaseFullScreenImages();
        return false;
    }
    *created = true;
    return true;
}

bool GdkImageDisplayContext::BltFullFrameToScreen(const void*)
{
    int32_t screenW = 0, screenH = 0;
    if (!ViewIsFullScreen() || !m_backBuffer->IsValid() || m_backBuffer->width <= 0 || m_backBuffer->height <= 0
        || !ScreenSize(&screenW, &screenH))
        return false;
    int32_t srcW = 0, srcH = 0;
    if (!FullScreenSource(m_backBuffer, &srcW, &srcH))
        return false;
    GdkWindow* window = DrawingWindow();
    GdkGC* gc = NewGC(window);
    if (!gc)
        return false;
    if (srcW == screenW && srcH == screenH) {
        GdkImage* image = m_backBuffer->PrepareForDraw(0, 0, srcW, srcH);
        gdk_draw_image(window, gc, image, 0, 0, 0, 0, srcW, srcH);
        g_object_unref(gc);
        return true;
    }
    bool created = false;
    if (!EnsureFullScreenImages(screenW, screenH, &created)) {
        g_object_unref(gc);
        return false;
    }
    if (created)
        FillImage(m_fullScreenImage, m_backBuffer->format, BackgroundColor());
    FullScreenPlacement place;
    if (ComputeFullScreenPlacement(srcW, srcH, screenW, screenH, &place) && m_backBuffer->Lock(nullptr, 0)) {
        const int bytesPerPixel = m_backBuffer->format == UnixSurfaces::kFormatRgb565 ? 2 : 4;
        uint8_t* dst = static_cast<uint8_t*>(m_fullScreenImage->mem) + int64_t(place.offY) * m_fullScreenImage->bpl
            + int64_t(place.offX) * bytesPerPixel;
        const uint8_t* src = m_backBuffer->GetBaseAddress();
        if (bytesPerPixel == 2)
            ScaleBilinear565(src, m_backBuffer->GetRowBytes(), srcW, srcH, dst, m_fullScreenImage->bpl, place.dstW,
                             place.dstH);
        else
            ScaleBilinear32(src, m_backBuffer->GetRowBytes(), srcW, srcH, dst, m_fullScreenImage->bpl, place.dstW,
                            place.dstH);
        m_backBuffer->Unlock(false);
    }
    GdkImage* image = m_fullScreenImage;
    if (m_fullScreenSwapImage) {
        UnixSurfaces::SwapCopy(static_cast<const uint8_t*>(m_fullScreenImage->mem), m_fullScreenImage->bpl,
                               static_cast<uint8_t*>(m_fullScreenSwapImage->mem), m_fullScreenSwapImage->bpl,
                               screenW, screenH, 0, 0, screenW, screenH, true);
        image = m_fullScreenSwapImage;
    }
    gdk_draw_image(window, gc, image, 0, 0, 0, 0, screenW, screenH);
    g_object_unref(gc);
    return true;
}

bool GdkImageDisplayContext::GetDescription(VireoString* out)
{
    *out = "GdkImage,";
    return true;
}

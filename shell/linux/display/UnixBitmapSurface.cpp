#include "shell/linux/display/UnixBitmapSurface.h"

#include "platform/PlatformSettings.h"
#include "vxgc/GCHeap.h"

#include <algorithm>
#include <cstring>

namespace UnixSurfaces {

bool SurfaceSizeAllowed(int64_t width, int64_t height)
{
    const int64_t maxSide = PlatformSettings::Get().maxDisplaySurfaceSide;
    if (width <= 0 || height <= 0 || width > maxSide || height > maxSide)
        return false;
    return width * height * 4 < (int64_t(1) << 31);
}

void SwapCopy(const uint8_t* src, int32_t srcRowBytes, uint8_t* dst, int32_t dstRowBytes, int32_t bufferWidth,
              int32_t bufferHeight, int32_t x, int32_t y, int32_t width, int32_t height, bool swap)
{
    if (!src || !dst || bufferWidth <= 0 || bufferHeight <= 0)
        return;
    const int64_t x0 = std::max<int64_t>(x, 0);
    const int64_t y0 = std::max<int64_t>(y, 0);
    const int64_t x1 = std::min<int64_t>(int64_t(x) + width, bufferWidth);
    const int64_t y1 = std::min<int64_t>(int64_t(y) + height, bufferHeight);
    if (x0 >= x1 || y0 >= y1)
        return;
    const int64_t srcStride = srcRowBytes > 0 ? srcRowBytes : int64_t(bufferWidth) * 4;
    const int64_t dstStride = dstRowBytes > 0 ? dstRowBytes : int64_t(bufferWidth) * 4;
    for (int64_t row = y0; row < y1; row++) {
        const uint32_t* from = reinterpret_cast<const uint32_t*>(src + row * srcStride) + x0;
        uint32_t* to = reinterpret_cast<uint32_t*>(dst + row * dstStride) + x0;
        if (!swap) {
            std::memcpy(to, from, size_t(x1 - x0) * 4);
            continue;
        }
        for (int64_t i = 0; i < x1 - x0; i++)
            to[i] = __builtin_bswap32(from[i]);
    }
}

} // namespace UnixSurfaces

namespace {

// A rectangle clipped to a surface of width x height, in 64 bits so that
// content's extreme coordinates cannot wrap.
struct Clipped {
    int32_t x0, y0, x1, y1;
    bool Empty() const { return x0 >= x1 || y0 >= y1; }
};

Clipped ClipTo(int64_t xmin, int64_t ymin, int64_t xmax, int64_t ymax, int32_t width, int32_t height)
{
    Clipped c;
    c.x0 = int32_t(std::clamp<int64_t>(xmin, 0, width));
    c.y0 = int32_t(std::clamp<int64_t>(ymin, 0, height));
    c.x1 = int32_t(std::clamp<int64_t>(xmax, 0, width));
    c.y1 = int32_t(std::clamp<int64_t>(ymax, 0, height));
    return c;
}

// 5- and 6-bit channels widened to 8 bits the way the full-screen scaler and
// the colour mask expect: 5 bits replicate their top bits, green's 6 bits
// become g x 4 + 3 (0 stays 0).
inline uint32_t Expand5(uint32_t v) { return (v << 3) | (v >> 2); }
inline uint32_t Expand6(uint32_t v) { return v ? v * 4 + 3 : 0; }

} // namespace

// ---- UnixBitmapSurface ----------------------------------------------------------

UnixBitmapSurface::UnixBitmapSurface(coreplayer::View* view, int32_t width, int32_t height, int32_t format,
                                     uint32_t flags)
    : PixelBuffer(view, width, height, format, flags), m_view(view)
{
}

UnixBitmapSurface::~UnixBitmapSurface()
{
    UncountExternalMemory();
    ReleaseRgbaImage();
}

void UnixBitmapSurface::FreePixels() { ReleaseRgbaImage(); }

void UnixBitmapSurface::CountExternalMemory()
{
    UncountExternalMemory();
    m_externalBytes = size_t(int64_t(rowBytes) * height);
    if (VXgc::GCHeap* heap = VXgc::GCHeap::GetGCHeap())
        heap->addExternalBytes(m_externalBytes);
}

void UnixBitmapSurface::UncountExternalMemory()
{
    if (m_externalBytes)
        if (VXgc::GCHeap* heap = VXgc::GCHeap::GetGCHeap())
            heap->subtractExternalBytes(m_externalBytes);
    m_externalBytes = 0;
}

void UnixBitmapSurface::ReleaseRgbaImage()
{
    if (m_rgbaImage)
        g_object_unref(m_rgbaImage);
    m_rgbaImage = nullptr;
    m_rgbaPixels = nullptr;
}

bool UnixBitmapSurface::EnsureRgbaImage()
{
    if (m_rgbaImage)
        return true;
    if (!UnixSurfaces::SurfaceSizeAllowed(width, height))
        return false;
    m_rgbaImage = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
    if (!m_rgbaImage)
        return false;
    m_rgbaPixels = gdk_pixbuf_get_pixels(m_rgbaImage);
    return m_rgbaPixels != nullptr;
}

void UnixBitmapSurface::FillRect(const uint8_t* color, const SRECT& rect)
{
    if (!color || !baseAddress || RectIsEmpty(rect))
        return;
    const Clipped c = ClipTo(rect.xmin, rect.ymin, rect.xmax, rect.ymax, width, height);
    if (c.Empty())
        return;
    const uint32_t blue = color[0], green = color[1], red = color[2];
    for (int32_t y = c.y0; y < c.y1; y++) {
        uint8_t* row = baseAddress + int64_t(y) * rowBytes;
        if (format == UnixSurfaces::kFormatRgb565) {
            const uint16_t pixel = uint16_t((red >> 3) << 11 | (green >> 2) << 5 | (blue >> 3));
            std::fill(reinterpret_cast<uint16_t*>(row) + c.x0, reinterpret_cast<uint16_t*>(row) + c.x1, pixel);
        } else if (format == UnixSurfaces::kFormatCaptured || format == UnixSurfaces::kFormatBgra) {
            const uint32_t pixel = 0xFF000000u | red << 16 | green << 8 | blue;
            std::fill(reinterpret_cast<uint32_t*>(row) + c.x0, reinterpret_cast<uint32_t*>(row) + c.x1, pixel);
        }
    }
}

void UnixBitmapSurface::BlendColorMask(const uint8_t* color, const uint8_t* mask, int32_t x, int32_t y,
                                       int32_t maskWidth, int32_t maskHeight, int32_t maskRowBytes,
                                       const SRECT& clip)
{
    if (!color || !mask || !baseAddress || color[3] == 0 || maskWidth <= 0 || maskHeight <= 0)
        return;
    Clipped c = ClipTo(x, y, int64_t(x) + maskWidth, int64_t(y) + maskHeight, width, height);
    if (!RectIsEmpty(clip)) {
        const Clipped k = ClipTo(clip.xmin, clip.ymin, clip.xmax, clip.ymax, width, height);
        c = {std::max(c.x0, k.x0), std::max(c.y0, k.y0), std::min(c.x1, k.x1), std::min(c.y1, k.y1)};
    } else {
        return;
    }
    if (c.Empty())
        return;
    const int64_t maskStride = maskRowBytes > 0 ? maskRowBytes : maskWidth;
    const uint32_t source[4] = {color[0], color[1], color[2], 256};
    for (int32_t py = c.y0; py < c.y1; py++) {
        const uint8_t* maskRow = mask + (int64_t(py) - y) * maskStride - x;
        uint8_t* row = baseAddress + int64_t(py) * rowBytes;
        for (int32_t px = c.x0; px < c.x1; px++) {
            const uint32_t m = maskRow[px];
            if (!m)
                continue;
            const uint32_t a = (color[3] * m) >> 8;
            if (format == UnixSurfaces::kFormatRgb565) {
                uint16_t* pixel = reinterpret_cast<uint16_t*>(row) + px;
                const uint32_t old[3] = {Expand5(*pixel & 0x1F), Expand6((*pixel >> 5) & 0x3F), Expand5(*pixel >> 11)};
                uint32_t out[3];
                for (int i = 0; i < 3; i++)
                    out[i] = std::min<uint32_t>(((old[i] * (255 - a)) >> 8) + source[i] * a / 256, 255);
                *pixel = uint16_t((out[2] & 0xF8) << 8 | (out[1] & 0xFC) << 3 | out[0] >> 3);
            } else if (format == UnixSurfaces::kFormatCaptured || format == UnixSurfaces::kFormatBgra) {
                uint8_t* bytes = row + int64_t(px) * 4;
                for (int i = 0; i < 4; i++)
                    bytes[i] = uint8_t(std::min<uint32_t>(source[i] * a / 256 + bytes[i] * (255 - a) / 256, 255));
            }
        }
    }
}

bool UnixBitmapSurface::UpdatePixbufRect(int32_t x, int32_t y, int32_t w, int32_t h)
{
    if (!EnsureRgbaImage())
        return false;
    const Clipped c = ClipTo(x, y, int64_t(x) + w, int64_t(y) + h, width, height);
    if (c.Empty() || format == UnixSurfaces::kFormatRgb565)
        return true;
    if (!Lock(nullptr, 0))
        return true;
    const uint8_t* pixels = GetBaseAddress();
    int64_t stride = gdk_pixbuf_get_rowstride(m_rgbaImage);
    if (stride <= 0)
        stride = int64_t(width) * 4;
    for (int32_t row = c.y0; row < c.y1 && pixels; row++) {
        const uint32_t* from = reinterpret_cast<const uint32_t*>(pixels + int64_t(row) * rowBytes);
        uint32_t* to = reinterpret_cast<uint32_t*>(m_rgbaPixels + row * stride);
        for (int32_t col = c.x0; col < c.x1; col++) {
            const uint32_t w32 = from[col];
            to[col] = (w32 & 0xFF00FF00u) | ((w32 >> 16) & 0xFF) | (w32 & 0xFF) << 16;
        }
    }
    Unlock(false);
    return true;
}

GdkPixbuf* UnixBitmapSurface::GetPixbuf()
{
    if (!baseAddress)
        return nullptr;
    if (!UpdatePixbufRect(0, 0, width, height))
        return nullptr;
    return m_rgbaImage;
}

// ---- GdkBitmapSurface -----------------------------------------------------------

GdkBitmapSurface::GdkBitmapSurface(coreplayer::View* view, int32_t width, int32_t height, int32_t format,
                                   uint32_t flags)
    : UnixBitmapSurface(view, width, height, format, flags)
{
}

GdkBitmapSurface::~GdkBitmapSurface() { GdkBitmapSurface::FreePixels(); }

GdkBitmapSurface* GdkBitmapSurface::Make(coreplayer::View* view, int32_t width, int32_t height, int32_t format,
                                         uint32_t flags)
{
    auto* surface = new GdkBitmapSurface(view, width, height, format, flags);
    if (surface->AllocatePixels())
        return surface;
    delete surface;
    return nullptr;
}

bool GdkBitmapSurface::AllocatePixels()
{
    if (baseAddress)
        return true;
    if (width == 0)
        width = 1;
    if (height == 0)
        height = 1;
    if (!UnixSurfaces::SurfaceSizeAllowed(width, height))
        return false;
    m_backing = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
    if (!m_backing)
        return false;
    const int stride = gdk_pixbuf_get_rowstride(m_backing);
    uint8_t* pixels = gdk_pixbuf_get_pixels(m_backing);
    if (!pixels || int64_t(stride) < int64_t(width) * 4) {
        FreePixels();
        return false;
    }
    baseAddress = pixels;
    rowBytes = stride;
    CountExternalMemory();
    return true;
}

void GdkBitmapSurface::FreePixels()
{
    UncountExternalMemory();
    if (m_backing)
        g_object_unref(m_backing);
    m_backing = nullptr;
    baseAddress = nullptr;
    rowBytes = 0;
    UnixBitmapSurface::FreePixels();
}

// ---- GdkImageBitmapSurface ------------------------------------------------------

GdkImageBitmapSurface::GdkImageBitmapSurface(coreplayer::View* view, int32_t width, int32_t height,
                                             int32_t format, uint32_t flags)
    : GdkBitmapSurface(view, width, height, format, flags)
{
}

GdkImageBitmapSurface::~GdkImageBitmapSurface() { GdkImageBitmapSurface::FreePixels(); }

bool GdkImageBitmapSurface::AllocatePixels()
{
    if (m_image)
        return true;
    GdkVisual* visual = gdk_visual_get_system();
    if (!visual || !UnixSurfaces::SurfaceSizeAllowed(width, height))
        return false;
    const int depth = gdk_visual_get_depth(visual);
    if (depth < 16)
        return false;
    m_image = gdk_image_new(GDK_IMAGE_FASTEST, visual, width, height);
    if (!m_image)
        return false;
    int bytesPerPixel = 2;
    if (depth > 23) {
        bytesPerPixel = 4;
        if (m_image->bpp != 4) {
            FreePixels();
            return false;
        }
        m_byteSwap = m_image->byte_order == GDK_MSB_FIRST;
        if (m_byteSwap) {
            m_swapImage = gdk_image_new(GDK_IMAGE_FASTEST, visual, width, height);
            if (!m_swapImage) {
                FreePixels();
                return false;
            }
        }
        guint32 redMask = 0;
        gdk_visual_get_red_pixel_details(visual, &redMask, nullptr, nullptr);
        format = redMask == 0xFF0000 ? UnixSurfaces::kFormatBgra : UnixSurfaces::kFormatOther32;
    } else {
        if (m_image->bpp != 2) {
            FreePixels();
            return false;
        }
        format = UnixSurfaces::kFormatRgb565;
    }
    // Rows shorter than the pixels they must hold would let the rasterizer
    // write past the image.
    if (!m_image->mem || int64_t(m_image->bpl) < int64_t(width) * bytesPerPixel) {
        FreePixels();
        return false;
    }
    baseAddress = static_cast<uint8_t*>(m_image->mem);
    rowBytes = m_image->bpl;
    CountExternalMemory();
    return true;
}

void GdkImageBitmapSurface::FreePixels()
{
    UncountExternalMemory();
    if (m_image)
        g_object_unref(m_image);
    m_image = nullptr;
    if (m_swapImage)
        g_object_unref(m_swapImage);
    m_swapImage = nullptr;
    m_byteSwap = false;
    baseAddress = nullptr;
    rowBytes = 0;
    GdkBitmapSurface::FreePixels();
}

GdkImage* GdkImageBitmapSurface::PrepareForDraw(int32_t x, int32_t y, int32_t w, int32_t h)
{
    if (!m_swapImage)
        return m_image;
    UnixSurfaces::SwapCopy(static_cast<const uint8_t*>(m_image->mem), m_image->bpl,
                           static_cast<uint8_t*>(m_swapImage->mem), m_swapImage->bpl, width, height, x, y, w, h,
                           true);
    return m_swapImage;
}

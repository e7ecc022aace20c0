#pragma once

// The Linux drawing surfaces: UnixBitmapSurface, the base every Linux
// surface shares (an RGBA copy for GDK, solid fills and colour masks),
// GdkBitmapSurface (pixels in a GdkPixbuf) and GdkImageBitmapSurface (pixels
// in a GdkImage that is put to the window as it is).
//
// Pixel formats used here: 0 RGB565, 2 the 32-bit word 0xAARRGGBB (bytes
// B, G, R, A), 3 another 32-bit channel order; 1 is only ever asked for and
// replaced when the pixels are made.

#include "core/Geometry.h"
#include "render/PixelBuffer.h"

#include <gdk/gdk.h>

#include <cstdint>

namespace coreplayer {
class View;
}

namespace UnixSurfaces {

constexpr int32_t kFormatRgb565 = 0;
constexpr int32_t kFormatCaptured = 1;
constexpr int32_t kFormatBgra = 2;
constexpr int32_t kFormatOther32 = 3;
// PixelBuffer flags of a display context's back buffer, and the bit that
// asks CreateBitmapSurface for a surface the window system can share.
constexpr uint32_t kBackBufferFlags = 0x4900;
constexpr uint32_t kSharedSurfaceFlag = 0x100;

// Whether a surface of width x height 32-bit pixels may be made: both sides
// positive and within the configured side, and the bytes (computed in 64
// bits) below 2 GiB. Window and screen sizes come from outside (content can
// ask for a window of 107,374,182 pixels).
bool SurfaceSizeAllowed(int64_t width, int64_t height);

// Copies the rectangle (x, y, width, height) between two 32-bit buffers of
// the same size (rows of rowBytes, 0 meaning width x 4), reversing the bytes
// of every pixel when swap is set. The rectangle is clipped to both buffers;
// nothing happens for a null buffer or an empty clipped rectangle.
void SwapCopy(const uint8_t* src, int32_t srcRowBytes, uint8_t* dst, int32_t dstRowBytes, int32_t bufferWidth,
              int32_t bufferHeight, int32_t x, int32_t y, int32_t width, int32_t height, bool swap);

} // namespace UnixSurfaces

class UnixBitmapSurface : public PixelBuffer {
public:
    UnixBitmapSurface(coreplayer::View* view, int32_t width, int32_t height, int32_t format, uint32_t flags);
    ~UnixBitmapSurface() override;

    virtual bool AllocatePixels() { return true; }
    // Releases the pixel memory; the base drops the RGBA copy.
    virtual void FreePixels();
    // A solid colour (bytes blue, green, red) over rect, clipped to the
    // surface.
    virtual void FillRect(const uint8_t* color, const SRECT& rect);
    // A colour (bytes blue, green, red, alpha) through an 8-bit coverage
    // mask whose byte (0, 0) lies at (x, y); clipped to the surface and clip.
    virtual void BlendColorMask(const uint8_t* color, const uint8_t* mask, int32_t x, int32_t y, int32_t width,
                                int32_t height, int32_t maskRowBytes, const SRECT& clip);
    // The R, G, B, A copy of the whole surface, brought up to date; null
    // when there are no pixels.
    virtual GdkPixbuf* GetPixbuf();
    // Brings only (x, y, width, height) of the RGBA copy up to date (the
    // copy is made when missing); false when there is none.
    bool UpdatePixbufRect(int32_t x, int32_t y, int32_t width, int32_t height);

    coreplayer::View* GetView() const { return m_view; }
    GdkPixbuf* RgbaImage() const { return m_rgbaImage; }

protected:
    // Makes the RGBA copy when missing.
    bool EnsureRgbaImage();
    void ReleaseRgbaImage();

    // The pixel memory counted in the collector's heap as external memory
    // (row bytes x height of the backing pixbuf or image).
    void CountExternalMemory();
    void UncountExternalMemory();

    coreplayer::View* m_view;
    size_t m_externalBytes = 0;
    GdkPixbuf* m_rgbaImage = nullptr;
    uint8_t* m_rgbaPixels = nullptr;
};

class GdkBitmapSurface : public UnixBitmapSurface {
public:
    GdkBitmapSurface(coreplayer::View* view, int32_t width, int32_t height, int32_t format, uint32_t flags);
    ~GdkBitmapSurface() override;
    // A surface with its pixels made, or null when they cannot be.
    static GdkBitmapSurface* Make(coreplayer::View* view, int32_t width, int32_t height, int32_t format,
                                  uint32_t flags);

    bool IsValid() override { return baseAddress != nullptr; }
    bool AllocatePixels() override;
    void FreePixels() override;

protected:
    GdkPixbuf* m_backing = nullptr;
};

class GdkImageBitmapSurface : public GdkBitmapSurface {
public:
    GdkImageBitmapSurface(coreplayer::View* view, int32_t width, int32_t height, int32_t format, uint32_t flags);
    ~GdkImageBitmapSurface() override;

    bool IsValid() override { return m_image != nullptr; }
    // Pixels in an image of the system visual: 32-bit at depth 24 and
    // above, RGB565 at 16 to 23; refused below 16.
    bool AllocatePixels() override;
    void FreePixels() override;

    GdkImage* Image() const { return m_image; }
    GdkImage* SwapImage() const { return m_swapImage; }
    bool NeedsByteSwap() const { return m_byteSwap; }
    // The image to draw for (x, y, width, height): the swap image, after the
    // rectangle was swap-copied into it, or the primary image.
    GdkImage* PrepareForDraw(int32_t x, int32_t y, int32_t width, int32_t height);

private:
    GdkImage* m_image = nullptr;
    GdkImage* m_swapImage = nullptr;
    bool m_byteSwap = false;
};

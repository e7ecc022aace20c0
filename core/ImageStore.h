#pragma once

// The pixel store the image decoders write into, seen through the few
// operations they need: create a store of a size, format and palette; take
// and drop a use of its pixels; the pixel pointer and row pitch; the
// has-alpha flag; the dithered narrowing to 16 bits. The player's bitmap
// store (BitmapBits) lives in the rasterizer above the core, which adapts it
// to this interface (render/BitmapImageStore.h).

#include <cstdint>

class ImageStore {
public:
    // Store format codes the decoders produce (the bitmap store's codes).
    enum : int { kPalette8 = 3, kRgb565 = 4, kArgb32 = 5 };

    virtual ~ImageStore() = default;

    // Allocates the pixels (not cleared) on the may-fail path: the sizes come
    // from file fields. palette: an entry count and 256 entries 0xAARRGGBB,
    // or null. False when no pixels result.
    virtual bool Create(int format, int width, int height, const uint32_t* palette) = 0;
    virtual bool HasPixels() const = 0;
    // Header only: the format and size a later decode will give, no pixels.
    virtual void Describe(int format, int width, int height) = 0;
    // The pixel pointer while the use is held; null when there are no pixels.
    // Every Acquire is paired with a Release.
    virtual uint8_t* Acquire() = 0;
    virtual void Release() = 0;
    virtual int32_t RowBytes() const = 0;
    virtual int32_t Width() const = 0;
    virtual int32_t Height() const = 0;
    virtual int Format() const = 0;
    virtual void SetHasAlpha(bool hasAlpha) = 0;
    // count 32-bit pixels (alpha ignored) of destination row y from column x
    // on, narrowed to 5-6-5 with the ordered dither.
    virtual void Dither565(int y, int x, int count, const uint32_t* src, uint16_t* dst) = 0;
};

// A straight 0xAARRGGBB pixel premultiplied the decoders' way: alpha 0
// gives 0, alpha 255 leaves the colours, otherwise each colour x alpha >> 8.
inline uint32_t PremultiplyArgb(uint32_t argb)
{
    const uint32_t a = argb >> 24;
    if (a == 0)
        return 0;
    if (a == 255)
        return argb;
    return a << 24 | (((argb >> 16) & 0xFF) * a >> 8) << 16 | (((argb >> 8) & 0xFF) * a >> 8) << 8 |
           ((argb & 0xFF) * a >> 8);
}

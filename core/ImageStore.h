#pragma once

// The few pixel-store operations the image decoders use, in one place:
// create a store of a size, format and palette; take and drop a use of its
// pixels; the pixel pointer and row pitch; the has-alpha flag; the dithered
// narrowing to 16 bits. Stores made here always allocate on the may-fail
// path, because their sizes come from file fields.

#include "core/ImageStoreStandIn.h"

#include <cstdint>

class CorePlayer;

namespace imagestore {

// Store format codes the decoders produce.
enum : int { kPalette8 = 3, kRgb565 = 4, kArgb32 = 5 };

// palette: a 32-bit entry count and up to 256 entries 0xAARRGGBB, or null.
inline bool Create(BitmapBits* bits, int format, int width, int height, const uint32_t* palette)
{
    bits->allocMayFail = true;
    return bits->Create(format, width, height, palette, false, false) && bits->pixels;
}

inline bool HasPixels(const BitmapBits* bits) { return bits->pixels != nullptr; }

// The pixel pointer while the use is held; null when no pixels could be made.
inline uint8_t* Acquire(BitmapBits* bits)
{
    bits->AcquirePixels(true);
    return bits->lockedPixels;
}

inline void Release(BitmapBits* bits) { bits->ReleasePixels(); }
inline int32_t RowBytes(const BitmapBits* bits) { return bits->rowBytes; }
inline int32_t Width(const BitmapBits* bits) { return bits->width; }
inline int32_t Height(const BitmapBits* bits) { return bits->height; }
inline int Format(const BitmapBits* bits) { return bits->format; }
// Header-only: the format and size a later decode will give, no pixels.
inline void Describe(BitmapBits* bits, int format, int width, int height)
{
    bits->format = format;
    bits->width = width;
    bits->height = height;
    bits->rowBytes = (format == kRgb565 ? 2 : 4) * width;
}

inline void SetHasAlpha(BitmapBits* bits, bool hasAlpha) { bits->hasAlpha = hasAlpha; }

// count 32-bit pixels (alpha ignored) of destination row y from column x on,
// narrowed to 5-6-5 with the ordered dither.
inline void Dither565(int y, int x, int count, const uint32_t* src, uint16_t* dst)
{
    ConvertBGRXRowTo565(y, x, count, src, dst);
}

// The player's bitmap-size limit. Without a player (header-only use in tools
// and fuzzers) only the store's own limits apply.
bool SizeAllowed(CorePlayer* player, int64_t width, int64_t height);

} // namespace imagestore

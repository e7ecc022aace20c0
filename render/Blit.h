#pragma once

// Blits: a rectangle of a source (a pixel buffer or a bitmap store's
// pixels) copied into a destination buffer through the row procedures of
// the two formats, optionally multiplied by the alpha of a mask buffer,
// composited over the destination or replacing it. Large blits are split
// into bands over the render workers.

#include "render/PixelBuffer.h"

#include "core/Geometry.h"

#include <cstdint>

class BitmapBits;
class RenderJobQueue;

// The source of a blit.
struct PixelBufferCursor {
    int32_t width = 0;
    int32_t height = 0;
    int32_t format = 0;
    PixelBuffer* buffer = nullptr;
    BitmapBits* bits = nullptr;

    static void Init(PixelBufferCursor& cursor, PixelBuffer* buffer);
    // Stores of codes 4 (16-bit) and 5 (32-bit) only; takes a use of the
    // store's pixels, which ReleaseBits drops.
    static void InitFromBits(PixelBufferCursor& cursor, BitmapBits* store);
    static void ReleaseBits(PixelBufferCursor& cursor);
    static bool HasPixels(const PixelBufferCursor& cursor);
    static bool LockSource(PixelBufferCursor& cursor, const PixelRect& rect);
    static void UnlockSource(PixelBufferCursor& cursor);
};

// Clips the source rectangle to the source's size and the destination
// rectangle (of the same size) to the destination buffer, moving each edge
// of one by what clipping did to the other. False when nothing is left.
bool ClipBlitRects(int32_t sourceWidth, int32_t sourceHeight, PixelBuffer* destination, PixelRect& source,
                   PixelRect& destinationRect);

// Blits above 65,536 destination pixels are banded when jobs is given
// (PixelBuffer::Blit).
constexpr int64_t kBlitBandingMinPixels = 0x10000;

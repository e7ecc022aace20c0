#pragma once

// The drawing context of one display list: its raster, the edge records its
// objects build, the pixel buffer it draws into and the dirty rectangles
// waiting to be repainted. Reference counted: the display list holds it and
// every object that built edges on it holds it, so the edges and colours of
// an object finalized after its list still go back to a live allocator and
// raster. Rectangles are raster subpixels (device pixels times the raster's
// anti-alias factor).

#include "render/RRaster.h"

#include "core/EdgeBuilder.h"
#include "core/Geometry.h"

#include <cstdint>
#include <vector>

class CorePlayer;
class DisplayList;
class PixelBuffer;
class RColor;

// A short list of rectangles with their areas, merged so that it stays
// small. Areas are 64-bit: a 16,384-pixel-wide buffer at factor 4 already
// holds 2^32 subpixels squared.
struct DirtyRectList {
    static constexpr int kMaxRects = 4;
    int32_t count = 0;
    int64_t areas[kMaxRects] = {};
    SRECT rects[kMaxRects] = {};
};

int64_t RectArea(const SRECT& r);
// Merges the cheapest pair (forced: whatever it costs; otherwise only a pair
// whose union costs less than its two areas); true when one was merged.
bool MergeDirtyRects(bool force, int32_t& count, SRECT* rects, int64_t* areas);
// Removes the overlap of two overlapping rectangles, covering the same.
void SplitOverlappingRects(SRECT& a, SRECT& b);
// Unforced merges while they apply, then overlaps split.
void CoalesceDirtyRects(int32_t& count, SRECT* rects, int64_t* areas);
// Subpixels to device pixels: every field shifted right by log2(factor).
SRECT SubpixelsToPixels(const SRECT& r, int32_t factor);

class RenderTarget {
public:
    // Objects may build at most this many edges each, a pass may hold at
    // most kMaxPassEdges: a shape scaled far beyond the screen draws what
    // fits instead of exhausting memory.
    static constexpr size_t kMaxObjectEdges = 1u << 20;
    static constexpr size_t kMaxPassEdges = 1u << 22;

    RenderTarget(DisplayList* list, CorePlayer* player);
    virtual ~RenderTarget();
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    void AddRef() { refCount++; }
    // The last release destroys the target.
    void Release();

    // Adds r (subpixels); grow moves every side out by two device pixels,
    // saturating at the coordinate limits.
    void InvalidateRect(const SRECT& r, bool grow);
    void InvalidateAll();
    // Attaches a buffer drawn into (null: none) and dirties everything.
    void SetPixelBuffer(PixelBuffer* buffer, bool borrowed = true);
    void ResetBounds();
    // Empties the list and the total dirty bounds.
    void ClearDirty();
    int32_t AntiAliasFactor() const { return raster.aaFactor; }

    // Clip colours made during a pass (masks, clip layers); freed after it.
    RColor* NewPassClipColour();
    void FreePassColours();

    int32_t refCount = 1;
    DisplayList* displayList;
    CorePlayer* player;
    RRaster raster;
    EdgeAllocator edges;
    bool borrowedBuffer = true;
    bool active = false;
    PixelBuffer* pixelBuffer = nullptr;
    int32_t pixelFormat = 4;
    SRECT bounds;
    SRECT totalDirty;
    DirtyRectList dirty;
    bool drawingBitmap = false;

private:
    void ResetBoundsOnly();
    std::vector<RColor*> m_passColours;
};

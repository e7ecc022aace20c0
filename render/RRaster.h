#pragma once

// The scan-line rasterizer every software-drawn object goes through. Its
// owner binds it to a pixel buffer, hands it edge lists with their colour
// nodes (AddEdges) and asks it to paint: the edges are sorted into one
// bucket per subpixel scan line and everything added since the last paint
// is painted in one top-to-bottom pass, split into horizontal bands over
// the render workers when it is large. Coordinates are subpixels: pixels
// times the anti-alias factor (1, 2 or 4).

#include "render/PixelFormat.h"

#include "core/EdgeBuilder.h"
#include "core/Geometry.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

class RasterHost;
class PixelBuffer;
class RColor;
struct BlendStackRecord;
class RenderJobQueue;

// Bump memory of one band pass, freed as a whole. The chunk list grows as
// needed, so a pass never writes past a fixed table; an allocation fails
// (null) only when the heap is out, and the caller then skips that colour
// on that band.
class TempAllocator {
public:
    TempAllocator() = default;
    ~TempAllocator();
    TempAllocator(const TempAllocator&) = delete;
    TempAllocator& operator=(const TempAllocator&) = delete;

    void* Alloc(size_t size);
    void FreeAll();
    size_t chunkCount = 0;

private:
    struct Chunk;
    static constexpr size_t kChunkSize = 16 * 1024;
    Chunk* m_chunks = nullptr;
    size_t m_used = 0;
};

class RRaster {
public:
    static constexpr int kMaxBands = 15;
    // Passes this small, or with fewer than 8 scan lines per processor, are
    // painted by one thread.
    static constexpr int64_t kBandingMinPixels = 5000;

    RRaster();
    virtual ~RRaster();
    RRaster(const RRaster&) = delete;
    RRaster& operator=(const RRaster&) = delete;

    // The pixel format of the target buffer; -1 without one.
    int32_t TargetFormat() const { return targetFormat; }

    // Binds the target (null: none) and the clip in pixels (null: the whole
    // buffer); a factor of 0 keeps the current one.
    void SetTarget(PixelBuffer* buffer, const SRECT* clipPixels, int32_t factor);
    // Empties the buckets for a new set of edges.
    void AllocEdgeBuckets();
    // Buckets the edges (linked through next) of the colours (linked through
    // next); later calls paint above earlier ones. clipColour (or null)
    // limits the colours to its coverage.
    void AddEdges(REdge* edges, RColor* colours, RColor* clipColour);
    // The same under blend layers (or none): the stack's top entry gets
    // this call's layer id; when its mode is not normal and there is room
    // a normal entry is pushed onto the caller's stack, so the next call
    // with it paints inside the same layer. Each colour keeps a copy.
    void AddEdges(REdge* edges, RColor* colours, RColor* clipColour, BlendStackRecord* layerStack);
    // The background: an opaque colour (0xRRGGBB) over the whole clip, or
    // nothing when transparent; holes (pixel rectangles) stay transparent.
    void SetBackground(uint32_t rgb, bool transparent, const SRECT* holes, int32_t holeCount);
    // Rectangles (pixels) in which nothing below them shows.
    void AddEraseRects(const SRECT* rects, int32_t count);
    // Paints everything pending into the target; the caller has locked it.
    void Paint();
    // Paints scan lines start to end of a pass that starts at top.
    void PaintRows(int32_t top, int32_t start, int32_t end);

    RasterHost* host = nullptr; // the player painted for; null in tools and tests
    int32_t targetFormat = -1;
    // -1 for the main raster; a band raster's index among the render threads.
    int32_t bandIndex = -1;
    TempAllocator temp;

    int32_t aaFactor = 4;
    PixelBuffer* target = nullptr;
    uint8_t* baseAddress = nullptr;
    int32_t rowBytes = 0; // signed: image row to the next one down
    int32_t targetHeight = 0;
    int32_t xOffset = 0;
    SRECT targetRect = {0, 0, 0, 0}; // pixels, exclusive maxima
    SRECT clip = {0, 0, 0, 0};       // subpixels, exclusive maxima
    // Partly covered pixels are composited over what the target holds;
    // otherwise over transparent black.
    bool blendWithTarget = true;
    bool hasEdges = false;
    uint32_t layerCounter = 0;
    int32_t minY = INT32_MAX, maxY = INT32_MIN, minX = INT32_MAX, maxX = INT32_MIN;
    std::vector<REdge*> buckets;
    // The worker pool bands run on; null paints on one thread.
    RenderJobQueue* jobQueue = nullptr;
    // Force banding (tests compare banded and single-threaded passes).
    int32_t forcedBands = 0;

    int32_t passTop = 0, bandStart = 0, bandEnd = 0;
    // Every edge is stepped in single-precision floating point; otherwise
    // each edge takes the 16.16 fixed-point stepper when its coordinates
    // and steps fit in 32 bits, and the float stepper when they do not.
    bool floatStepping = false;

    // Curves are stepped 2 x height times with a reciprocal from a table:
    // taller ones are halved when they are bucketed.
    static constexpr int32_t kMaxCurveHeight = 256;
    // Reciprocal tables of the curve steppers: 0x1000000 / k and 1 / k for
    // k = 1..512, 0 at k = 0.
    static const int32_t* FixedReciprocals();
    static const float* FloatReciprocals();

    // An edge crossing the scan lines, with its stepper (exposed for tests).
    struct ActiveEdge {
        enum Stepper : uint8_t {
            kVertical,
            kFixedLine,
            kFixedCurve,
            kFloatLine,
            kFloatCurve,
        };
        const REdge* edge = nullptr;
        // The edge's colours as this raster paints them (band copies on a band).
        RColor* colour1 = nullptr;
        RColor* colour2 = nullptr;
        int32_t x = 0;
        int32_t yEnd = 0;
        int32_t stepsLeft = 0;
        uint8_t stepper = kVertical;
        uint8_t rule = 0;      // from the edge
        int8_t direction = 0;  // from the edge
        union {
            // Fixed steppers: x and y in 16.16, steps with 24 fractional bits.
            struct {
                int32_t xAcc, yAcc, dx, dy, ddx, ddy;
            };
            // Float steppers; a float line keeps x1 in fx, y1 in fy, its
            // slope in fdx.
            struct {
                float fx, fy, fdx, fdy, fddx, fddy;
            };
        };
        ActiveEdge() : xAcc(0), yAcc(0), dx(0), dy(0), ddx(0), ddy(0) {}

        // Positions the edge at scan line y (anchor1.y <= y < anchor2.y).
        // Edges are sampled at the centre of each scan line, as pixels
        // are sampled at the centres of their subpixel columns.
        void Init(const REdge* e, int32_t y, bool forceFloat);
        // Moves to scan line y; returns whether x may have changed.
        bool StepTo(int32_t y);
    };

private:
    struct RowState;
    void BucketEdge(REdge* e, int depth);
    void PaintScanLine(int32_t y, const std::vector<ActiveEdge>& active, RowState& row);
    void PaintStretch(int32_t x0, int32_t x1, const std::vector<RColor*>& stack, int32_t pixelY, RowState& row);
    void FlushRow(int32_t pixelY, RowState& row);
    // Writes a premultiplied 0xAARRGGBB pixel at x of the row, over what the
    // target holds when the raster blends with it.
    void WritePixel(uint8_t* row, int32_t x, int32_t pixelY, uint32_t src) const;
    RRaster* BandRaster(int index);
    static void RunBand(void* payload);

    RRaster* m_bands[kMaxBands] = {};
    RRaster* m_main = nullptr;
    RColor* m_background = nullptr;
    REdge m_backgroundEdges[2] = {};
    RColor* m_eraseColour = nullptr;
    // Edges stay in place until the buckets are emptied: the buckets
    // point into them.
    std::deque<REdge> m_eraseEdges;
    bool m_backgroundAdded = false;
    // Halves of curves taller than kMaxCurveHeight, bucketed in their place.
    std::deque<REdge> m_splitEdges;

public:
    // Band copies made on this band during the pass; their slots are
    // cleared when the pass ends, while the colours are certainly alive.
    std::vector<RColor*> copiedColours;
};

#pragma once

// The rasterizer's fill: one node per fill style of a display object (and a
// few owned by the raster). Edges name the node on each of their sides; the
// scan converter keeps the nodes covering the current span in an active list
// ordered by `order` and paints them through the two span procedures the
// fill preparation installs. This file holds the node, its nine kinds with
// the per-kind records, kind changes and the dropping of cached state.

#include "core/ColorTransform.h"
#include "core/Geometry.h"
#include "core/GradientRampCache.h"

#include <cstdint>

class RRaster;
class RColor;
class BitmapBits;
struct GradRampEntry;

// X-macro: kind number, identifier, the profiler's name.
#define RCOLOR_KINDS(X)                                                                                                \
    X(0, Solid, "solid")                                                                                               \
    X(1, Bitmap, "bitmap")                                                                                             \
    X(2, Gradient, "gradient")                                                                                         \
    X(3, Lcd, "lcd")                                                                                                   \
    X(4, Crt, "crt")                                                                                                   \
    X(5, Clip, "clip")                                                                                                 \
    X(6, Perspective, "3d")                                                                                            \
    X(7, Shader, "shader")                                                                                             \
    X(8, ZeroAlpha, "zeroalpha")

enum RColorKind : uint8_t {
#define RCOLOR_KIND_ENUM(n, id, name) kColor##id = n,
    RCOLOR_KINDS(RCOLOR_KIND_ENUM)
#undef RCOLOR_KIND_ENUM
};
constexpr int kColorKindCount = 9;
// The profiler's name of a kind; "" above 8.
const char* ColorKindName(int kind);

// The colour transform of a fill record: the painter's record (see
// CxformTable.h), converted from the reader's and display list's.
using RCxform = CXFORM;
RCxform RCxformFrom(const CXFORM* source);

struct BitmapFillRecord {
    static constexpr uint16_t kClamp = 1 << 0;
    static constexpr uint16_t kNoSmoothing = 1 << 1;
    static constexpr uint16_t kAlwaysSet = 1 << 6;
    uint16_t bitmapFlags;
    uint8_t smoothing; // bit 0 bilinear, bit 1 sample offsets, bit 2 high-quality downscale
    uint8_t mipLevels;
    BitmapBits* bitmap;
    MATRIX matrix;
    RCxform cxform;
    // The use BuildCache takes and FreeCache gives back.
    BitmapBits* usedBits;
    void* cxformTable;
    // Device pixel to texel, while built: u = a x + c y + tx, v = b x + d y + ty.
    double inverse[6];
};

enum : int32_t {
    kGradientLinear = 16,
    kGradientRadial = 18,
    kGradientFocal = 19,
};

struct GradientFillRecord {
    static constexpr uint8_t kInterpolationMask = 3; // 1: linear RGB
    static constexpr int kSpreadShift = 2;           // 0 pad, 1 reflect, 2 repeat
    int32_t gradientType;
    // The fill's own matrix until BuildGradientCache, then device pixels
    // (x 256) to gradient space (the square spans -2^22 .. 2^22).
    MATRIX gradientMatrix;
    GradientRecord stops;
    uint8_t mode;
    int16_t focalRatio; // 1/256 of the radius
    // 257 premultiplied colours while built: the shared cache entry's, or a
    // private ramp when the raster has no player.
    const uint32_t* ramp;
    GradRampEntry* rampEntry;
    uint32_t* privateRamp;
    uint8_t SpreadMode() const { return (mode >> kSpreadShift) & 3; }
};

struct PerspectiveFillRecord {
    BitmapBits* bitmap;
    BitmapBits* usedBits;
    void* cxformTable;
    float mapping[9];
};

struct ShaderFillRecord {
    MATRIX matrix;
    RCxform cxform;
    void* shaderJob;
    void* cxformTable;
};

// The glyphs the text engine queues for one text object in the sub-pixel
// or grey-scale display mode. Placements come with the text engine.
class GlyphRun {
public:
    virtual ~GlyphRun() = default;
    void Reset() { count = 0; }
    int32_t count = 0;
};

// Two rectangles the display-object edge builders grow: the bounds of the
// edges that use a bitmap or gradient fill, and the second bounds.
struct FillBounds {
    SRECT bounds[2];
};

// A colour transform of a blend layer and its lookup table, built on use.
struct LayerCxformBlock {
    CXFORM cxform;
    void* table;
};

// The blend-layer stack in force when a node's edges were added.
struct BlendStackRecord {
    static constexpr int kMaxLayers = 24;
    static constexpr uint8_t kCursorWalkUp = 0x80;
    uint8_t count;
    uint8_t cursor;
    int16_t layerIds[kMaxLayers];
    uint8_t blendModes[kMaxLayers];
    LayerCxformBlock* cxforms[kMaxLayers];
    void* layerShaders[kMaxLayers];
};

using DirectSpanProc = void (*)(RColor* colour, int32_t x1, int32_t x2, int32_t flag);
using CompositeSpanProc = void (*)(RColor* colour, int32_t x1, int32_t x2, uint32_t* buffer);

// The number of render threads band copies are kept for (at most 15).
int RenderThreadCount();

class RColor {
public:
    static constexpr uint8_t kCacheBuilt = 0x80;
    static constexpr uint32_t kNoSampleKey = 0x80008000;

    explicit RColor(RRaster* raster, bool noBandCopies = false);
    virtual ~RColor();
    RColor(const RColor&) = delete;
    RColor& operator=(const RColor&) = delete;

    // The node to use on a band of a render thread: the main raster gets the
    // node itself, a band its copy (made on first use in the band's memory).
    virtual RColor* ForBand(RRaster* bandRaster);

    int SetType(int newKind);
    void FreeKindData();
    void FreeCache();
    // Frees the node's own copy of a blend-layer stack.
    void FreeBlendStack();
    FillBounds* GetFillBounds();
    // Without a bitmap, or with an empty one, the node stays a transparent
    // solid.
    void SetBitmapFill(const CXFORM* cxform, BitmapBits* bitmap, const MATRIX& matrix, bool clamp, bool smooth);
    void SetShaderFill(const CXFORM* cxform, const MATRIX& matrix, void* shaderJob);
    // A straight colour through a painter transform (null: none) into the
    // premultiplied lanes.
    void SetSolidColour(const CXFORM* cxform, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha);
    // Stops transformed by the colour transform (null: none); focal is the
    // 9-bit signed focal ratio of the record.
    void SetGradientFill(const CXFORM* cxform, bool isLinear, uint8_t mode, int32_t focal, const MATRIX& matrix,
                         const GradientRecord& stops);

    template <class T> T* Record() const { return static_cast<T*>(kindData); }
    uint32_t* SolidPixels() const { return static_cast<uint32_t*>(kindData); }
    // Words in the solid pixel array: 1 for 32-bit targets, else a 4 x 4
    // dither pattern.
    int SolidPixelCount() const;

    uint32_t sampleKey = 0;
    // The painter's last sample of a gradient or bitmap fill: its pixel
    // (row << 32 | column) and premultiplied 0xAARRGGBB value, so the scan
    // lines of one pixel row evaluate the fill once per pixel. Cleared
    // whenever the node's edges are added.
    static constexpr uint64_t kNoSample = ~uint64_t(0);
    uint64_t samplePixel = kNoSample;
    uint32_t sampleArgb = 0;
    uint32_t order = 0;
    uint32_t lanesLo = 0; // 0x00GG00BB, premultiplied
    uint32_t lanesHi = 0; // 0x00AA00RR, premultiplied
    RRaster* raster;
    RColor* activeNext = nullptr;
    RColor* activePrev = nullptr;
    RColor* activeSaved = nullptr;
    RColor* next = nullptr;
    // The clip colour whose coverage this node needs (null: none); a clip
    // colour may itself need another, forming a chain.
    RColor* clipChain = nullptr;
    // May produce pixels that are not fully opaque. While a band copy is
    // composited under a blend layer it holds the layer's blend mode.
    uint8_t transparent = 0;
    uint8_t coverCount = 0; // even-odd parity in the current span
    int32_t winding = 0;    // non-zero winding in the current span
    uint8_t kind = kColorSolid;
    uint8_t flags = 0;
    void* layerShader = nullptr;
    DirectSpanProc directProc;
    CompositeSpanProc compositeProc;
    FillBounds* fillBounds = nullptr;
    BlendStackRecord* blendStack = nullptr;
    RColor** bandCopies = nullptr;
    uint8_t savedKind = 0;
    void* kindData = nullptr;

protected:
    // Band copies: their storage belongs to the band's temporary memory.
    struct BandCopyTag {};
    RColor(RRaster* bandRaster, BandCopyTag);

private:
    bool m_isBandCopy = false;
};

// A 1..7 class of a text colour (0xRRGGBB) by weighted brightness.
int LuminanceClass(uint32_t rgb);

// Spans of a node without painting state.
void NoDirectSpan(RColor*, int32_t, int32_t, int32_t);
void NoCompositeSpan(RColor*, int32_t, int32_t, uint32_t*);

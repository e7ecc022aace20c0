#pragma once

// What the render traversal hands down to each object: the matrix from the
// object's twips to raster subpixels, the colour transform in force and the
// blend layers open above it. A context is copied, never shared, when it is
// changed for children.

#include "core/ColorTransform.h"
#include "core/Geometry.h"

#include <cstdint>

// The blend layers open above an object, outermost first.
struct LayerStack {
    static constexpr int kMaxLayers = 24;
    uint8_t count = 0;
    uint8_t cursor = 0;
    int16_t layerIds[kMaxLayers] = {};
    uint8_t blendModes[kMaxLayers] = {};
    // Owned blocks; null for a layer without a colour transform.
    CXFORM* cxforms[kMaxLayers] = {};
    void* shaders[kMaxLayers] = {};

    LayerStack() = default;
    ~LayerStack() { Release(); }
    LayerStack(const LayerStack& other) { Copy(other); }
    LayerStack& operator=(const LayerStack& other);

    // Count capped at kMaxLayers; colour transforms copied into own blocks.
    // False when a block could not be allocated (that layer then has none).
    bool Copy(const LayerStack& from);
    bool SetCxform(int index, const CXFORM& cxform);
    void ClearCxform(int index);
    void Release();
    // Opens one more layer; false when kMaxLayers are open already.
    bool Push(uint8_t blendMode, void* shader);
};

// The identity colour transform (multipliers 256, offsets 0, no flags).
CXFORM CxformIdentity();
// The flags recomputed from the terms.
void CxformUpdateFlags(CXFORM& cx);
// outer := outer after inner. Composition runs in 32 bits and saturates
// into the 16-bit fields, so chains of transforms never wrap.
void CxformConcat(CXFORM& outer, const CXFORM& inner);
// One straight 0xAARRGGBB colour through cx (null or no flags: unchanged),
// each channel clamped to 0..255.
uint32_t CxformApply(const CXFORM* cx, uint32_t argb);

struct DrawTransform {
    MATRIX matrix;
    CXFORM cxform;
    LayerStack layers;

    // out := parent with `matrix` applied first and the colour transform
    // combined (cxform applied first); out's layer count is 0.
    static void Concat(DrawTransform& out, const DrawTransform& parent, const MATRIX& matrix, const CXFORM& cxform);
    // The same in place, keeping the layers.
    void ConcatInPlace(const MATRIX& matrix, const CXFORM& cxform);
};

// Character kinds that build edges of their own: shapes, morph shapes and
// static text.
bool DrawsOwnEdges(int32_t kind);
// A rectangle through a matrix in double precision, saturated inside the
// coordinate range: far corners must not wrap round.
SRECT TransformRectSaturated(const MATRIX& m, const SRECT& r);

#pragma once

// The shape edge builder: drives the shape parser over a DefineShape tag, a
// DefineMorphShape tag or a glyph outline, turns its styles into the
// rasterizer's fill nodes and hands every curve that bounds a fill to an
// edge builder and every curve drawn with a line style to a stroker. All
// of it in raster subpixels, for one draw transform.
//
// Curves far outside the raster's clip are cut before the edge builder
// halves them: a few bytes of shape scaled by 10,000 would otherwise make
// millions of edges per frame.

#include "core/ColorTransform.h"
#include "core/EdgeBuilder.h"
#include "core/ShapeParser.h"

#include <cstdint>
#include <vector>

class RRaster;
class RColor;
struct Scale9Mapping;

// A fill node for one fill style: solid, gradient or bitmap (bitmap fills
// without a bitmap paint as a transparent solid), through the colour
// transform (null: none). fillToPixels maps the style's twips to device
// pixels. Null when the node cannot be allocated.
RColor* NewFillColour(RRaster* raster, const ShapeFillStyle& fill, const CXFORM* cxform, const MATRIX& twipsToPixels);

class ShapeEdgeBuilder : public ShapeParser {
public:
    // data[start, end) holds the records; matrix maps twips to subpixels.
    ShapeEdgeBuilder(const uint8_t* data, int32_t start, int32_t end, const MATRIX& matrix);

    // One shape: styles first when readStyles (glyphs have none: their one
    // fill is glyphColour), line styles dropped when skipLines. False on a
    // format error (what was built stays).
    bool Build(bool readStyles, bool skipLines);
    // One morph shape at morphRatio; the data starts at the end-edges
    // offset. False on a bad offset or a format error.
    bool BuildMorph(bool skipLines);

    // Setup.
    RRaster* raster = nullptr;
    EdgeAllocator* allocator = nullptr;
    REdge** edgeHead = nullptr;
    RColor** colourHead = nullptr;
    const CXFORM* cxform = nullptr;
    int32_t contentVersion = 14;
    bool windingNonZero = false;
    // Every fill becomes this clip colour and lines are dropped (clip
    // layers and masks).
    RColor* clipColour = nullptr;
    RColor* glyphColour = nullptr;
    // Subpixels; curves wholly outside it (grown by a margin) are cut.
    SRECT cullRect = {0, 0, 0, 0};
    bool cull = false;
    uint32_t orderCounter = 0;
    // With a scaling grid the parser's matrix is the identity: every curve
    // is cut at the grid lines and each piece mapped through its cell;
    // fills take fillMatrix (twips to subpixels without the grid).
    const Scale9Mapping* grid = nullptr;
    MATRIX fillMatrix = {};

private:
    void MakeStyleColours(bool skipLines);
    void SelectFill(EdgeBuilder& fills);
    void AddFillCurve(EdgeBuilder& fills, const SCurve& c, int depth);
    // Local twips through the grid into subpixels, then to fills and strokes.
    void AddGridCurve(EdgeBuilder& fills, const SCurve& c, int depth);
    void AddDeviceCurve(EdgeBuilder& fills, const SCurve& c);
    void AddStrokeCurve(const SCurve& c, int depth);
    void StartStroke(int32_t index, bool skipLines);
    void FinishStroke();
    void Link(RColor* colour);
    bool RunRecords(bool skipLines, ShapeParser* endReader);

    std::vector<RColor*> m_fillColours;
    std::vector<RColor*> m_lineColours;
    struct Stroke;
    Stroke* m_stroke = nullptr;
    bool m_fillActive = false;
};

class SObject;
struct DrawTransform;

// The edges of a static text object (DefineText, DefineText2) from the
// glyph outlines of its DefineFont, DefineFont2 or DefineFont3 fonts, each
// glyph filled with its record's colour, or with clipColour for a clip
// layer. False on corrupt text or font data (what was built stays).
bool BuildStaticTextEdges(SObject* obj, const DrawTransform& ctx, RColor* clipColour);

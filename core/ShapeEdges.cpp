#include "core/ShapeEdges.h"

#include "core/Matrix.h"
#include "core/Scale9Mapping.h"
#include "render/Gradient.h"
#include "render/RColor.h"
#include "render/StrokeBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Curves within this many subpixels of the clip are kept whole; farther
// ones are halved until their pieces fall inside or outside.
constexpr int64_t kCullMargin = 64;
constexpr int64_t kKeepMargin = 4096;
constexpr int kMaxCullDepth = 24;

struct Box {
    int64_t xmin, xmax, ymin, ymax;
};

Box CurveBox(const SCurve& c)
{
    Box b = {c.anchor1.x, c.anchor1.x, c.anchor1.y, c.anchor1.y};
    for (const SPOINT* p : {&c.control, &c.anchor2}) {
        b.xmin = std::min<int64_t>(b.xmin, p->x);
        b.xmax = std::max<int64_t>(b.xmax, p->x);
        b.ymin = std::min<int64_t>(b.ymin, p->y);
        b.ymax = std::max<int64_t>(b.ymax, p->y);
    }
    return b;
}

Box Grown(const SRECT& r, int64_t by)
{
    return {r.xmin - by, r.xmax + by, r.ymin - by, r.ymax + by};
}

bool Inside(const Box& b, const Box& k) { return b.xmin >= k.xmin && b.xmax <= k.xmax && b.ymin >= k.ymin && b.ymax <= k.ymax; }

bool Misses(const Box& b, const Box& k) { return b.xmax < k.xmin || b.xmin > k.xmax || b.ymax < k.ymin || b.ymin > k.ymax; }

} // namespace

RColor* NewFillColour(RRaster* raster, const ShapeFillStyle& fill, const CXFORM* cxform, const MATRIX& twipsToPixels)
{
    RColor* colour = new RColor(raster);
    const RCxform painter = RCxformFrom(cxform);
    const CXFORM* cx = cxform && cxform->flags ? &painter : nullptr;
    switch (fill.kind) {
    case ShapeFillStyle::kGradient: {
        GradientRecord stops = {};
        stops.spread = fill.spreadInterp;
        stops.stopCount = std::min<uint8_t>(fill.gradientCount, GradientRecord::kMaxStops);
        memcpy(stops.ratios, fill.ratios, sizeof stops.ratios);
        memcpy(stops.colors, fill.stops, sizeof stops.colors);
        const bool linear = fill.type == kGradientLinear;
        const int32_t focal = fill.type == kGradientFocal ? (fill.focalPoint & 0x1FF) : 0;
        colour->SetGradientFill(cx, linear, fill.spreadInterp, focal, fill.matrix, stops);
        MATRIX toDevice;
        MatrixConcatToFloat(fill.matrix, twipsToPixels, toDevice, false);
        BuildGradientCache(colour, toDevice);
        break;
    }
    case ShapeFillStyle::kBitmap:
        // Bitmap definitions reach the renderer with the bitmap store; until
        // then the fill has no bitmap and paints nothing.
        colour->SetBitmapFill(cx, nullptr, fill.matrix, (fill.type & 1) != 0, (fill.type & 2) == 0);
        break;
    default:
        colour->SetSolidColour(cx, (fill.colour >> 16) & 0xFF, (fill.colour >> 8) & 0xFF, fill.colour & 0xFF,
                               fill.colour >> 24);
        break;
    }
    return colour;
}

struct ShapeEdgeBuilder::Stroke {
    StrokeBuilder builder;
    SPOINT lastEnd{INT32_MIN, INT32_MIN};
    int32_t width;
    RColor* colour;
};

ShapeEdgeBuilder::ShapeEdgeBuilder(const uint8_t* data, int32_t start, int32_t end, const MATRIX& m)
    : ShapeParser(data, start, end, m)
{
}

void ShapeEdgeBuilder::Link(RColor* colour)
{
    colour->order = orderCounter++;
    colour->next = *colourHead;
    *colourHead = colour;
}

void ShapeEdgeBuilder::MakeStyleColours(bool skipLines)
{
    MATRIX toPixels;
    MATRIX scale;
    MatrixIdentity(scale, true);
    MatrixSetScaleF(1.0f / float(antiAliasFactor), 1.0f / float(antiAliasFactor), scale);
    MatrixConcatToFloat(grid ? fillMatrix : matrix, scale, toPixels, false);

    m_fillColours.assign(size_t(fillCount) + 1, nullptr);
    m_lineColours.assign(size_t(lineCount) + 1, nullptr);
    for (int32_t i = 1; i <= fillCount; i++) {
        if (clipColour) {
            m_fillColours[size_t(i)] = clipColour;
            continue;
        }
        if (RColor* c = NewFillColour(raster, fills[i], cxform, toPixels)) {
            Link(c);
            m_fillColours[size_t(i)] = c;
        }
    }
    if (skipLines || clipColour)
        return;
    for (int32_t i = 1; i <= lineCount; i++) {
        ShapeFillStyle fill = lines[i].fill;
        if (!(lines[i].flags & 8))
            fill.kind = ShapeFillStyle::kSolid;
        if (RColor* c = NewFillColour(raster, fill, cxform, toPixels)) {
            Link(c);
            m_lineColours[size_t(i)] = c;
        }
    }
}

void ShapeEdgeBuilder::SelectFill(EdgeBuilder& edges)
{
    auto colourOf = [&](int32_t index) -> RColor* {
        if (glyphColour)
            return index ? glyphColour : nullptr;
        return index > 0 && size_t(index) < m_fillColours.size() ? m_fillColours[size_t(index)] : nullptr;
    };
    RColor* f0 = colourOf(fillStyle0);
    RColor* f1 = colourOf(fillStyle1);
    if (!f0) {
        f0 = f1;
        f1 = nullptr;
    }
    m_fillActive = f0 != nullptr;
    edges.fill0 = f0;
    edges.fill1 = f1;
    edges.rule = f1 ? kEdgeRuleTwoColour : windingNonZero ? kEdgeRuleNonZero : kEdgeRuleEvenOdd;
}

void ShapeEdgeBuilder::AddFillCurve(EdgeBuilder& edges, const SCurve& c, int depth)
{
    if (!cull) {
        edges.AddCurve(c);
        return;
    }
    const Box b = CurveBox(c);
    const Box near = Grown(cullRect, kCullMargin);
    // Above, below or right of the clip a piece changes no covered pixel;
    // left of it only its winding counts, which a vertical line keeps.
    if (b.ymax <= near.ymin || b.ymin >= near.ymax || b.xmin >= near.xmax)
        return;
    if (b.xmax <= near.xmin) {
        auto clampY = [&](int32_t y) { return int32_t(std::clamp<int64_t>(y, near.ymin, near.ymax)); };
        const int32_t x = int32_t(near.xmin);
        SCurve line;
        line.SetLine({x, clampY(c.anchor1.y)}, {x, clampY(c.anchor2.y)});
        if (line.anchor1.y != line.anchor2.y)
            edges.AddCurve(line);
        return;
    }
    if (depth >= kMaxCullDepth || Inside(b, Grown(cullRect, kKeepMargin))) {
        edges.AddCurve(c);
        return;
    }
    SCurve first, second;
    c.Split(first, second);
    first.isLine = second.isLine = c.isLine;
    AddFillCurve(edges, first, depth + 1);
    AddFillCurve(edges, second, depth + 1);
}

void ShapeEdgeBuilder::AddDeviceCurve(EdgeBuilder& edges, const SCurve& c)
{
    if (m_fillActive)
        AddFillCurve(edges, c, 0);
    if (m_stroke)
        AddStrokeCurve(c, 0);
}

void ShapeEdgeBuilder::AddGridCurve(EdgeBuilder& edges, const SCurve& c, int depth)
{
    constexpr int kMaxGridDepth = 10;
    SPOINT o[3];
    MatrixTransformPoint(grid->gridSpaceMatrix, c.anchor1, o[0]);
    MatrixTransformPoint(grid->gridSpaceMatrix, c.control, o[1]);
    MatrixTransformPoint(grid->gridSpaceMatrix, c.anchor2, o[2]);
    // A grid line the piece crosses (some point strictly on each side).
    auto crossing = [&](bool vertical, int32_t& line) {
        const int32_t lines[2] = {vertical ? grid->grid.xmin : grid->grid.ymin,
                                  vertical ? grid->grid.xmax : grid->grid.ymax};
        for (const int32_t g : lines) {
            bool below = false, above = false;
            for (const SPOINT& p : o) {
                const int32_t v = vertical ? p.x : p.y;
                below |= v < g;
                above |= v > g;
            }
            if (below && above) {
                line = g;
                return true;
            }
        }
        return false;
    };
    int32_t line = 0;
    const bool vertical = crossing(true, line);
    if (depth < kMaxGridDepth && (vertical || crossing(false, line))) {
        SCurve first, second;
        if (c.isLine) {
            // Cut exactly on the line: the pieces meet where the cells do.
            const double from = vertical ? o[0].x : o[0].y, to = vertical ? o[2].x : o[2].y;
            const double t = (line - from) / (to - from);
            const SPOINT cut = {int32_t(std::lround(c.anchor1.x + t * (double(c.anchor2.x) - c.anchor1.x))),
                                int32_t(std::lround(c.anchor1.y + t * (double(c.anchor2.y) - c.anchor1.y)))};
            first.SetLine(c.anchor1, cut);
            second.SetLine(cut, c.anchor2);
        } else {
            c.Split(first, second);
            first.isLine = second.isLine = 0;
        }
        AddGridCurve(edges, first, depth + 1);
        AddGridCurve(edges, second, depth + 1);
        return;
    }
    // Every point of the piece through the cell of its middle.
    const int cell = grid->CellOf(HalfSum(o[0].x, o[2].x), HalfSum(o[0].y, o[2].y));
    SCurve mapped;
    SPOINT parent;
    const SPOINT* in[3] = {&o[0], &o[1], &o[2]};
    SPOINT* out[3] = {&mapped.anchor1, &mapped.control, &mapped.anchor2};
    for (int i = 0; i < 3; i++) {
        MatrixTransformPoint(grid->cellMatrices[cell], *in[i], parent);
        MatrixTransformPoint(grid->outerMatrix, parent, *out[i]);
    }
    mapped.isLine = c.isLine;
    AddDeviceCurve(edges, mapped);
}

void ShapeEdgeBuilder::AddStrokeCurve(const SCurve& c, int depth)
{
    Stroke& s = *m_stroke;
    if (cull) {
        const Box b = CurveBox(c);
        const int64_t reach = kCullMargin + s.width;
        if (Misses(b, Grown(cullRect, reach)))
            return;
        if (depth < kMaxCullDepth && !Inside(b, Grown(cullRect, kKeepMargin + s.width))) {
            SCurve first, second;
            c.Split(first, second);
            first.isLine = second.isLine = c.isLine;
            AddStrokeCurve(first, depth + 1);
            AddStrokeCurve(second, depth + 1);
            return;
        }
    }
    // A gap (a move, or a piece cut away) ends the stroke and starts another.
    if (c.anchor1.x != s.lastEnd.x || c.anchor1.y != s.lastEnd.y) {
        s.builder.Finish();
        s.builder.SetLineStyle(s.width, s.colour);
    }
    s.builder.AddSegment(c);
    s.lastEnd = c.anchor2;
}

void ShapeEdgeBuilder::StartStroke(int32_t index, bool skipLines)
{
    FinishStroke();
    if (skipLines || clipColour || glyphColour || index <= 0 || size_t(index) >= m_lineColours.size())
        return;
    RColor* colour = m_lineColours[size_t(index)];
    if (!colour)
        return;
    const ShapeLineStyle& line = lines[index];
    // The flags word's bit 3 says the line has a fill style; the stroker
    // takes caps, joins, hinting and the no-close bit from the same word.
    const uint16_t style = uint16_t(line.flags & ~uint16_t(8));
    const int32_t width = grid ? grid->MapLength(line.width) : line.width;
    m_stroke = new Stroke{StrokeBuilder(contentVersion, allocator, edgeHead, antiAliasFactor, style, line.miterLimit),
                          {INT32_MIN, INT32_MIN}, width, colour};
    m_stroke->builder.SetLineStyle(width, colour);
}

void ShapeEdgeBuilder::FinishStroke()
{
    if (!m_stroke)
        return;
    m_stroke->builder.Finish();
    delete m_stroke;
    m_stroke = nullptr;
}

bool ShapeEdgeBuilder::RunRecords(bool skipLines, ShapeParser* endReader)
{
    EdgeBuilder edges;
    edges.Init(contentVersion, allocator, edgeHead);
    SelectFill(edges);
    StartStroke(lineStyle, skipLines);
    bool ok = true;
    SCurve c;
    for (;;) {
        const int kind = NextRecord(c);
        if (Failed()) {
            ok = false;
            break;
        }
        if (kind == kEnd)
            break;
        if (kind == kEdge) {
            if (endReader) {
                SCurve e;
                int other = endReader->NextRecord(e);
                if (other != kEdge && !endReader->Failed())
                    other = endReader->NextRecord(e);
                if (other != kEdge || endReader->Failed()) {
                    ok = false;
                    break;
                }
                const int32_t r = morphRatio;
                const bool straight = c.isLine && e.isLine;
                c.anchor1 = {MorphLerp(c.anchor1.x, e.anchor1.x, r), MorphLerp(c.anchor1.y, e.anchor1.y, r)};
                c.control = {MorphLerp(c.control.x, e.control.x, r), MorphLerp(c.control.y, e.control.y, r)};
                c.anchor2 = {MorphLerp(c.anchor2.x, e.anchor2.x, r), MorphLerp(c.anchor2.y, e.anchor2.y, r)};
                c.isLine = straight;
            }
            if (grid)
                AddGridCurve(edges, c, 0);
            else
                AddDeviceCurve(edges, c);
            continue;
        }
        if (kind & kNewStyles) {
            FinishStroke();
            MakeStyleColours(skipLines);
        }
        if (kind & (kFill0 | kFill1 | kNewStyles))
            SelectFill(edges);
        if (kind & (kLine | kNewStyles))
            StartStroke(lineStyle, skipLines);
    }
    FinishStroke();
    stream.InitBits();
    return ok && !Failed();
}

bool ShapeEdgeBuilder::Build(bool readStyles, bool skipLines)
{
    if (Failed())
        return false;
    if (readStyles) {
        // The style arrays end with the two index bit counts.
        if (!ReadStyles())
            return false;
        MakeStyleColours(skipLines);
    } else {
        // A glyph's one fill: its records select style 1.
        fillCount = 1;
        stream.InitBits();
        numFillBits = int(stream.GetBits(4));
        numLineBits = int(stream.GetBits(4));
    }
    return RunRecords(skipLines, nullptr);
}

bool ShapeEdgeBuilder::BuildMorph(bool skipLines)
{
    if (Failed() || stream.Available() < 4)
        return false;
    const uint32_t offset = stream.ReadU32();
    const int64_t endEdges = int64_t(stream.pos) + offset;
    if ((offset & 0x80000000u) || endEdges > stream.tagEnd)
        return false;
    ShapeParser endReader(stream.Data(), int32_t(endEdges), stream.tagEnd, matrix);
    endReader.antiAliasFactor = antiAliasFactor;
    endReader.lenient = true;
    endReader.numFillBits = int(endReader.stream.GetBits(4));
    endReader.numLineBits = int(endReader.stream.GetBits(4));
    if (!ReadMorphStyles(int32_t(endEdges)))
        return false;
    MakeStyleColours(skipLines);
    stream.InitBits();
    numFillBits = int(stream.GetBits(4));
    numLineBits = int(stream.GetBits(4));
    return RunRecords(skipLines, &endReader);
}

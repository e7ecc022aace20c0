// Random edge lists into a small raster: lines and curves with coordinates
// far outside the clip, degenerate curves, every rule and factor, with and
// without the edge builder's 16-bit range, stepped in fixed point where it
// fits or always in float; and raw edges that bypass the builder (curves
// taller than the steppers' tables, coordinates of any size).

#include "render/PixelBuffer.h"
#include "render/RColor.h"
#include "render/RRaster.h"

#include "core/EdgeBuilder.h"

#include "FuzzInput.h"

#include <cstddef>
#include <cstdint>
#include <cstring>


extern "C" int LLVMFuzzerInitialize(int*, char***) { return FuzzInitHeap(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in{data, size};
    const int32_t header = in.Next();
    const int factors[3] = {1, 2, 4};
    const int factor = factors[uint32_t(header) % 3];
    const int format = int((uint32_t(header) >> 8) & 3);
    RRaster raster;
    raster.forcedBands = int((uint32_t(header) >> 12) & 3);
    MemoryPixelBuffer buffer(24, 16, format, (header >> 16) & 1);
    raster.SetTarget(&buffer, nullptr, factor);
    raster.AllocEdgeBuckets();
    RColor colour(&raster);
    colour.SetType(kColorSolid);
    colour.lanesLo = 0x00400080;
    colour.lanesHi = 0x00FF0020;
    EdgeAllocator allocator;
    REdge* edges = nullptr;
    EdgeBuilder builder;
    builder.Init((header >> 20) & 1 ? 12 : 14, &allocator, &edges);
    builder.rule = uint8_t(((uint32_t(header) >> 24) & 0xFF) % 3);
    builder.fill0 = &colour;
    builder.fill1 = builder.rule == kEdgeRuleTwoColour ? &colour : nullptr;
    for (int i = 0; i < 64 && in.More(); i++) {
        int32_t selector;
        builder.AddCurve(in.NextCurve(200, selector));
    }
    raster.floatStepping = (header >> 21) & 1;
    REdge raw[4] = {};
    int rawCount = 0;
    for (; rawCount < 4 && (header >> 22) & 1 && in.More(); rawCount++) {
        int32_t selector;
        REdge& e = raw[rawCount];
        e.curve = in.NextCurve(1 << 20, selector);
        if (e.curve.anchor2.y < e.curve.anchor1.y)
            e.curve.Reverse();
        e.isLine = e.curve.isLine;
        e.colour1 = &colour;
        e.rule = uint8_t(selector & 4 ? kEdgeRuleNonZero : kEdgeRuleEvenOdd);
        e.direction = selector & 8 ? 1 : -1;
        e.next = rawCount + 1 < 4 ? &raw[rawCount + 1] : nullptr;
    }
    if (rawCount > 0) {
        raw[rawCount - 1].next = nullptr;
        raster.AddEdges(&raw[0], &colour, nullptr);
    }
    raster.AddEdges(edges, &colour, nullptr);
    if (buffer.Lock(nullptr, 0)) {
        raster.Paint();
        buffer.Unlock(false);
    }
    allocator.FreeList(edges);
    return 0;
}

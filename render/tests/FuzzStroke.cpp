// Random segments into the stroke builder: every join, cap, hinting and
// width, degenerate and far segments. Checks that it ends and that every
// edge it makes runs downward.

#include "render/RColor.h"
#include "render/StrokeBuilder.h"

#include "FuzzInput.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***) { return FuzzInitHeap(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in{data, size};
    auto next = [&]() { return in.Next(); };
    const uint32_t header = uint32_t(next());
    const int factors[3] = {1, 2, 4};
    EdgeAllocator allocator;
    allocator.limit = 200000;
    REdge* edges = nullptr;
    StrokeBuilder builder(14, &allocator, &edges, factors[header % 3], uint16_t(header >> 8), uint16_t(next()));
    RColor colour(nullptr, true);
    builder.SetLineStyle(int32_t(uint32_t(next()) % 400), &colour);
    for (int i = 0; i < 32 && in.More(); i++) {
        int32_t selector;
        builder.AddSegment(in.NextCurve(300, selector));
        if (selector & 4)
            builder.Finish();
    }
    builder.Finish();
    for (REdge* e = edges; e; e = e->next) {
        if (e->curve.anchor1.y > e->curve.anchor2.y)
            abort();
    }
    allocator.FreeList(edges);
    return 0;
}

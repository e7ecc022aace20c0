// Random segments into the stroke builder: every join, cap, hinting and
// width, degenerate and far segments. Checks that it ends and that every
// edge it makes runs downward.

#include "render/RColor.h"
#include "render/StrokeBuilder.h"

#include "vxgc/GCHeap.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VXgc::GCHeap::initEntryLock();
    VXgc::GCHeap::init(VXgc::GCHeapConfig());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    size_t pos = 0;
    auto next = [&]() {
        int32_t v = 0;
        const size_t n = pos + 4 <= size ? 4 : size - pos;
        std::memcpy(&v, data + pos, n);
        pos += n;
        return v;
    };
    const uint32_t header = uint32_t(next());
    const int factors[3] = {1, 2, 4};
    EdgeAllocator allocator;
    allocator.limit = 200000;
    REdge* edges = nullptr;
    StrokeBuilder builder(14, &allocator, &edges, factors[header % 3], uint16_t(header >> 8), uint16_t(next()));
    RColor colour(nullptr, true);
    builder.SetLineStyle(int32_t(uint32_t(next()) % 400), &colour);
    for (int i = 0; i < 32 && pos < size; i++) {
        const int32_t selector = next();
        auto coordinate = [&]() {
            const int32_t v = next();
            return (selector & 1) ? v : v % 300;
        };
        SCurve c;
        const SPOINT a = {coordinate(), coordinate()}, k = {coordinate(), coordinate()}, b = {coordinate(), coordinate()};
        if (selector & 2)
            c.SetLine(a, b);
        else
            c.Set(a, k, b);
        builder.AddSegment(c);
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

#pragma once

// The fuzz targets' reading of their input: 32-bit words (short at the
// end) and curves made of a selector word and six coordinates.

#include "core/SCurve.h"

#include "vxgc/GCHeap.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

struct FuzzInput {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;

    int32_t Next()
    {
        int32_t v = 0;
        const size_t n = pos + 4 <= size ? 4 : size - pos;
        std::memcpy(&v, data + pos, n);
        pos += n;
        return v;
    }
    bool More() const { return pos < size; }

    // Selector bit 0: coordinates anywhere, else near the origin (within
    // nearRange); bit 1: a line. The selector comes back for other uses.
    SCurve NextCurve(int32_t nearRange, int32_t& selector)
    {
        selector = Next();
        const bool far = selector & 1;
        auto coordinate = [&]() {
            const int32_t v = Next();
            return far ? v : v % nearRange;
        };
        const SPOINT a = {coordinate(), coordinate()}, k = {coordinate(), coordinate()}, b = {coordinate(), coordinate()};
        SCurve c;
        if (selector & 2)
            c.SetLine(a, b);
        else
            c.Set(a, k, b);
        return c;
    }
};

inline int FuzzInitHeap()
{
    VXgc::GCHeap::initEntryLock();
    VXgc::GCHeap::init(VXgc::GCHeapConfig());
    return 0;
}

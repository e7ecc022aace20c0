#pragma once

// What the rasterizer's cairo comparisons share: painting into a locked
// buffer and the accuracy measure (per pixel and channel, the absolute
// difference between our 32-bit result and cairo's).

#include "render/PixelBuffer.h"
#include "render/RColor.h"
#include "render/RRaster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

inline void PaintInto(RRaster& raster, MemoryPixelBuffer& buffer)
{
    ASSERT_TRUE(buffer.Lock(nullptr, 0));
    raster.Paint();
    buffer.Unlock(false);
}

// One colour's edges, alone in a fresh pass.
inline void PaintEdges(RRaster& raster, MemoryPixelBuffer& buffer, REdge* edges, RColor* colour)
{
    raster.AllocEdgeBuckets();
    raster.AddEdges(edges, colour, nullptr);
    PaintInto(raster, buffer);
}

struct Accuracy {
    int maxDiff = 0;
    double mean = 0, over16 = 0, over32 = 0, coverageDiffPercent = 0;
    // Pixels away from every edge (the reference's 3 x 3 neighbourhood is
    // uniform) that differ by more than 2: the normal blend's (x * (256 -
    // alpha)) >> 8 and the premultiplication round differently from cairo's
    // by up to 2 where a half-transparent colour lies over another.
    int interiorOff = 0;
};

inline Accuracy Measure(const uint32_t* reference, const MemoryPixelBuffer& ours, int width, int height)
{
    Accuracy m;
    int64_t touched = 0, sum = 0, n16 = 0, n32 = 0, alphaOurs = 0, alphaRef = 0;
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            const uint32_t a = reference[y * width + x], b = ours.Pixel32(x, y);
            alphaRef += a >> 24;
            alphaOurs += b >> 24;
            if (!a && !b)
                continue;
            touched++;
            int worst = 0;
            for (int shift = 0; shift < 32; shift += 8)
                worst = std::max(worst, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
            m.maxDiff = std::max(m.maxDiff, worst);
            bool uniform = x > 0 && y > 0 && x + 1 < width && y + 1 < height;
            for (int dy = -1; uniform && dy <= 1; dy++)
                for (int dx = -1; uniform && dx <= 1; dx++)
                    uniform = reference[(y + dy) * width + x + dx] == a;
            m.interiorOff += uniform && worst > 2;
            sum += worst;
            n16 += worst > 16;
            n32 += worst > 32;
        }
    }
    if (touched) {
        m.mean = double(sum) / touched;
        m.over16 = double(n16) / touched;
        m.over32 = double(n32) / touched;
    }
    m.coverageDiffPercent = alphaRef ? 100.0 * std::fabs(double(alphaOurs - alphaRef)) / alphaRef : 0;
    return m;
}


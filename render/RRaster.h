#pragma once

// The raster: the target a display list paints into, its paint passes and
// the bands they are split into. So far the parts fill colour nodes use: the
// player, the target's pixel format, the band index and the band's
// temporary memory.

#include "render/PixelFormat.h"

#include <cstddef>
#include <cstdint>

class CorePlayer;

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
    RRaster() = default;
    virtual ~RRaster() = default;
    RRaster(const RRaster&) = delete;
    RRaster& operator=(const RRaster&) = delete;

    // The pixel format of the target buffer; -1 without one.
    int32_t TargetFormat() const { return targetFormat; }

    CorePlayer* player = nullptr;
    int32_t targetFormat = -1;
    // -1 for the main raster; a band raster's index among the render threads.
    int32_t bandIndex = -1;
    TempAllocator temp;
};

#pragma once

// What the rasterizer asks of the player it paints for: the content version
// whose drawing rules apply, the player's shared gradient ramps, and the
// abort for corrupt drawing data. The player implements it; tools and tests
// paint without one (a null host: the newest rules, private ramps, no abort).

#include <cstdint>

class GradRampHashTable;

class RasterHost {
public:
    virtual int32_t RasterSwfVersion() = 0;
    virtual GradRampHashTable* RasterGradientRamps() = 0;
    virtual void RasterAbortCorruptData() = 0;

protected:
    ~RasterHost() = default;
};

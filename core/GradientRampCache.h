#pragma once

// The cache of gradient colour ramps that all fills of the same gradient
// share. Each player keeps one; the rasterizer reaches it through its host.

#include "platform/HashTable.h"

#include <cstdint>

// A fill's gradient as the ramp cache sees it: the stops and the byte whose
// low two bits give the interpolation mode. The shape reader fills it.
struct GradientRecord {
    static constexpr int kMaxStops = 16;
    uint8_t spread;    // low two bits: interpolation mode
    uint8_t stopCount; // at most kMaxStops
    uint8_t ratios[kMaxStops];
    uint32_t colors[kMaxStops];
};

// Ramps have 257 colours: indexes 0 to 256, the last read by the samplers
// that pad past the end.
constexpr int kGradientRampSize = 257;

struct GradRampEntry {
    uint32_t ramp[kGradientRampSize];
    uint32_t reserved;
    GradientRecord record;
    uint32_t refCount;
};

// Builds a ramp from a record's stops; the rasterizer installs it. Without
// one the cache answers no ramp, and gradient fills paint their solid colour.
using GradientRampBuilder = void (*)(const GradientRecord& record, uint32_t* ramp);
void SetGradientRampBuilder(GradientRampBuilder builder);

class GradRampHashTable : public HashTable {
public:
    GradRampHashTable() : HashTable(15) {}
    ~GradRampHashTable() override;

protected:
    uint32_t Hash(Key key) override;
    bool KeysEqual(Key entryKey, Key key) override;
    void DisposeEntry(Key key, void* value) override;
};

namespace GradRampCache {
// The shared ramp entry of a gradient (its count raised), or null when no
// ramp builder is installed.
GradRampEntry* Acquire(GradRampHashTable* cache, const GradientRecord& record);
void Release(GradRampHashTable* cache, GradRampEntry* entry);
} // namespace GradRampCache

#pragma once

// Tables the player keeps beside its display list and classic interpreter:
// the cache of gradient colour ramps shared by all fills of the same
// gradient, and the binding of classic variable names to the text fields
// that show them.

#include "platform/HashTable.h"

#include <cstdint>

class CorePlayer;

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
    explicit GradRampHashTable(CorePlayer* player) : HashTable(15), m_player(player) {}
    ~GradRampHashTable() override;

    CorePlayer* m_player;

protected:
    uint32_t Hash(Key key) override;
    bool KeysEqual(Key entryKey, Key key) override;
    void DisposeEntry(Key key, void* value) override;
};

namespace GradRampCache {
// The shared ramp entry of a gradient (its count raised), or null when no
// ramp builder is installed.
GradRampEntry* Acquire(CorePlayer* player, const GradientRecord& record);
void Release(CorePlayer* player, GradRampEntry* entry);
} // namespace GradRampCache

// Text fields bound to a variable name form a chain through this link.
class BoundTextField {
public:
    BoundTextField* m_nextBoundField = nullptr;
};

// Variable name (case-insensitive, owned copies) to the first text field
// bound to it.
class EditTextTable : public StringHashTable {
public:
    EditTextTable();
    BoundTextField* Find(const char* name);
    void Bind(const char* name, BoundTextField* field);
    void Unbind(const char* name, BoundTextField* field);
};

#pragma once

// Where the metadata of each declaration of a type lies: for every slot and
// every method index, the position in its block of the declaration's
// metadata list, inherited from the base where the type declares none.
// Reflection and the player's annotations read it.

#include "vxgc/GCObject.h"

#include <cstdint>

namespace tervinx {

class AbcPool;
class Traits;

class TraitsMetadata : public VXgc::GCTraceableObject {
public:
    // Built from the traits' declarations (read from a block) and bindings.
    static TraitsMetadata* generate(Traits* traits);
    bool gcTrace(VXgc::GC* gc, size_t cursor) override;

    // The metadata list position of method index i (and the pool whose
    // block it is in), from the nearest level that has one; null when none.
    const uint8_t* getMetadataAt(uint32_t i, AbcPool** pool) const;
    const uint8_t* getSlotMetadataAt(uint32_t i, AbcPool** pool) const;

    TraitsMetadata* const base;
    AbcPool* const pool;
    const uint32_t slotCount;
    const uint32_t methodCount;
    const uint8_t* classMetadata; // the class's own list, or null

private:
    TraitsMetadata(TraitsMetadata* base, AbcPool* pool, uint32_t slots, uint32_t methods);
    // slotCount slot positions, then methodCount method positions; 0 none.
    uint32_t* m_positions;
};

} // namespace tervinx

#pragma once

// Collected objects with deferred reference counting. Only references held
// in collected memory are counted; an object whose count drops to zero waits
// in the collector's zero-count table until a reap frees it, unless a word
// on the stack still points at it then.

#include "vxgc/GCBlockHeader.h"
#include "vxgc/GCObject.h"
#include "vxgc/ZeroCountTable.h"

#include <cstdint>

namespace VXgc {

class RCObject : public GCTraceableObject {
public:
    // Count word: bits 0-7 count + 1, 8-27 table index, 28 reserved,
    // 29 pinned, 30 sticky, 31 in the table. 0: destroyed, not counted.
    enum : uint32_t {
        kCountMask = 0xFF,
        kPinned = 0x20000000,
        kSticky = 0x40000000,
        kInZCT = 0x80000000,
        kKeepOutsideTable = 0x700000FF,
    };

    static void* operator new(size_t size, GC* gc, int flags = 0) noexcept;

    RCObject();
    ~RCObject() override;

    void IncrementRef()
    {
        if (composite == 0 || (composite & kSticky))
            return;
        composite++;
        if ((composite & kCountMask) == kCountMask) {
            composite |= kSticky;
            return;
        }
        if (composite & kInZCT) {
            zct()->remove((composite >> 8) & 0xFFFFF);
            composite &= kKeepOutsideTable;
        }
    }

    void DecrementRef()
    {
        if (composite == 0 || (composite & kSticky) || (composite & kCountMask) == 1)
            return;
        composite--;
        if ((composite & kCountMask) == 1)
            zct()->add(this);
    }

    uint32_t RefCount() const { return (composite & kCountMask) - 1; }
    bool Sticky() const { return (composite & kSticky) != 0; }
    bool InZCT() const { return (composite & kInZCT) != 0; }
    bool IsPinned() const { return (composite & kPinned) != 0; }
    uint32_t getZCTIndex() const { return (composite >> 8) & 0xFFFFF; }

    uint32_t composite;

private:
    inline ZeroRefTable* zct() const;
};

} // namespace VXgc

// The counting operations above reach the collector's zero-count table
// through zct(), defined with the collector; including it here means every
// user of RCObject gets that definition.
#include "vxgc/GC.h"

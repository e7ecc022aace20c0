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
        kIndexShift = 8,
        kIndexMask = 0xFFFFF, // after the shift
        kReserved = 0x10000000,
        kPinned = 0x20000000,
        kSticky = 0x40000000,
        kInZCT = 0x80000000,
        // Leaving the table: the count and every flag but in-the-table.
        kKeepOutsideTable = kCountMask | kReserved | kPinned | kSticky,
        // Entering the table: the count and the flags. The pin survives only
        // while a reap runs (the reap's own pins last until it ends).
        kKeepEnteringTable = kCountMask | kReserved | kPinned | kSticky | kInZCT,
        kKeepEnteringTableUnpinned = kKeepEnteringTable & ~kPinned,
    };
    static_assert(((kIndexMask << kIndexShift) & (kCountMask | kReserved | kPinned | kSticky | kInZCT)) == 0);
    static_assert(kKeepOutsideTable == 0x700000FFu && kKeepEnteringTableUnpinned == 0xD00000FFu);

    static void* operator new(size_t size, GC* gc, int flags = 0) noexcept;

    RCObject();
    ~RCObject() override;

    // Also reached through rcRetain/rcRelease on objects already finalized.
    __attribute__((no_sanitize("vptr"))) void IncrementRef()
    {
        if (composite == 0 || (composite & kSticky))
            return;
        composite++;
        if ((composite & kCountMask) == kCountMask) {
            composite |= kSticky;
            return;
        }
        if (composite & kInZCT) {
            zct()->remove(getZCTIndex());
            composite &= kKeepOutsideTable;
        }
    }

    __attribute__((no_sanitize("vptr"))) void DecrementRef()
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
    uint32_t getZCTIndex() const { return (composite >> kIndexShift) & kIndexMask; }
    // Marks the object as the table's entry at index.
    void enterTable(uint32_t index, bool keepPin)
    {
        composite = (composite & (keepPin ? kKeepEnteringTable : kKeepEnteringTableUnpinned)) | kInZCT
            | (index << kIndexShift);
    }

    uint32_t composite;

private:
    inline ZeroRefTable* zct() const;
};

// Releasing and counting through a stored word. While a sweep or the
// collector's teardown finalizes a group of objects in any order, a
// destructor may release a member that has already been finalized; its count
// word reads 0 then, which the operations take as "not counted". The
// object's dynamic type is gone at that point, so these never make a checked
// member call on it.
__attribute__((no_sanitize("vptr"))) inline void rcRelease(const void* object)
{
    static_cast<RCObject*>(const_cast<void*>(object))->DecrementRef();
}
__attribute__((no_sanitize("vptr"))) inline void rcRetain(const void* object)
{
    static_cast<RCObject*>(const_cast<void*>(object))->IncrementRef();
}

} // namespace VXgc

// The counting operations above reach the collector's zero-count table
// through zct(), defined with the collector; including it here means every
// user of RCObject gets that definition.
#include "vxgc/GC.h"

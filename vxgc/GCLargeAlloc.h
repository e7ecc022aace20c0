#pragma once

// Collected objects above 1968 bytes: each gets a run of whole pages of its
// own, with a header at the start of the first page; the object begins right
// after it.

#include "vxgc/GCAlloc.h"
#include "vxgc/GCBlockHeader.h"

#include <cstddef>
#include <cstdint>

namespace VXgc {

struct LargeBlock : GCBlockHeader {
    uint8_t bitsByte;
    uint8_t flags; // kProtected while the object is scanned in pieces
    uint8_t spare2[sizeof(void*) == 4 ? 6 : 6];

    enum : uint8_t { kProtected = 1 };
    LargeBlock* nextLarge() const { return static_cast<LargeBlock*>(next); }
};
constexpr size_t kLargeHeaderSize = sizeof(void*) == 4 ? 32 : 48;
static_assert(sizeof(LargeBlock) == kLargeHeaderSize);

inline bool IsLargeObject(const void* p)
{
    return (reinterpret_cast<uintptr_t>(p) & (kGCPageSize - 1)) == kLargeHeaderSize;
}
inline LargeBlock* GetLargeBlock(const void* p) { return static_cast<LargeBlock*>(GetBlockHeader(p)); }

class LargeObjectAllocator : public SmallObjectAllocatorBase {
public:
    explicit LargeObjectAllocator(GC* gc);
    ~LargeObjectAllocator() override;

    void* alloc(size_t size, int flags);
    void free(void* item) override;
    void sweep();
    void clearMarks();
    size_t usage() const;
    template <class F> void forEach(F f) const
    {
        for (LargeBlock* b = m_head; b; b = b->nextLarge())
            f(b);
    }

    // Set from the end of this allocator's sweep walk until the next sweep.
    bool sweptInThisSweep;

private:
    bool unlink(LargeBlock* b);

    LargeBlock* m_head;
    bool m_sweeping;
    GC* const m_gc;
};

} // namespace VXgc

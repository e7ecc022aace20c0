#pragma once

// The player's lockable pixel memory, base of every drawing surface. A base
// address and row stride are handed out only between Lock and the matching
// Unlock; where the memory lives is the platform subclass's business,
// reached through PlatformLockBits and PlatformUnlockBits.

#include "render/PixelFormat.h"

#include "core/Geometry.h"

#include <atomic>
#include <cstdint>

class BitmapBits;
class CompositingInterface;
class RenderJobQueue;
struct PixelBufferCursor;

// Exclusive maxima: {xmin, xmax, ymin, ymax} covers xmin <= x < xmax.
struct PixelRect {
    int32_t xmin;
    int32_t xmax;
    int32_t ymin;
    int32_t ymax;
    bool IsEmpty() const { return xmin >= xmax || ymin >= ymax; }
};

// What a buffer owns beside its pixels (the memory record of a script
// bitmap); destroyed with the buffer.
class PixelBufferAttachment {
public:
    virtual ~PixelBufferAttachment() = default;
};

class PixelBuffer {
public:
    PixelBuffer(void* owner, int32_t width, int32_t height, int32_t format, uint32_t flags);
    virtual ~PixelBuffer();
    PixelBuffer(const PixelBuffer&) = delete;
    PixelBuffer& operator=(const PixelBuffer&) = delete;

    virtual int32_t GetXOffset() { return 0; }
    virtual int64_t GetByteSize() { return int64_t(rowBytes) * height; }
    virtual int32_t ReservedQuery4() { return 0; }
    virtual bool IsValid() = 0;
    virtual bool IsBottomUp() { return false; }
    virtual bool ReservedQuery7() { return true; }
    virtual void BeforePaint() {}
    virtual bool DescribeBits(BitmapBits* store);
    virtual bool PlatformLockBits() { return baseAddress != nullptr; }
    virtual void PlatformUnlockBits(bool) {}
    virtual bool IsHardwareSurface() { return false; }
    // No surface of this build has a compositor.
    virtual CompositingInterface* GetCompositor() { return nullptr; }
    virtual void* GetPlatformData() { return nullptr; }

    // Clamps the rectangle (null: the whole buffer) to the buffer; fails for
    // an empty result or when the platform cannot map the memory.
    bool Lock(const PixelRect* rect, uint8_t mode);
    // The remaining depth. An Unlock without a Lock is refused (returns -1)
    // rather than making the count negative, which would let a later Lock
    // "succeed" with a stale address.
    int32_t Unlock(bool flag);
    uint8_t* GetBaseAddress() const { return lockCount > 0 ? baseAddress : nullptr; }
    int32_t GetRowBytes() const { return rowBytes; }

    // The pixel at (rect.xmin, rect.ymin) and the signed stride from one
    // image row to the next one down. The buffer must be locked.
    static uint8_t* PixelAddress(PixelBuffer* buffer, const PixelRect& rect, int32_t* stride);
    void ClearRect(const PixelRect* rect);
    static void FillRectLocked(PixelBuffer* buffer, const PixelRect& rect, uint32_t colour);
    static void ScrollPixels(PixelBuffer* buffer, int32_t dx, int32_t dy, int32_t height, int32_t width);

    // Blits (render/Blit.h): the source rectangle to the destination
    // point; with a mask (a 32-bit buffer, its alpha read at the mask
    // point) the source is multiplied by the mask's alpha first. changed
    // (when given) receives the destination rectangle once clipping
    // succeeded. Large blits are banded over jobs when given.
    static void Blit(PixelBufferCursor& cursor, PixelBuffer* destination, const PixelRect& source,
                     const SPOINT& point, PixelBuffer* mask, const SPOINT* maskPoint, bool replace,
                     PixelRect* changed, RenderJobQueue* jobs = nullptr);
    // The row loop over clipped, locked rectangles of equal size.
    static void BlitRows(PixelBufferCursor& cursor, PixelBuffer* destination, const PixelRect& source,
                         const PixelRect& destinationRect, PixelBuffer* mask, const PixelRect& maskRect,
                         bool replace, bool useMask);

    int32_t id;
    int32_t height;
    int32_t width;
    int32_t format;
    void* owner;
    uint32_t flags;
    uint8_t* baseAddress = nullptr;
    int32_t rowBytes = 0;
    PixelRect lockedRect = {0, 0, 0, 0};
    int32_t lockCount = 0;
    uint8_t lockMode = 0;
    PixelBufferAttachment* attachment = nullptr;

    // The next creation serial number; buffers are made on background
    // threads too.
    static std::atomic<int32_t> nextId;
};

// A buffer showing a rectangle of a parent, clamped to the parent. The
// parent stays locked for the view's life.
class PixelBufferView : public PixelBuffer {
public:
    static constexpr uint32_t kViewFlags = 256;
    PixelBufferView(PixelBuffer* parent, const PixelRect* rect);
    ~PixelBufferView() override;
    bool IsValid() override { return parent && parent->IsValid() && parentLocked; }
    bool IsBottomUp() override { return false; }
    bool ReservedQuery7() override { return false; }
    bool PlatformLockBits() override;

    PixelBuffer* parent;
    PixelRect parentRect;

private:
    bool parentLocked = false;
};

// Heap pixels of any of the four formats, top-down or bottom-up: the
// off-screen surface of tests, benchmarks and off-screen work. The memory
// is zeroed; a size that cannot be allocated leaves the buffer invalid.
class MemoryPixelBuffer : public PixelBuffer {
public:
    MemoryPixelBuffer(int32_t width, int32_t height, int32_t format, bool bottomUp = false, void* owner = nullptr);
    ~MemoryPixelBuffer() override;
    bool IsValid() override { return m_memory != nullptr; }
    bool IsBottomUp() override { return m_bottomUp; }

    // Image row y (0 the top), whatever the memory order; the buffer need
    // not be locked. Null when invalid or out of range.
    uint8_t* Row(int32_t y) const;
    uint32_t Pixel32(int32_t x, int32_t y) const;

private:
    uint8_t* m_memory = nullptr;
    bool m_bottomUp;
};

#include "render/PixelBuffer.h"

#include "render/BitmapBits.h"

#include "vxgc/VXAlloc.h"

#include <algorithm>
#include <cstring>
#include <immintrin.h>

std::atomic<int32_t> PixelBuffer::nextId{0};

namespace {

// The one process-wide word guarding lock counts; held for a few
// instructions only.
std::atomic<uint32_t> g_surfaceLock{0};

class SurfaceLockScope {
public:
    SurfaceLockScope()
    {
        while (g_surfaceLock.exchange(1, std::memory_order_acquire))
            _mm_pause();
    }
    ~SurfaceLockScope() { g_surfaceLock.store(0, std::memory_order_release); }
};

PixelRect ClampToSize(const PixelRect& r, int32_t width, int32_t height)
{
    return {std::max(r.xmin, 0), std::min(r.xmax, width), std::max(r.ymin, 0), std::min(r.ymax, height)};
}

} // namespace

PixelBuffer::PixelBuffer(void* creator, int32_t w, int32_t h, int32_t fmt, uint32_t creationFlags)
    : id(nextId.fetch_add(1, std::memory_order_relaxed)), height(h), width(w), format(fmt), owner(creator),
      flags(creationFlags)
{
}

PixelBuffer::~PixelBuffer() { delete attachment; }

bool PixelBuffer::Lock(const PixelRect* rect, uint8_t mode)
{
    SurfaceLockScope guard;
    lockMode = mode;
    if (lockCount != 0) {
        lockCount++;
        return true;
    }
    lockedRect = ClampToSize(rect ? *rect : PixelRect{0, width, 0, height}, width, height);
    if (lockedRect.IsEmpty() || !PlatformLockBits())
        return false;
    lockCount = 1;
    return true;
}

int32_t PixelBuffer::Unlock(bool flag)
{
    SurfaceLockScope guard;
    if (lockCount <= 0)
        return -1;
    if (lockCount == 1)
        PlatformUnlockBits(flag);
    return --lockCount;
}

uint8_t* PixelBuffer::PixelAddress(PixelBuffer* buffer, const PixelRect& rect, int32_t* stride)
{
    uint8_t* base = buffer->GetBaseAddress();
    const int64_t r = buffer->rowBytes;
    const int64_t b = BytesPerPixel(buffer->format);
    if (!base)
        return nullptr;
    // 64-bit offsets: rowBytes x row overflows 32 bits on large buffers.
    if (buffer->IsBottomUp()) {
        if (stride)
            *stride = -buffer->rowBytes;
        return base + b * rect.xmin + (int64_t(buffer->height) - 1 - rect.ymin) * r;
    }
    if (stride)
        *stride = buffer->rowBytes;
    return base + b * rect.xmin + r * rect.ymin;
}

bool PixelBuffer::DescribeBits(BitmapBits* store)
{
    if (!Lock(nullptr, 0))
        return false;
    store->format = format == pixRGB565 ? kBits565 : kBits32;
    store->lockedPixels = GetBaseAddress();
    store->rowBytes = rowBytes;
    if (IsBottomUp()) {
        store->lockedPixels += (int64_t(height) - 1) * rowBytes;
        store->rowBytes = -rowBytes;
    }
    Unlock(false);
    return true;
}

void PixelBuffer::ClearRect(const PixelRect* rect)
{
    if (!Lock(rect, 0))
        return;
    const int bpp = BytesPerPixel(format);
    if (bpp > 0 && GetBaseAddress()) {
        PixelRect r = lockedRect;
        if (rect)
            r = {std::max(r.xmin, rect->xmin), std::min(r.xmax, rect->xmax), std::max(r.ymin, rect->ymin),
                 std::min(r.ymax, rect->ymax)};
        if (!r.IsEmpty()) {
            int32_t stride;
            uint8_t* row = PixelAddress(this, r, &stride);
            for (int32_t y = r.ymin; y < r.ymax; y++, row += stride)
                std::memset(row, 0, size_t(bpp) * (r.xmax - r.xmin));
        }
    }
    Unlock(false);
}

void PixelBuffer::FillRectLocked(PixelBuffer* buffer, const PixelRect& rect, uint32_t colour)
{
    if (!buffer || !buffer->IsValid())
        return;
    const PixelRect r = ClampToSize(rect, buffer->width, buffer->height);
    if (r.IsEmpty() || !Is32BitFormat(buffer->format))
        return;
    if (!buffer->Lock(&r, 0))
        return;
    int32_t stride;
    uint8_t* row = PixelAddress(buffer, r, &stride);
    const int32_t w = r.xmax - r.xmin;
    for (int32_t y = r.ymin; row && y < r.ymax; y++, row += stride) {
        if (colour == 0) {
            std::memset(row, 0, size_t(w) * 4);
        } else {
            for (int32_t x = 0; x < w; x++)
                std::memcpy(row + size_t(x) * 4, &colour, 4);
        }
    }
    buffer->Unlock(false);
}

void PixelBuffer::ScrollPixels(PixelBuffer* buffer, int32_t dx, int32_t dy, int32_t h, int32_t w)
{
    if (!buffer || (dx == 0 && dy == 0))
        return;
    const int64_t rows = int64_t(h) - std::abs(int64_t(dy));
    const int64_t columns = int64_t(w) - std::abs(int64_t(dx));
    const int bpp = BytesPerPixel(buffer->format);
    if (rows < 1 || columns < 1 || bpp == 0)
        return;
    if (!buffer->Lock(nullptr, 0))
        return;
    // The area must lie inside the buffer.
    const int32_t areaW = std::min(w, buffer->width), areaH = std::min(h, buffer->height);
    const int64_t rowsIn = int64_t(areaH) - std::abs(int64_t(dy));
    const int64_t columnsIn = int64_t(areaW) - std::abs(int64_t(dx));
    if (rowsIn >= 1 && columnsIn >= 1) {
        const int32_t dstColumn = std::max(dx, 0), srcColumn = std::max(-dx, 0);
        const size_t length = size_t(columnsIn) * bpp;
        auto rowAt = [buffer](int64_t y) { return PixelBuffer::PixelAddress(buffer, {0, 1, int32_t(y), int32_t(y) + 1}, nullptr); };
        if (dy < 0) {
            for (int64_t i = 0; i < rowsIn; i++)
                std::memmove(rowAt(i) + size_t(dstColumn) * bpp, rowAt(i - dy) + size_t(srcColumn) * bpp, length);
        } else {
            for (int64_t i = 0; i < rowsIn; i++) {
                const int64_t dst = areaH - 1 - i, src = areaH - dy - 1 - i;
                std::memmove(rowAt(dst) + size_t(dstColumn) * bpp, rowAt(src) + size_t(srcColumn) * bpp, length);
            }
        }
    }
    buffer->Unlock(false);
}

// --- PixelBufferView ----------------------------------------------------------

namespace {
PixelRect ViewRect(PixelBuffer* parent, const PixelRect* rect)
{
    const PixelRect whole = {0, parent ? parent->width : 0, 0, parent ? parent->height : 0};
    PixelRect r = rect ? ClampToSize(*rect, whole.xmax, whole.ymax) : whole;
    if (r.IsEmpty())
        r = {0, 0, 0, 0};
    return r;
}
} // namespace

PixelBufferView::PixelBufferView(PixelBuffer* p, const PixelRect* rect)
    : PixelBuffer(p ? p->owner : nullptr, 0, 0, p ? p->format : pixBGRA8888, kViewFlags), parent(p),
      parentRect(ViewRect(p, rect))
{
    width = parentRect.xmax - parentRect.xmin;
    height = parentRect.ymax - parentRect.ymin;
    if (parent)
        parentLocked = parent->Lock(nullptr, 0);
}

PixelBufferView::~PixelBufferView()
{
    if (parentLocked)
        parent->Unlock(false);
}

bool PixelBufferView::PlatformLockBits()
{
    if (!parentLocked)
        return false;
    int32_t stride = 0;
    baseAddress = PixelAddress(parent, parentRect, &stride);
    rowBytes = stride;
    return baseAddress != nullptr;
}

// --- MemoryPixelBuffer ----------------------------------------------------------

MemoryPixelBuffer::MemoryPixelBuffer(int32_t w, int32_t h, int32_t fmt, bool bottomUp, void* creator)
    : PixelBuffer(creator, w, h, fmt, 0), m_bottomUp(bottomUp)
{
    const int bpp = BytesPerPixel(fmt);
    const int64_t stride = (int64_t(w) * bpp + 3) & ~int64_t(3);
    const int64_t size = stride * h;
    if (bpp == 0 || w <= 0 || h <= 0 || stride > INT32_MAX || size > INT32_MAX) {
        width = height = 0;
        return;
    }
    m_memory = static_cast<uint8_t*>(vxAlloc(size_t(size), 0, VXgc::kAllocZero | VXgc::kAllocCanFail));
    if (!m_memory) {
        width = height = 0;
        return;
    }
    rowBytes = int32_t(stride);
    baseAddress = m_memory;
}

MemoryPixelBuffer::~MemoryPixelBuffer() { vxFree(m_memory); }

uint8_t* MemoryPixelBuffer::Row(int32_t y) const
{
    if (!m_memory || y < 0 || y >= height)
        return nullptr;
    const int64_t memoryRow = m_bottomUp ? int64_t(height) - 1 - y : y;
    return m_memory + memoryRow * rowBytes;
}

uint32_t MemoryPixelBuffer::Pixel32(int32_t x, int32_t y) const
{
    const uint8_t* row = Row(y);
    if (!row || x < 0 || x >= width)
        return 0;
    uint32_t v = 0;
    if (BytesPerPixel(format) == 4) {
        std::memcpy(&v, row + size_t(x) * 4, 4);
    } else {
        uint16_t p;
        std::memcpy(&p, row + size_t(x) * 2, 2);
        v = p;
    }
    return v;
}

#include "render/Blit.h"

#include "render/BitmapBits.h"
#include "render/PixelFormat.h"

#include "core/RenderJobQueue.h"
#include "vxgc/VXAlloc.h"

#include <algorithm>
#include <cstring>

// --- the source -----------------------------------------------------------------

void PixelBufferCursor::Init(PixelBufferCursor& cursor, PixelBuffer* buffer)
{
    cursor.width = buffer->width;
    cursor.height = buffer->height;
    cursor.format = buffer->format;
    cursor.buffer = buffer;
    cursor.bits = nullptr;
}

void PixelBufferCursor::InitFromBits(PixelBufferCursor& cursor, BitmapBits* store)
{
    cursor.width = store->width;
    cursor.height = store->height;
    cursor.buffer = nullptr;
    cursor.bits = store;
    store->AcquirePixels(true);
    if (store->format == kBits565)
        cursor.format = pixRGB565;
    else
        cursor.format = store->hasAlpha ? pixBGRA8888 : pixBGRX8888;
}

void PixelBufferCursor::ReleaseBits(PixelBufferCursor& cursor)
{
    if (cursor.bits)
        cursor.bits->ReleasePixels();
}

bool PixelBufferCursor::HasPixels(const PixelBufferCursor& cursor)
{
    if (cursor.buffer)
        return cursor.buffer->IsValid();
    return cursor.bits && (cursor.bits->wrapsExternal || cursor.bits->pixels);
}

bool PixelBufferCursor::LockSource(PixelBufferCursor& cursor, const PixelRect& rect)
{
    return cursor.buffer ? cursor.buffer->Lock(&rect, 0) : true;
}

void PixelBufferCursor::UnlockSource(PixelBufferCursor& cursor)
{
    if (cursor.buffer)
        cursor.buffer->Unlock(false);
}

uint8_t* BitmapBits::PixelAddress(BitmapBits* store, const PixelRect& rect, int32_t* stride)
{
    if (!store->lockedPixels && store->format != kBitsFrame)
        store->GetPixels();
    if (stride)
        *stride = store->rowBytes;
    if (!store->lockedPixels)
        return nullptr;
    // 64 bits: rowBytes x ymin passes 2 GB on tall stores.
    const int64_t offset = int64_t(store->rowBytes) * rect.ymin + int64_t(rect.xmin) * BitsPerPixel(store->format) / 8;
    return store->lockedPixels + offset;
}

// --- clipping -------------------------------------------------------------------

namespace {

struct Rect64 {
    int64_t xmin, xmax, ymin, ymax;
    bool Empty() const { return xmin >= xmax || ymin >= ymax; }
};

Rect64 Widen(const PixelRect& r) { return {r.xmin, r.xmax, r.ymin, r.ymax}; }

Rect64 Intersect(const Rect64& a, const Rect64& b)
{
    return {std::max(a.xmin, b.xmin), std::min(a.xmax, b.xmax), std::max(a.ymin, b.ymin), std::min(a.ymax, b.ymax)};
}

// Moves each edge of r by what happened to the same edge from before to after.
void Follow(Rect64& r, const Rect64& before, const Rect64& after)
{
    r.xmin += after.xmin - before.xmin;
    r.xmax += after.xmax - before.xmax;
    r.ymin += after.ymin - before.ymin;
    r.ymax += after.ymax - before.ymax;
}

bool Fits32(const Rect64& r)
{
    for (int64_t v : {r.xmin, r.xmax, r.ymin, r.ymax}) {
        if (v < INT32_MIN || v > INT32_MAX)
            return false;
    }
    return true;
}

PixelRect Narrow(const Rect64& r)
{
    return {int32_t(r.xmin), int32_t(r.xmax), int32_t(r.ymin), int32_t(r.ymax)};
}

bool Clip(int64_t sourceWidth, int64_t sourceHeight, int64_t destinationWidth, int64_t destinationHeight,
          Rect64& source, Rect64& destination)
{
    Rect64 s = Intersect(source, {0, sourceWidth, 0, sourceHeight});
    if (s.Empty())
        return false;
    Rect64 d = destination;
    Follow(d, source, s);
    const Rect64 clipped = Intersect(d, {0, destinationWidth, 0, destinationHeight});
    if (clipped.Empty())
        return false;
    Follow(s, d, clipped);
    if (s.Empty() || s.xmax - s.xmin != clipped.xmax - clipped.xmin || s.ymax - s.ymin != clipped.ymax - clipped.ymin)
        return false;
    source = s;
    destination = clipped;
    return true;
}

} // namespace

bool ClipBlitRects(int32_t sourceWidth, int32_t sourceHeight, PixelBuffer* destination, PixelRect& source,
                   PixelRect& destinationRect)
{
    Rect64 s = Widen(source), d = Widen(destinationRect);
    if (!Clip(sourceWidth, sourceHeight, destination->width, destination->height, s, d))
        return false;
    source = Narrow(s);
    destinationRect = Narrow(d);
    return true;
}

// --- the blit -------------------------------------------------------------------

namespace {

struct BlitBand {
    PixelBufferCursor* cursor;
    PixelBuffer* destination;
    PixelRect source, destinationRect;
    PixelBuffer* mask;
    PixelRect maskRect;
    bool replace, useMask;
};

void RunBlitBand(void* payload)
{
    BlitBand* band = static_cast<BlitBand*>(payload);
    PixelBuffer::BlitRows(*band->cursor, band->destination, band->source, band->destinationRect, band->mask,
                          band->maskRect, band->replace, band->useMask);
}

void CopyRow32(const RowProcArgs& args) { std::memcpy(args.dst, args.src, size_t(args.count) * 4); }

bool Is32Bit(int32_t format) { return format == pixBGRX8888 || format == pixBGRA8888 || format == pixRGBA8888; }

} // namespace

void PixelBuffer::Blit(PixelBufferCursor& cursor, PixelBuffer* destination, const PixelRect& source,
                       const SPOINT& point, PixelBuffer* mask, const SPOINT* maskPoint, bool replace,
                       PixelRect* changed, RenderJobQueue* jobs)
{
    if (!destination)
        return;
    // The mask's alpha is read as the fourth byte of 32-bit pixels: other
    // formats cannot serve as masks.
    const bool useMask = mask && maskPoint && mask->IsValid() && Is32Bit(mask->format);
    if (source.IsEmpty())
        return;
    Rect64 src = Widen(source);
    const int64_t w = src.xmax - src.xmin, h = src.ymax - src.ymin;
    Rect64 dr = {point.x, point.x + w, point.y, point.y + h};
    const Rect64 original = src;
    if (!Clip(cursor.width, cursor.height, destination->width, destination->height, src, dr))
        return;
    Rect64 mr = {0, 0, 0, 0};
    if (useMask) {
        mr = {maskPoint->x, maskPoint->x + w, maskPoint->y, maskPoint->y + h};
        Follow(mr, original, src);
        const Rect64 before = src;
        if (!Clip(cursor.width, cursor.height, mask->width, mask->height, src, mr))
            return;
        Follow(dr, before, src);
    }
    if (!Fits32(src) || !Fits32(dr) || !Fits32(mr))
        return;
    const PixelRect s = Narrow(src), d = Narrow(dr), m = Narrow(mr);
    if (changed)
        *changed = d;
    if (!PixelBufferCursor::LockSource(cursor, s))
        return;
    if (!destination->Lock(&d, 0)) {
        PixelBufferCursor::UnlockSource(cursor);
        return;
    }
    if (useMask && !mask->Lock(&m, 0)) {
        destination->Unlock(false);
        PixelBufferCursor::UnlockSource(cursor);
        return;
    }

    RenderJob* workers[15] = {};
    int n = 0;
    const int64_t area = (dr.xmax - dr.xmin) * (dr.ymax - dr.ymin);
    if (jobs && area > kBlitBandingMinPixels)
        n = jobs->CollectFinished(15, workers, false);
    const int32_t bandHeight = int32_t((dr.ymax - dr.ymin) / (n + 1));
    if (bandHeight <= 0)
        n = 0;
    static const bool handlerInstalled = (SetRenderJobHandler(kRenderJobPixelConvert, RunBlitBand), true);
    (void)handlerInstalled;
    BlitBand bands[15];
    for (int i = 0; i < n; i++) {
        const int32_t top = i * bandHeight, bottom = (i + 1) * bandHeight;
        bands[i] = {&cursor, destination, {s.xmin, s.xmax, s.ymin + top, s.ymin + bottom},
                    {d.xmin, d.xmax, d.ymin + top, d.ymin + bottom}, mask,
                    {m.xmin, m.xmax, m.ymin + top, m.ymin + bottom}, replace, useMask};
        if (workers[i])
            workers[i]->Post(kRenderJobPixelConvert, &bands[i]);
        else
            RunBlitBand(&bands[i]);
    }
    const int32_t done = n * bandHeight;
    BlitRows(cursor, destination, {s.xmin, s.xmax, s.ymin + done, s.ymax}, {d.xmin, d.xmax, d.ymin + done, d.ymax},
             mask, {m.xmin, m.xmax, m.ymin + done, m.ymax}, replace, useMask);
    for (int i = 0; i < n; i++) {
        if (workers[i])
            workers[i]->Wait();
    }
    if (useMask)
        mask->Unlock(false);
    destination->Unlock(false);
    PixelBufferCursor::UnlockSource(cursor);
}

void PixelBuffer::BlitRows(PixelBufferCursor& cursor, PixelBuffer* destination, const PixelRect& source,
                           const PixelRect& destinationRect, PixelBuffer* mask, const PixelRect& maskRect,
                           bool replace, bool useMask)
{
    InitRowProcs();
    // The masked source is converted to pixBGRA8888 (one red-blue exchange
    // for a pixRGBA8888 source) and drawn as such.
    const int32_t format = useMask ? int32_t(pixBGRA8888) : cursor.format;
    if (!IsValidPixelFormat(destination->format) || !IsValidPixelFormat(cursor.format))
        return;
    RowProc proc = GetRowProc(destination->format, format);
    if (replace && destination->format == pixBGRA8888 && format == pixBGRA8888)
        proc = CopyRow32;
    if (!proc)
        return;
    const int32_t width = source.xmax - source.xmin, height = source.ymax - source.ymin;
    if (width <= 0 || height <= 0 || !destination->IsValid() || !PixelBufferCursor::HasPixels(cursor))
        return;
    int32_t dstStride = 0, srcStride = 0, maskStride = 0;
    uint8_t* dst = PixelBuffer::PixelAddress(destination, destinationRect, &dstStride);
    const uint8_t* src = cursor.buffer ? PixelBuffer::PixelAddress(cursor.buffer, source, &srcStride)
                                       : BitmapBits::PixelAddress(cursor.bits, source, &srcStride);
    const uint8_t* maskRow = useMask ? PixelBuffer::PixelAddress(mask, maskRect, &maskStride) : nullptr;
    if (!dst || !src || (useMask && !maskRow))
        return;
    RowProcArgs args = {dst, src, width, destinationRect.ymin, destinationRect.xmin};
    if (!useMask) {
        for (int32_t y = 0; y < height; y++) {
            proc(args);
            dst += dstStride;
            src += srcStride;
            args.dst = dst;
            args.src = src;
            args.row++;
        }
        return;
    }
    RowProc toBGRA = cursor.format == pixBGRA8888 ? CopyRow32 : GetRowProc(pixBGRA8888, cursor.format);
    auto* temp = static_cast<uint32_t*>(vxAlloc(size_t(width) * 4 + 4, 0, VXgc::kAllocCanFail));
    if (!temp || !toBGRA) {
        vxFree(temp);
        return;
    }
    for (int32_t y = 0; y < height; y++) {
        RowProcArgs convert = {temp, src, width, args.row, args.column};
        if (cursor.format != pixBGRA8888)
            std::memset(temp, 0, size_t(width) * 4); // the conversion draws over what the row holds
        toBGRA(convert);
        for (int32_t x = 0; x < width; x++) {
            const uint32_t m = maskRow[size_t(x) * 4 + 3];
            if (m == 0) {
                temp[x] = 0;
            } else if (m != 255) {
                const uint32_t p = temp[x];
                const uint32_t lanes02 = ((p & 0x00FF00FFu) * m >> 8) & 0x00FF00FFu;
                const uint32_t lanes13 = (((p >> 8) & 0x00FF00FFu) * m >> 8) & 0x00FF00FFu;
                temp[x] = lanes02 | (lanes13 << 8);
            }
        }
        args.src = temp;
        proc(args);
        dst += dstStride;
        src += srcStride;
        maskRow += maskStride;
        args.dst = dst;
        args.row++;
    }
    vxFree(temp);
}

#include "render/BitmapBits.h"

#include "render/PixelFormat.h"
#include "render/UsageList.h"

#include "vxgc/VXAlloc.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

int32_t Clamp(int32_t v, int32_t hi) { return v < 0 ? 0 : v > hi ? hi : v; }

// The row of a clamped position, or null when no pixels are locked: a
// reader must not touch memory then and answers the no-pixel value.
const uint8_t* ReadyRow(BitmapBits* bits, int32_t& x, int32_t y)
{
    if (!bits->pixels && !bits->wrapsExternal)
        bits->GetPixels();
    if (!bits->lockedPixels || bits->width <= 0 || bits->height <= 0)
        return nullptr;
    x = Clamp(x, bits->width - 1);
    y = Clamp(y, bits->height - 1);
    return bits->lockedPixels + int64_t(y) * bits->rowBytes;
}

ExpandedPixel PaletteColour(BitmapBits* bits, uint32_t index)
{
    if (!bits->palette)
        return kOpaqueBlackPixel;
    uint32_t entry;
    std::memcpy(&entry, &bits->palette->entries[index & 0xFF], 4);
    return ExpandArgb(entry);
}

template <int kBits> ExpandedPixel ReadIndexed(BitmapBits* bits, int32_t x, int32_t y)
{
    const uint8_t* row = ReadyRow(bits, x, y);
    if (!row)
        return kOpaqueBlackPixel;
    constexpr int kPerByte = 8 / kBits;
    const uint8_t byte = row[x / kPerByte];
    const int shift = 8 - kBits * (x % kPerByte + 1);
    return PaletteColour(bits, (byte >> shift) & ((1u << kBits) - 1));
}

ExpandedPixel ReadPixel565(BitmapBits* bits, int32_t x, int32_t y)
{
    const uint8_t* row = ReadyRow(bits, x, y);
    if (!row)
        return kOpaqueBlackPixel;
    uint16_t v;
    std::memcpy(&v, row + size_t(x) * 2, 2);
    return ExpandArgb(Widen565(v));
}

ExpandedPixel ReadPixel32(BitmapBits* bits, int32_t x, int32_t y)
{
    if (bits->transparentBorder &&
        (x <= 0 || x >= bits->width - 1 || y <= 0 || y >= bits->height - 1))
        return kTransparentPixel;
    const uint8_t* row = ReadyRow(bits, x, y);
    if (!row)
        return kOpaqueBlackPixel;
    uint32_t v;
    std::memcpy(&v, row + size_t(x) * 4, 4);
    return ExpandArgb(v);
}

ExpandedPixel ReadPixelFrame(BitmapBits* bits, int32_t x, int32_t y)
{
    if (!bits->frameSource || bits->width <= 0 || bits->height <= 0)
        return ExpandArgb(0);
    return ExpandArgb(bits->frameSource->PixelAt(Clamp(x, bits->width - 1), Clamp(y, bits->height - 1)));
}

constexpr BitsReader kReaders[kBitsFormatCount] = {
    ReadIndexed<1>, ReadIndexed<2>, ReadIndexed<4>, ReadIndexed<8>, ReadPixel565, ReadPixel32, ReadPixelFrame,
};

void ReleaseFrameSource(FrameSource*& source)
{
    if (source && --source->refCount <= 0)
        delete source;
    source = nullptr;
}

} // namespace

ExpandedPixel ReadNoPixel(BitmapBits*, int32_t, int32_t) { return kOpaqueBlackPixel; }

int BitsPerPixel(int32_t format)
{
    static constexpr int kBitsPer[kBitsFormatCount] = {1, 2, 4, 8, 16, 32, 32};
    return format >= 0 && format < kBitsFormatCount ? kBitsPer[format] : 0;
}

int32_t RowBytes(int32_t format, int32_t width)
{
    if (width < 0)
        return 0;
    const int64_t w = width;
    int64_t bytes;
    switch (format) {
    case kBitsIndexed1: bytes = ((w + 31) >> 3) & ~int64_t(3); break;
    case kBitsIndexed2: bytes = ((w + 15) >> 2) & ~int64_t(3); break;
    case kBitsIndexed4: bytes = ((w + 7) >> 1) & ~int64_t(3); break;
    case kBitsIndexed8: bytes = (w + 3) & ~int64_t(3); break;
    case kBits565: bytes = (2 * w + 3) & ~int64_t(3); break;
    case kBits32:
    case kBitsFrame: bytes = 4 * w; break;
    default: return 0;
    }
    // Widths that would overflow a row are refused by the size check.
    return bytes > INT32_MAX ? 0 : int32_t(bytes);
}

void Convert555To565(uint16_t* p, int32_t count)
{
    for (int32_t i = 0; i < count; i++) {
        const uint16_t v = p[i];
        p[i] = uint16_t(((v << 1) & ~0x3F) | ((v >> 4) & 0x20) | (v & 0x1F));
    }
}

void SharedBitsHandle::Release(bool detachOnly)
{
    const int32_t old = count--;
    if (old <= 1) {
        if (bits) {
            bits->sharedHandle = nullptr;
            if (!detachOnly)
                delete bits;
        }
        delete this;
        return;
    }
    if (old == 2 && bits && bits->freeWhenUnshared)
        bits->FreePixels(false);
    if (detachOnly)
        bits = nullptr;
}

BitmapBits::BitmapBits() : readPixel(ReadNoPixel)
{
    mutex.InitRecursive();
    conditionValid = pthread_cond_init(&decodeDone, nullptr) == 0;
}

BitmapBits::~BitmapBits()
{
    if (sharedHandle) {
        SharedBitsHandle* handle = sharedHandle;
        const int32_t old = handle->count--;
        if (old <= 1) {
            sharedHandle = nullptr;
            delete handle;
        } else {
            if (old == 2 && freeWhenUnshared)
                FreePixels(false);
            handle->bits = nullptr;
        }
    }
    FreePixels(true);
    delete usageEntry;
    usageEntry = nullptr;
    if (conditionValid)
        pthread_cond_destroy(&decodeDone);
    mutex.Destroy();
}

bool BitmapBits::Create(int32_t code, int32_t w, int32_t h, const BitsPalette* pal, bool align32, bool levelsOff)
{
    pixels = nullptr;
    lockedPixels = nullptr;
    if (palette) {
        vxFree(palette);
        palette = nullptr;
    }
    useCount = 0;
    hasAlpha = false;
    if (pal) {
        const uint32_t n = std::min<uint32_t>(pal->count, 256);
        for (uint32_t i = 0; i < n && !hasAlpha; i++)
            hasAlpha = (pal->entries[i] >> 24) != 0xFF;
    }
    wrapsExternal = false;
    noLevels = levelsOff;
    format = code;
    width = w;
    height = h;
    readPixel = w != 0 && h != 0 && code >= 0 && code < kBitsFormatCount ? kReaders[code] : ReadNoPixel;
    rowBytes = RowBytes(code, w);
    if (align32)
        rowBytes = rowBytes > INT32_MAX - 31 ? 0 : (rowBytes + 31) & ~31;
    if (code == kBitsFrame)
        return true;
    if (code <= kBitsIndexed8 && pal) {
        palette = static_cast<BitsPalette*>(vxAlloc(sizeof(BitsPalette), 0, VXgc::kAllocZero | VXgc::kAllocCanFail));
        if (!palette)
            return false;
        palette->count = std::min<uint32_t>(pal->count, 256);
        std::memcpy(palette->entries, pal->entries, palette->count * 4);
    }
    const int64_t size = int64_t(rowBytes) * (h < 0 ? 0 : h);
    if (size <= 0 || size > INT32_MAX || w <= 0 || h <= 0) {
        pixels = nullptr;
        return false;
    }
    // Zeroed: a decoder that stops early must not show old heap contents
    // to scripts or the screen.
    pixels = static_cast<uint8_t*>(
        vxAlloc(size_t(size), 0, VXgc::kAllocZero | (allocMayFail ? VXgc::kAllocCanFail : 0)));
    return pixels != nullptr;
}

bool BitmapBits::CreateWithLogicalSize(int32_t code, int32_t w, int32_t h, int32_t allocWidth, int32_t allocHeight,
                                       const BitsPalette* pal, bool align32, bool levelsOff)
{
    const bool ok = Create(code, allocWidth, allocHeight, pal, align32, levelsOff);
    width = w;
    height = h;
    return ok;
}

void BitmapBits::Reset(bool clearHandle)
{
    pixels = nullptr;
    lockedPixels = nullptr;
    rowBytes = 0;
    palette = nullptr;
    useCount = holderCount = 0;
    hasAlpha = false;
    width = height = 0;
    frameSource = nullptr;
    frameCleared = wrapsExternal = freeWhenUnshared = noLevels = false;
    nextLevel = parentLevel = nullptr;
    usageEntry = nullptr;
    releaseTick = 0;
    usesSharedTables = allocMayFail = false;
    if (clearHandle)
        sharedHandle = nullptr;
    sourceData = nullptr;
    sourceLength = 0;
}

void BitmapBits::SetFormat(int32_t code)
{
    format = code;
    readPixel = code >= 0 && code < kBitsFormatCount ? kReaders[code] : ReadNoPixel;
}

void BitmapBits::SelectReader()
{
    readPixel = width == 0 || height == 0 || format < 0 || format >= kBitsFormatCount ? ReadNoPixel : kReaders[format];
}

void BitmapBits::GetPixels()
{
    if (!pixels && usageEntry)
        usageEntry->Rebuild();
    if (!pixels) {
        mutex.Lock();
        if (decodePending && conditionValid)
            pthread_cond_wait(&decodeDone, &mutex.fMutex);
        mutex.Unlock();
        if (!pixels && usageEntry) {
            if (usageEntry->list)
                usageEntry->list->PurgeBytes(usageEntry->GetByteSize());
            usageEntry->Rebuild();
        }
    }
    if (!wrapsExternal && useCount > 0)
        lockedPixels = pixels;
}

void BitmapBits::AcquirePixels(bool invalidateBorder)
{
    if (wrapsExternal)
        return;
    if (invalidateBorder)
        borderChecked = false;
    if (format == kBitsFrame)
        return;
    if (useCount++ == 0 || !lockedPixels) {
        GetPixels();
        lockedPixels = pixels;
    }
}

int32_t BitmapBits::ReleasePixels()
{
    if (wrapsExternal || format == kBitsFrame)
        return 0;
    if (useCount > 0)
        useCount--;
    if (useCount == 0)
        lockedPixels = nullptr;
    return useCount;
}

void BitmapBits::FreePixels(bool alsoLevels)
{
    mutex.Lock();
    if (decodeRunning) {
        freeDeferred = true;
        freeDeferredLevels = alsoLevels;
        mutex.Unlock();
        return;
    }
    mutex.Unlock();
    ReleaseFrameSource(frameSource);
    if (palette) {
        vxFree(palette);
        palette = nullptr;
    }
    if (wrapsExternal)
        return;
    if (pixels) {
        if (usageEntry)
            usageEntry->Unlink();
        lockedPixels = nullptr;
        rowBytes = 0;
        vxFree(pixels);
        pixels = nullptr;
    }
    if (alsoLevels && nextLevel) {
        delete nextLevel;
        nextLevel = nullptr;
    }
}

void BitmapBits::FinishBackgroundDecode()
{
    mutex.Lock();
    decodeRunning = false;
    decodePending = false;
    const bool deferred = freeDeferred;
    const bool levels = freeDeferredLevels;
    freeDeferred = freeDeferredLevels = false;
    if (conditionValid)
        pthread_cond_broadcast(&decodeDone);
    mutex.Unlock();
    if (deferred)
        FreePixels(levels);
}

const uint32_t* BitmapBits::PaletteEntries()
{
    if (format != kBitsFrame && !lockedPixels)
        GetPixels();
    return palette ? palette->entries : nullptr;
}

void BitmapBits::SetFrameSource(FrameSource* source)
{
    if (source)
        source->refCount++;
    ReleaseFrameSource(frameSource);
    frameSource = source;
}

bool BitmapBits::CanProvidePixels() const
{
    if (format == kBitsFrame)
        return frameSource != nullptr;
    return wrapsExternal || pixels || usageEntry;
}

void BitmapBits::CheckTransparentBorder()
{
    if (borderChecked)
        return;
    transparentBorder = false;
    if (format != kBits32 || int64_t(width) * height > 0x40000 || width <= 0 || height <= 0)
        return;
    AcquirePixels(true);
    if (!lockedPixels) {
        ReleasePixels();
        return;
    }
    auto alphaAt = [this](int32_t x, int32_t y) { return lockedPixels[int64_t(y) * rowBytes + int64_t(x) * 4 + 3]; };
    bool clear = true;
    for (int32_t x = 0; x < width && clear; x++)
        clear = alphaAt(x, 0) == 0 && alphaAt(x, height - 1) == 0;
    for (int32_t y = 1; y < height - 1 && clear; y++)
        clear = alphaAt(0, y) == 0 && alphaAt(width - 1, y) == 0;
    transparentBorder = clear;
    borderChecked = true;
    ReleasePixels();
}

#include "core/ImageStoreStandIn.h"

#include "vxgc/VXAlloc.h"

#include <cstring>

namespace {

int32_t StoreRowBytes(int format, int width)
{
    switch (format) {
    case 0: return ((width + 31) >> 3) & ~3;
    case 1: return ((width + 15) >> 2) & ~3;
    case 2: return ((width + 7) >> 1) & ~3;
    case 3: return (width + 3) & ~3;
    case 4: return (2 * width + 3) & ~3;
    case 5: return 4 * width;
    default: return 0;
    }
}

const uint8_t kDither[4][4] = {{7, 0, 5, 1}, {2, 6, 4, 3}, {4, 3, 7, 2}, {0, 6, 1, 5}};

} // namespace

BitmapBits::~BitmapBits() { FreePixels(true); }

bool BitmapBits::Create(int fmt, int w, int h, const uint32_t* pal, bool, bool)
{
    FreePixels(true);
    useCount = 0;
    format = fmt;
    width = w;
    height = h;
    hasAlpha = false;
    rowBytes = StoreRowBytes(fmt, w);
    if (fmt <= 3 && pal) {
        palette = static_cast<uint32_t*>(vxAllocFlags(257 * 4, VXgc::kAllocZero | VXgc::kAllocCanFail));
        if (!palette)
            return false;
        const uint32_t count = pal[0] > 256 ? 256 : pal[0];
        palette[0] = count;
        for (uint32_t i = 1; i <= count; i++) {
            palette[i] = pal[i];
            if ((pal[i] >> 24) != 0xFF)
                hasAlpha = true;
        }
    }
    const int64_t size = int64_t(rowBytes) * h;
    if (w < 0 || h < 0 || size <= 0 || size > 0x7FFFFFFF)
        return false;
    pixels = static_cast<uint8_t*>(vxAllocFlags(size_t(size), allocMayFail ? VXgc::kAllocCanFail : 0));
    return pixels != nullptr;
}

void BitmapBits::AcquirePixels(bool)
{
    if (useCount++ == 0 || !lockedPixels)
        lockedPixels = pixels;
}

int BitmapBits::ReleasePixels()
{
    if (--useCount <= 0) {
        useCount = 0;
        lockedPixels = nullptr;
    }
    return useCount;
}

void BitmapBits::FreePixels(bool)
{
    vxFree(palette);
    palette = nullptr;
    vxFree(pixels);
    pixels = nullptr;
    lockedPixels = nullptr;
    rowBytes = 0;
}

int ConvertBGRXRowTo565(int row, int column, int count, const uint32_t* src, uint16_t* dst)
{
    for (int i = 0; i < count; i++) {
        const uint32_t s = src[i];
        const uint16_t d = kDither[row & 3][(column + i) & 3];
        const uint16_t r = uint16_t(((s >> 16) & 0xFF) + d);
        const uint16_t g = uint16_t(((s >> 8) & 0xFF) + (d >> 1));
        const uint16_t b = uint16_t((s & 0xFF) + d);
        dst[i] = uint16_t((r > 254 ? 0xF800 : (r & 0xF8) << 8) | (g > 254 ? 0x07E0 : (g & 0xFC) << 3) |
                          (b > 254 ? 0x001F : b >> 3));
    }
    return count;
}

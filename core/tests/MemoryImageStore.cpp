#include "core/tests/MemoryImageStore.h"

#include <algorithm>

bool MemoryImageStore::Create(int f, int w, int h, const uint32_t* pal)
{
    format = f;
    width = w;
    height = h;
    rowBytes = f == kPalette8 ? (w + 3) & ~3 : f == kRgb565 ? (2 * w + 3) & ~3 : 4 * w;
    palette.assign(257, 0);
    if (pal)
        std::copy(pal, pal + 257, palette.begin());
    const int64_t size = int64_t(rowBytes) * h;
    if (w <= 0 || h <= 0 || size > kMaxBytes)
        return false;
    pixels.assign(size_t(size), 0xA5); // not cleared, as in the bitmap store
    return true;
}

void MemoryImageStore::Describe(int f, int w, int h)
{
    format = f;
    width = w;
    height = h;
}

uint8_t* MemoryImageStore::Acquire()
{
    uses++;
    return pixels.empty() ? nullptr : pixels.data();
}

void MemoryImageStore::Dither565(int, int, int count, const uint32_t* src, uint16_t* dst)
{
    for (int i = 0; i < count; i++)
        dst[i] = uint16_t((src[i] >> 8 & 0xF800) | (src[i] >> 5 & 0x07E0) | (src[i] >> 3 & 0x001F));
}


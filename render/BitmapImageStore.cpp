#include "render/BitmapImageStore.h"

#include "render/BitmapBits.h"
#include "render/PixelFormat.h"

#include <cstring>

bool BitmapImageStore::Create(int format, int width, int height, const uint32_t* palette)
{
    m_bits->allocMayFail = true;
    if (!palette)
        return m_bits->Create(format, width, height, nullptr, false, false) && m_bits->pixels;
    BitsPalette table;
    memcpy(&table, palette, sizeof(table));
    return m_bits->Create(format, width, height, &table, false, false) && m_bits->pixels;
}

bool BitmapImageStore::HasPixels() const { return m_bits->pixels != nullptr; }

void BitmapImageStore::Describe(int format, int width, int height)
{
    m_bits->SetFormat(format);
    m_bits->width = width;
    m_bits->height = height;
    m_bits->rowBytes = (format == kRgb565 ? 2 : 4) * width;
}

uint8_t* BitmapImageStore::Acquire()
{
    m_bits->AcquirePixels(true);
    return m_bits->lockedPixels;
}

void BitmapImageStore::Release() { m_bits->ReleasePixels(); }
int32_t BitmapImageStore::RowBytes() const { return m_bits->rowBytes; }
int32_t BitmapImageStore::Width() const { return m_bits->width; }
int32_t BitmapImageStore::Height() const { return m_bits->height; }
int BitmapImageStore::Format() const { return m_bits->format; }
void BitmapImageStore::SetHasAlpha(bool hasAlpha) { m_bits->hasAlpha = hasAlpha; }

void BitmapImageStore::Dither565(int y, int x, int count, const uint32_t* src, uint16_t* dst)
{
    // The row procedures exist once a raster has been made; a decode may run
    // before that, so the same dither is then applied pixel by pixel.
    if (ConvertBGRXRowTo565(y, x, count, src, dst))
        return;
    for (int i = 0; i < count; i++)
        dst[i] = Narrow565(src[i], x + i, y);
}

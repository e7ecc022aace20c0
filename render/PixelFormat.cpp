#include "render/PixelFormat.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace {

struct FormatInfo {
    const char* name;
    int bits;
};

constexpr FormatInfo kFormats[kPixelFormatCount] = {
    {"pixRGB565", 16},
    {"pixBGRX8888", 32},
    {"pixBGRA8888", 32},
    {"pixRGBA8888", 32},
};

constexpr uint8_t kDither[4][4] = {
    {7, 0, 5, 1},
    {2, 6, 4, 3},
    {4, 3, 7, 2},
    {0, 6, 1, 5},
};

// Channel sums are compared as 16-bit values: above 254 saturates the field.
uint16_t Pack565(uint32_t red, uint32_t green, uint32_t blue, int d)
{
    const uint32_t r8 = (red + d) & 0xFFFF;
    const uint32_t g8 = (green + (d >> 1)) & 0xFFFF;
    const uint32_t b8 = (blue + d) & 0xFFFF;
    const uint32_t r = r8 > 254 ? 0xF800 : (r8 & 0xF8) << 8;
    const uint32_t g = g8 > 254 ? 0x07E0 : (g8 & 0xFC) << 3;
    const uint32_t b = b8 > 254 ? 0x001F : b8 >> 3;
    return uint16_t(r | g | b);
}

// 32-bit words are read and written through memcpy: rows need not be
// aligned and may alias the same memory under a different type.
uint32_t Load32(const void* p, int32_t i)
{
    uint32_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(p) + size_t(i) * 4, 4);
    return v;
}
void Store32(void* p, int32_t i, uint32_t v) { std::memcpy(static_cast<uint8_t*>(p) + size_t(i) * 4, &v, 4); }
uint16_t Load16(const void* p, int32_t i)
{
    uint16_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(p) + size_t(i) * 2, 2);
    return v;
}
void Store16(void* p, int32_t i, uint16_t v) { std::memcpy(static_cast<uint8_t*>(p) + size_t(i) * 2, &v, 2); }

void Copy16(const RowProcArgs& a)
{
    if (a.count > 0)
        std::memmove(a.dst, a.src, size_t(a.count) * 2);
}

void Copy32(const RowProcArgs& a)
{
    if (a.count > 0)
        std::memmove(a.dst, a.src, size_t(a.count) * 4);
}

void Widen(const RowProcArgs& a)
{
    for (int32_t i = 0; i < a.count; i++)
        Store32(a.dst, i, Widen565(Load16(a.src, i)));
}

void WidenSwapped(const RowProcArgs& a)
{
    for (int32_t i = 0; i < a.count; i++)
        Store32(a.dst, i, SwapRedBlue(Widen565(Load16(a.src, i))));
}

void CopyOpaque(const RowProcArgs& a)
{
    for (int32_t i = 0; i < a.count; i++)
        Store32(a.dst, i, Load32(a.src, i) | 0xFF000000u);
}

void Swap(const RowProcArgs& a)
{
    for (int32_t i = 0; i < a.count; i++)
        Store32(a.dst, i, SwapRedBlue(Load32(a.src, i)));
}

void Composite(const RowProcArgs& a)
{
    for (int32_t i = 0; i < a.count; i++) {
        const uint32_t s = Load32(a.src, i);
        const uint32_t alpha = s >> 24;
        if (alpha == 255)
            Store32(a.dst, i, s);
        else if (alpha != 0)
            Store32(a.dst, i, CompositeOver(s, Load32(a.dst, i)));
    }
}

void CompositeSwapped(const RowProcArgs& a)
{
    for (int32_t i = 0; i < a.count; i++) {
        const uint32_t s = Load32(a.src, i);
        const uint32_t alpha = s >> 24;
        if (alpha == 255)
            Store32(a.dst, i, SwapRedBlue(s));
        else if (alpha != 0)
            Store32(a.dst, i, SwapRedBlue(CompositeOver(s, SwapRedBlue(Load32(a.dst, i)))));
    }
}

template <bool kRedFirst> void Dither(const RowProcArgs& a)
{
    for (int32_t i = 0; i < a.count; i++) {
        const uint32_t s = Load32(a.src, i);
        const uint32_t rgb = kRedFirst ? SwapRedBlue(s) : s;
        Store16(a.dst, i, Narrow565(rgb, a.column + i, a.row));
    }
}

void DitherComposite(const RowProcArgs& a)
{
    for (int32_t i = 0; i < a.count; i++) {
        const uint32_t s = Load32(a.src, i);
        const uint32_t alpha = s >> 24;
        if (alpha == 0)
            continue;
        const int d = DitherValue(a.column + i, a.row);
        uint32_t red = (s >> 16) & 0xFF, green = (s >> 8) & 0xFF, blue = s & 0xFF;
        if (alpha != 255) {
            const uint32_t k = 256 - alpha;
            const uint16_t p = Load16(a.dst, i);
            red += (Widen5(p >> 11) * k) >> 8;
            green += (Widen6((p >> 5) & 0x3F) * k) >> 8;
            blue += (Widen5(p & 0x1F) * k) >> 8;
        }
        Store16(a.dst, i, Pack565(red, green, blue, d));
    }
}

std::once_flag g_rowProcsOnce;
std::atomic<bool> g_rowProcsReady{false};

} // namespace

RowProc RowProcTable[kPixelFormatCount * kPixelFormatCount];

int BytesPerPixel(int32_t format)
{
    return IsValidPixelFormat(format) ? kFormats[format].bits / 8 : 0;
}

int PixelFormatBits(int32_t format) { return IsValidPixelFormat(format) ? kFormats[format].bits : 0; }

const char* PixelFormatName(int32_t format) { return IsValidPixelFormat(format) ? kFormats[format].name : ""; }

uint32_t Widen565(uint16_t p)
{
    return 0xFF000000u | (Widen5(p >> 11) << 16) | (Widen6((p >> 5) & 0x3F) << 8) | Widen5(p & 0x1F);
}

int DitherValue(int32_t x, int32_t y) { return kDither[y & 3][x & 3]; }

uint16_t Narrow565(uint32_t rgb, int32_t x, int32_t y)
{
    return Pack565((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, DitherValue(x, y));
}

uint32_t CompositeOver(uint32_t s, uint32_t d)
{
    const uint32_t k = 256 - (s >> 24);
    const uint32_t lo = (((d & 0x00FF00FF) * k) >> 8) & 0x00FF00FF;
    const uint32_t hi = (((d >> 8) & 0x00FF00FF) * k) & 0xFF00FF00;
    return s + lo + hi;
}

void InitRowProcs()
{
    std::call_once(g_rowProcsOnce, [] {
        RowProc* t = RowProcTable;
        auto at = [t](int dst, int src) -> RowProc& { return t[dst * kPixelFormatCount + src]; };
        at(pixRGB565, pixRGB565) = Copy16;
        at(pixRGB565, pixBGRX8888) = Dither<false>;
        at(pixRGB565, pixBGRA8888) = DitherComposite;
        at(pixRGB565, pixRGBA8888) = Dither<true>;
        at(pixBGRX8888, pixRGB565) = Widen;
        at(pixBGRX8888, pixBGRX8888) = Copy32;
        at(pixBGRX8888, pixBGRA8888) = Composite;
        at(pixBGRX8888, pixRGBA8888) = Swap;
        at(pixBGRA8888, pixRGB565) = Widen;
        at(pixBGRA8888, pixBGRX8888) = CopyOpaque;
        at(pixBGRA8888, pixBGRA8888) = Composite;
        at(pixBGRA8888, pixRGBA8888) = Swap;
        at(pixRGBA8888, pixRGB565) = WidenSwapped;
        at(pixRGBA8888, pixBGRX8888) = Swap;
        at(pixRGBA8888, pixBGRA8888) = CompositeSwapped;
        at(pixRGBA8888, pixRGBA8888) = Copy32;
        g_rowProcsReady.store(true, std::memory_order_release);
    });
}

int ConvertBGRXRowTo565(int32_t row, int32_t column, int32_t count, const void* src, void* dst)
{
    if (!g_rowProcsReady.load(std::memory_order_acquire))
        return 0;
    const RowProcArgs args = {dst, src, count, row, column};
    RowProcTable[pixRGB565 * kPixelFormatCount + pixBGRX8888](args);
    return 1;
}

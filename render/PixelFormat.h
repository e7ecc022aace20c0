#pragma once

// The four pixel formats of every pixel memory, channel widening from 16 to
// 32 bits, the ordered dither used whenever 32-bit colour is narrowed to 16
// bits, and the process-wide table of row procedures between any two
// formats.

#include <cstdint>

enum PixelFormat : int32_t {
    pixRGB565 = 0,   // red 11-15, green 5-10, blue 0-4; opaque
    pixBGRX8888 = 1, // 0xXXRRGGBB, X ignored on reading
    pixBGRA8888 = 2, // 0xAARRGGBB, premultiplied
    pixRGBA8888 = 3, // 0xAABBGGRR, premultiplied
};
constexpr int kPixelFormatCount = 4;

inline bool IsValidPixelFormat(int32_t format) { return format >= 0 && format < kPixelFormatCount; }
inline bool Is32BitFormat(int32_t format) { return format >= pixBGRX8888 && format <= pixRGBA8888; }
// 2 or 4; 0 for a value that is no format.
int BytesPerPixel(int32_t format);
// 16 or 32; 0 for a value that is no format.
int PixelFormatBits(int32_t format);
// The format's name; "" for a value that is no format.
const char* PixelFormatName(int32_t format);

// Widening: 0 stays 0, else (v << 3) | 7 for five bits, (g << 2) | 3 for six.
inline uint32_t Widen5(uint32_t v) { return v ? (v << 3) | 7 : 0; }
inline uint32_t Widen6(uint32_t g) { return g ? (g << 2) | 3 : 0; }
// 0xFF000000 | widened red | widened green | widened blue.
uint32_t Widen565(uint16_t pixel);
inline uint32_t SwapRedBlue(uint32_t s) { return ((s >> 16) & 0xFF) | ((s & 0xFF) << 16) | (s & 0xFF00FF00); }

// The ordered dither value at a destination position.
int DitherValue(int32_t x, int32_t y);
// One opaque 32-bit colour (0x..RRGGBB) narrowed with the dither of (x, y).
uint16_t Narrow565(uint32_t rgb, int32_t x, int32_t y);

// The single argument of every row procedure.
struct RowProcArgs {
    void* dst;
    const void* src;
    int32_t count;
    int32_t row;    // destination y: the dither row
    int32_t column; // destination x of the first pixel: the dither column
};

using RowProc = void (*)(const RowProcArgs& args);

// Indexed destination format x 4 + source format. A pixBGRA8888 source is
// drawn over the destination; the other sources replace it.
extern RowProc RowProcTable[kPixelFormatCount * kPixelFormatCount];

// Fills the table on the first call; later calls do nothing. Until then
// every entry is empty, which callers treat as no work to do.
void InitRowProcs();
inline RowProc GetRowProc(int32_t dstFormat, int32_t srcFormat)
{
    if (!IsValidPixelFormat(dstFormat) || !IsValidPixelFormat(srcFormat))
        return nullptr;
    return RowProcTable[dstFormat * kPixelFormatCount + srcFormat];
}

// A dithered 16-bit row from a pixBGRX8888 row; 0 (and nothing done) while
// the table is not filled, else 1.
int ConvertBGRXRowTo565(int32_t row, int32_t column, int32_t count, const void* src, void* dst);

// Source-over of one premultiplied 0xAARRGGBB word onto another.
uint32_t CompositeOver(uint32_t src, uint32_t dst);

#include "shell/linux/display/FullScreenScaler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

bool ComputeFullScreenPlacement(int32_t srcW, int32_t srcH, int32_t screenW, int32_t screenH,
                                FullScreenPlacement* out)
{
    if (srcW <= 0 || srcH <= 0 || screenW <= 0 || screenH <= 0)
        return false;
    const double scale = std::min(double(screenW) / srcW, double(screenH) / srcH);
    FullScreenPlacement p;
    p.scale = scale;
    p.dstW = int32_t(std::trunc(srcW * scale));
    p.dstH = int32_t(std::trunc(srcH * scale));
    p.offX = int32_t(std::trunc(screenW - srcW * scale)) / 2;
    p.offY = int32_t(std::trunc(screenH - srcH * scale)) / 2;
    if (int64_t(p.offX) + p.dstW > screenW) {
        p.dstW = screenW;
        p.offX = 0;
    }
    if (int64_t(p.offY) + p.dstH > screenH) {
        p.dstH = screenH;
        p.offY = 0;
    }
    *out = p;
    return true;
}

namespace {

constexpr int64_t kOne = 65536;

// The 16.16 step from one destination pixel to the next, so that
// (dst - 1) steps stay below src - 1 and x0 + 1 remains a source pixel.
inline int64_t StepFor(int32_t src, int32_t dst) { return ((int64_t(src) - 1) * kOne - 1) / dst; }

// a + (b - a) x f, f a 16-bit fraction halved to 15 bits (the 32-bit
// formats' interpolation).
inline int32_t Lerp15(int32_t a, int32_t b, uint32_t f) { return a + (((b - a) * 2 * int32_t(f >> 1)) >> 16); }

typedef int32_t Lanes __attribute__((vector_size(16)));

inline uint32_t Expand5(uint32_t v) { return (v << 3) | (v >> 2); }
inline uint32_t Expand6(uint32_t v) { return v ? v * 4 + 3 : 0; }
inline uint32_t Mix16(uint32_t a, uint32_t b, uint32_t f) { return (a * (f ^ 0xFFFF) + b * f) >> 16; }
inline uint16_t Pack565(uint32_t r, uint32_t g, uint32_t b)
{
    return uint16_t((r & 0xF8) << 8 | (g & 0xFC) << 3 | b >> 3);
}
inline uint16_t Mix565(uint16_t a, uint16_t b, uint32_t f)
{
    return Pack565(Mix16(Expand5(a >> 11), Expand5(b >> 11), f), Mix16(Expand6((a >> 5) & 0x3F), Expand6((b >> 5) & 0x3F), f),
                   Mix16(Expand5(a & 0x1F), Expand5(b & 0x1F), f));
}

bool Scalable(int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH)
{
    return srcW > 2 && srcH > 2 && dstW > 2 && dstH > 2;
}

} // namespace

bool ScaleBilinear32(const uint8_t* src, int64_t srcRowBytes, int32_t srcW, int32_t srcH, uint8_t* dst,
                     int64_t dstRowBytes, int32_t dstW, int32_t dstH)
{
    if (!src || !dst || !Scalable(srcW, srcH, dstW, dstH))
        return false;
    const int64_t stepX = StepFor(srcW, dstW);
    const int64_t stepY = StepFor(srcH, dstH);
    // Per destination column: its left source column and fraction.
    std::vector<int32_t> columns(size_t(dstW), 0);
    std::vector<uint32_t> fractions(size_t(dstW), 0);
    int64_t posX = 0;
    for (int32_t i = 0; i < dstW; i++, posX += stepX) {
        columns[size_t(i)] = int32_t(std::min<int64_t>(posX >> 16, srcW - 2)) * 4;
        fractions[size_t(i)] = uint32_t(posX & 0xFFFF);
    }
    // One source row pair interpolated vertically, every channel of every
    // column; the horizontal pass then reads two of its pixels.
    std::vector<int32_t> blended(size_t(srcW) * 4, 0);
    int64_t posY = 0;
    for (int32_t j = 0; j < dstH; j++, posY += stepY) {
        const int64_t y0 = std::min<int64_t>(posY >> 16, srcH - 2);
        const uint32_t fy = uint32_t(posY & 0xFFFF);
        const uint8_t* top = src + y0 * srcRowBytes;
        const uint8_t* bottom = top + srcRowBytes;
        for (size_t k = 0; k < blended.size(); k++)
            blended[k] = Lerp15(top[k], bottom[k], fy);
        uint8_t* out = dst + int64_t(j) * dstRowBytes;
        // All four channels at once (vector lanes where the target has
        // them; the same arithmetic as Lerp15).
        for (int32_t i = 0; i < dstW; i++) {
            const int32_t* left = &blended[size_t(columns[size_t(i)])];
            Lanes a, b;
            std::memcpy(&a, left, sizeof a);
            std::memcpy(&b, left + 4, sizeof b);
            const int32_t weight = int32_t(fractions[size_t(i)] >> 1) * 2;
            Lanes mixed = a + (((b - a) * weight) >> 16);
            mixed = mixed < 0 ? 0 : mixed;
            mixed = mixed > 255 ? 255 : mixed;
            uint8_t* pixel = out + int64_t(i) * 4;
            for (int c = 0; c < 4; c++)
                pixel[c] = uint8_t(mixed[c]);
        }
    }
    return true;
}

bool ScaleBilinear565(const uint8_t* src, int64_t srcRowBytes, int32_t srcW, int32_t srcH, uint8_t* dst,
                      int64_t dstRowBytes, int32_t dstW, int32_t dstH)
{
    if (!src || !dst || !Scalable(srcW, srcH, dstW, dstH))
        return false;
    const int64_t stepX = StepFor(srcW, dstW);
    const int64_t stepY = StepFor(srcH, dstH);
    int64_t posY = 0;
    for (int32_t j = 0; j < dstH; j++, posY += stepY) {
        const int64_t y0 = std::min<int64_t>(posY >> 16, srcH - 2);
        const uint32_t fy = uint32_t(posY & 0xFFFF);
        const uint16_t* top = reinterpret_cast<const uint16_t*>(src + y0 * srcRowBytes);
        const uint16_t* bottom = reinterpret_cast<const uint16_t*>(src + (y0 + 1) * srcRowBytes);
        uint16_t* out = reinterpret_cast<uint16_t*>(dst + int64_t(j) * dstRowBytes);
        int64_t posX = 0;
        for (int32_t i = 0; i < dstW; i++, posX += stepX) {
            const int64_t x0 = std::min<int64_t>(posX >> 16, srcW - 2);
            const uint32_t fx = uint32_t(posX & 0xFFFF);
            out[i] = Mix565(Mix565(top[x0], top[x0 + 1], fx), Mix565(bottom[x0], bottom[x0 + 1], fx), fy);
        }
    }
    return true;
}

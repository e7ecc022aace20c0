#pragma once

#include "core/ImageStore.h"

#include <cstdint>
#include <vector>

// A pixel store in plain memory with the bitmap store's row sizes; the
// decoders' results are read from its fields. Its 16-bit narrowing only
// truncates: dithered results are checked on the real store (render/).
class MemoryImageStore : public ImageStore {
public:
    // Stores above this many bytes are refused (tests and fuzzers stay small).
    static constexpr int64_t kMaxBytes = int64_t(1) << 28;

    bool Create(int format, int width, int height, const uint32_t* palette) override;
    bool HasPixels() const override { return !pixels.empty(); }
    void Describe(int format, int width, int height) override;
    uint8_t* Acquire() override;
    void Release() override { uses--; }
    int32_t RowBytes() const override { return rowBytes; }
    int32_t Width() const override { return width; }
    int32_t Height() const override { return height; }
    int Format() const override { return format; }
    void SetHasAlpha(bool alpha) override { hasAlpha = alpha; }
    void Dither565(int y, int x, int count, const uint32_t* src, uint16_t* dst) override;

    int format = 0;
    int width = 0;
    int height = 0;
    int32_t rowBytes = 0;
    bool hasAlpha = false;
    int uses = 0; // Acquire minus Release
    std::vector<uint8_t> pixels;
    std::vector<uint32_t> palette = std::vector<uint32_t>(257, 0);
};


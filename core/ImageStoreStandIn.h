#pragma once

// A stand-in for the bitmap pixel store until the rasterizer's store lands:
// only the members the image decoders touch, with the store's rules for
// row bytes, size limits and may-fail allocation.

#include <cstdint>

class BitmapBits {
public:
    BitmapBits() = default;
    ~BitmapBits();
    BitmapBits(const BitmapBits&) = delete;
    BitmapBits& operator=(const BitmapBits&) = delete;

    bool Create(int format, int width, int height, const uint32_t* palette, bool align32 = false,
                bool noLevels = false);
    void AcquirePixels(bool invalidateBorder = false);
    void GetPixels() {}
    int ReleasePixels();
    void FreePixels(bool alsoLevels);

    uint8_t* pixels = nullptr;
    uint8_t* lockedPixels = nullptr;
    uint32_t* palette = nullptr;
    int32_t format = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t rowBytes = 0;
    int32_t useCount = 0;
    bool hasAlpha = false;
    bool allocMayFail = false;
};

int ConvertBGRXRowTo565(int row, int column, int count, const uint32_t* src, uint16_t* dst);

#pragma once

// The bitmap store as the target of the core's image decoders (GIF, PNG,
// JPEG, JPEG XR): the decoders live below the rasterizer and reach a store
// through the ImageStore interface, which this adapter implements over a
// BitmapBits. Stores created here always allocate on the may-fail path.

#include "core/ImageStore.h"

class BitmapBits;

class BitmapImageStore : public ImageStore {
public:
    explicit BitmapImageStore(BitmapBits* bits) : m_bits(bits) {}

    bool Create(int format, int width, int height, const uint32_t* palette) override;
    bool HasPixels() const override;
    void Describe(int format, int width, int height) override;
    uint8_t* Acquire() override;
    void Release() override;
    int32_t RowBytes() const override;
    int32_t Width() const override;
    int32_t Height() const override;
    int Format() const override;
    void SetHasAlpha(bool hasAlpha) override;
    void Dither565(int y, int x, int count, const uint32_t* src, uint16_t* dst) override;

private:
    BitmapBits* m_bits;
};

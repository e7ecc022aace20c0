#pragma once

// Shared pieces of the image decoders' tests: the files the build made with
// outside tools, their reference pixels, and a player whose SWF version the
// tests set.

#include "core/ImageStore.h"
#include "core/tests/TestPlatformPlayer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace imageTest {

std::vector<uint8_t> ReadFixture(const std::string& file);

struct Reference {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> pixels; // 0xAARRGGBB, premultiplied
};
Reference ReadReference(const std::string& file);

// A pixel store in plain memory with the bitmap store's row sizes; the
// decoders' results are read from its fields. Its 16-bit narrowing only
// truncates: dithered results are checked on the real store (render/).
class MemoryImageStore : public ImageStore {
public:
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

// A store's pixels as 0xAARRGGBB: 32-bit stores as they are, palette stores
// through their palette.
std::vector<uint32_t> StorePixels(MemoryImageStore& bits);

// Big-endian and little-endian field writers for hand-made files.
void PutU32BE(std::vector<uint8_t>& out, size_t at, uint32_t v);

class ImageTest : public coreTest::PlayerTest {
protected:
    void SetUp() override;
    void TearDown() override;
    void SetVersion(int version) { player->m_rootSwfVersion = version; }
};

} // namespace imageTest

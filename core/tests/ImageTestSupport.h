#pragma once

// Shared pieces of the image decoders' tests: the files the build made with
// outside tools, their reference pixels, and a player whose SWF version the
// tests set.

#include "core/ImageStore.h"
#include "core/tests/MemoryImageStore.h"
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

#include "core/tests/ImageTestSupport.h"

#include "ImageFixtures.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace imageTest {

std::vector<uint8_t> ReadFixture(const std::string& file)
{
    std::ifstream in(std::string(kImageFixtureDir) + "/" + file, std::ios::binary);
    EXPECT_TRUE(in.good()) << file;
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Reference ReadReference(const std::string& file)
{
    const std::vector<uint8_t> bytes = ReadFixture(file);
    Reference ref;
    if (bytes.size() < 8)
        return ref;
    memcpy(&ref.width, bytes.data(), 4);
    memcpy(&ref.height, bytes.data() + 4, 4);
    ref.pixels.resize((bytes.size() - 8) / 4);
    memcpy(ref.pixels.data(), bytes.data() + 8, ref.pixels.size() * 4);
    return ref;
}

std::vector<uint32_t> StorePixels(MemoryImageStore& bits)
{
    std::vector<uint32_t> out;
    for (int y = 0; y < bits.height && !bits.pixels.empty(); y++) {
        const uint8_t* row = bits.pixels.data() + int64_t(y) * bits.rowBytes;
        for (int x = 0; x < bits.width; x++) {
            if (bits.format == ImageStore::kPalette8) {
                out.push_back(row[x] < bits.palette[0] ? bits.palette[1 + row[x]] : 0);
            } else {
                uint32_t v;
                memcpy(&v, row + 4 * x, 4);
                out.push_back(v);
            }
        }
    }
    return out;
}

void PutU32BE(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    out[at] = uint8_t(v >> 24);
    out[at + 1] = uint8_t(v >> 16);
    out[at + 2] = uint8_t(v >> 8);
    out[at + 3] = uint8_t(v);
}

void ImageTest::SetUp()
{
    PlayerTest::SetUp();
    ASSERT_TRUE(makePlayer());
    SetVersion(13);
}

void ImageTest::TearDown()
{
    destroyPlayer();
    PlayerTest::TearDown();
}

} // namespace imageTest

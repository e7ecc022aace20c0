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

bool MemoryImageStore::Create(int f, int w, int h, const uint32_t* pal)
{
    format = f;
    width = w;
    height = h;
    rowBytes = f == kPalette8 ? (w + 3) & ~3 : f == kRgb565 ? (2 * w + 3) & ~3 : 4 * w;
    palette.assign(257, 0);
    if (pal)
        std::copy(pal, pal + 257, palette.begin());
    const int64_t size = int64_t(rowBytes) * h;
    if (w <= 0 || h <= 0 || size > (int64_t(1) << 28))
        return false;
    pixels.assign(size_t(size), 0xA5); // not cleared, as in the bitmap store
    return true;
}

void MemoryImageStore::Describe(int f, int w, int h)
{
    format = f;
    width = w;
    height = h;
}

uint8_t* MemoryImageStore::Acquire()
{
    uses++;
    return pixels.empty() ? nullptr : pixels.data();
}

void MemoryImageStore::Dither565(int, int, int count, const uint32_t* src, uint16_t* dst)
{
    for (int i = 0; i < count; i++)
        dst[i] = uint16_t((src[i] >> 8 & 0xF800) | (src[i] >> 5 & 0x07E0) | (src[i] >> 3 & 0x001F));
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

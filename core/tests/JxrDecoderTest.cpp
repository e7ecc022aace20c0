// The jxrlib glue against JxrDecApp on files made by JxrEncApp (RGB lossless
// and lossy, grey, alpha as a plane and interleaved; 70 x 46 pixels, not a
// multiple of the 16 x 16 blocks), its range check of the container, and the
// interpolation and float-matrix helpers.

#include "core/JxrDecoder.h"
#include "core/LerpHelpers.h"
#include "core/Matrix.h"
#include "core/tests/ImageTestSupport.h"

#include "ImageFixtures.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace imageTest;

namespace {

using JxrDecode = ImageTest;

TEST_F(JxrDecode, FilesOfJxrEncAppMatchJxrDecApp)
{
    for (const char* name : kJxrFixtures) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> file = ReadFixture(std::string(name) + ".jxr");
        const Reference ref = ReadReference(std::string(name) + ".ref");
        MemoryImageStore store;
        JxrDecoder decoder(file.data(), int32_t(file.size()), &store, player);
        ASSERT_TRUE(decoder.ReadHeader());
        EXPECT_EQ(decoder.GetWidth(), int(ref.width));
        EXPECT_EQ(decoder.GetHeight(), int(ref.height));
        ASSERT_TRUE(decoder.Decode());
        EXPECT_EQ(store.format, ImageStore::kArgb32);
        EXPECT_EQ(store.hasAlpha, std::string(name).find("alpha") != std::string::npos);
        EXPECT_EQ(store.uses, 0);
        const std::vector<uint32_t> got = StorePixels(store);
        ASSERT_EQ(got.size(), ref.pixels.size());
        int worst = 0;
        size_t worstAt = 0;
        for (size_t i = 0; i < got.size(); i++)
            for (int shift = 0; shift < 32; shift += 8) {
                const int d = std::abs(int(got[i] >> shift & 0xFF) - int(ref.pixels[i] >> shift & 0xFF));
                if (d > worst) {
                    worst = d;
                    worstAt = i;
                }
            }
        EXPECT_LE(worst, 1) << "pixel " << worstAt << ": " << std::hex << got[worstAt] << " against "
                            << ref.pixels[worstAt];
    }
}

// The container's first directory entry with this tag: where its value lies.
size_t FindEntryValue(const std::vector<uint8_t>& file, uint16_t tag)
{
    uint32_t ifd;
    memcpy(&ifd, file.data() + 4, 4);
    const uint16_t count = uint16_t(file[ifd] | file[ifd + 1] << 8);
    for (uint32_t i = 0; i < count; i++) {
        const size_t at = ifd + 2 + 12 * i;
        if ((file[at] | file[at + 1] << 8) == tag)
            return at + 8;
    }
    return 0;
}

TEST_F(JxrDecode, ImageRangesOutsideTheFileAreRefused)
{
    const std::vector<uint8_t> file = ReadFixture("jxr-lossless.jxr");
    constexpr uint16_t kImageByteCountTag = 0xBCC1;
    const size_t at = FindEntryValue(file, kImageByteCountTag);
    ASSERT_NE(at, 0u);
    std::vector<uint8_t> longer = file;
    const uint32_t tooMany = uint32_t(file.size());
    memcpy(longer.data() + at, &tooMany, 4);
    MemoryImageStore store;
    JxrDecoder decoder(longer.data(), int32_t(longer.size()), &store, player);
    EXPECT_FALSE(decoder.ReadHeader());
    EXPECT_FALSE(decoder.Decode());
    EXPECT_FALSE(store.HasPixels());
}

TEST_F(JxrDecode, DamagedFilesFailCleanly)
{
    const std::vector<uint8_t> file = ReadFixture("jxr-lossy.jxr");
    for (size_t n : {size_t(0), size_t(3), size_t(16), file.size() / 2, file.size() - 1}) {
        SCOPED_TRACE(n);
        MemoryImageStore store;
        JxrDecoder decoder(file.data(), int32_t(n), &store, player);
        if (decoder.ReadHeader())
            decoder.Decode(); // may succeed or fail; reads stay in bounds
    }
    SetVersion(9);
    std::vector<uint8_t> big = file;
    MemoryImageStore store;
    JxrDecoder small(big.data(), int32_t(big.size()), &store, player);
    EXPECT_TRUE(small.ReadHeader()); // 70 x 46 is inside every limit
}

TEST(LerpHelpers, LerpInt4RoundsHalfUp)
{
    const int32_t from[4] = {0, 0, -100, INT32_MIN};
    const int32_t to[4] = {3, 65536, 100, INT32_MAX};
    int32_t out[4];
    LerpInt4(from, to, 0x8000, out);
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(out[1], 32768);
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(out[3], 0); // the 33-bit difference halved
    LerpInt4(from, to, 0x10000, out);
    EXPECT_EQ(out[3], INT32_MAX);
}

TEST(LerpHelpers, FloatMatrices)
{
    MATRIX fixed = {0x20000, 0, 0, 0x8000, 40, -20, 0};
    FloatMatrix f;
    MatrixToFloat(fixed, f);
    EXPECT_EQ(f.a, 2.0f);
    EXPECT_EQ(f.d, 0.5f);
    EXPECT_EQ(f.tx, 40.0f);
    EXPECT_EQ(f.ty, -20.0f);
    MATRIX floating = {MatrixWord(1.5f), MatrixWord(0.25f), MatrixWord(-0.25f), MatrixWord(3.0f), 7, 9, 1};
    FloatMatrix g;
    MatrixToFloat(floating, g);
    EXPECT_EQ(g.b, 0.25f);
    EXPECT_EQ(g.c, -0.25f);

    const FloatMatrix scaled = ConcatMatrixFloat(f, FloatMatrix{3, 0, 0, 4, 1, 2});
    EXPECT_EQ(scaled.a, 6.0f);
    EXPECT_EQ(scaled.d, 2.0f);
    EXPECT_EQ(scaled.tx, 121.0f);
    EXPECT_EQ(scaled.ty, -78.0f);
    // With rotation: a point through m then n equals it through the product.
    const FloatMatrix both = ConcatMatrixFloat(g, f);
    const float x = 3, y = 5;
    const float mx = g.a * x + g.c * y + g.tx, my = g.b * x + g.d * y + g.ty;
    EXPECT_FLOAT_EQ(both.a * x + both.c * y + both.tx, f.a * mx + f.c * my + f.tx);
    EXPECT_FLOAT_EQ(both.b * x + both.d * y + both.ty, f.b * mx + f.d * my + f.ty);
}

} // namespace

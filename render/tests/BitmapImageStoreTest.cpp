// The core's image decoders writing into real bitmap stores through the
// adapter: palette, 32-bit and dithered 16-bit results on files the build
// made with outside tools, against their reference pixels.

#include "render/BitmapImageStore.h"

#include "core/GifDecoder.h"
#include "core/JpegDecoder.h"
#include "core/PngDecoder.h"
#include "render/BitmapBits.h"
#include "render/PixelFormat.h"

#include "ImageFixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> ReadFile(const std::string& name)
{
    std::ifstream in(std::string(kImageFixtureDir) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Width, height and 0xAARRGGBB pixels of a reference file.
std::vector<uint32_t> ReadPixels(const std::string& name, uint32_t* width)
{
    const std::vector<uint8_t> bytes = ReadFile(name);
    std::vector<uint32_t> out((bytes.size() - 8) / 4);
    memcpy(width, bytes.data(), 4);
    memcpy(out.data(), bytes.data() + 8, out.size() * 4);
    return out;
}

std::vector<uint32_t> Pixels32(BitmapBits& bits)
{
    std::vector<uint32_t> out;
    bits.AcquirePixels(false);
    for (int y = 0; y < bits.height; y++)
        for (int x = 0; x < bits.width; x++) {
            uint32_t v;
            memcpy(&v, bits.lockedPixels + y * bits.rowBytes + 4 * x, 4);
            out.push_back(v);
        }
    bits.ReleasePixels();
    return out;
}

// The reference narrowed with the store's ordered dither, against the store.
void ExpectDithered(BitmapBits& bits, const std::vector<uint32_t>& ref, uint32_t width)
{
    ASSERT_EQ(bits.format, kBits565);
    bits.AcquirePixels(false);
    int wrong = 0;
    for (int y = 0; y < bits.height; y++)
        for (int x = 0; x < bits.width; x++) {
            uint16_t v;
            memcpy(&v, bits.lockedPixels + y * bits.rowBytes + 2 * x, 2);
            wrong += v != Narrow565(ref[y * width + x], x, y);
        }
    bits.ReleasePixels();
    EXPECT_EQ(wrong, 0);
}

TEST(BitmapImageStore, GifIntoAPaletteStore)
{
    const std::vector<uint8_t> file = ReadFile("gif89-transparent.gif");
    uint32_t width = 0;
    const std::vector<uint32_t> ref = ReadPixels("gif89-transparent.ref", &width);
    BitmapBits bits;
    BitmapImageStore store(&bits);
    GifDecoder decoder(file.data(), int32_t(file.size()), &store);
    ASSERT_TRUE(decoder.ReadHeader() && decoder.ReadFrame());
    EXPECT_EQ(bits.format, kBitsIndexed8);
    EXPECT_TRUE(bits.hasAlpha);
    EXPECT_EQ(bits.useCount, 0);
    const uint32_t* palette = bits.PaletteEntries();
    ASSERT_NE(palette, nullptr);
    bits.AcquirePixels(false);
    std::vector<uint32_t> got;
    for (int y = 0; y < bits.height; y++)
        for (int x = 0; x < bits.width; x++)
            got.push_back(palette[bits.lockedPixels[y * bits.rowBytes + x]]);
    bits.ReleasePixels();
    EXPECT_EQ(got, ref);
}

TEST(BitmapImageStore, PngInBothForms)
{
    uint32_t width = 0;
    {
        const std::vector<uint8_t> file = ReadFile("rgba8.png");
        BitmapBits bits;
        BitmapImageStore store(&bits);
        PngDecoder decoder(file.data(), int32_t(file.size()), &store);
        ASSERT_TRUE(decoder.ReadHeader() && decoder.Decode(true)); // alpha keeps 32 bits
        EXPECT_EQ(bits.format, kBits32);
        EXPECT_TRUE(bits.hasAlpha);
        EXPECT_EQ(Pixels32(bits), ReadPixels("rgba8.v13.ref", &width));
    }
    const std::vector<uint8_t> file = ReadFile("rgb8.png");
    BitmapBits bits;
    BitmapImageStore store(&bits);
    PngDecoder decoder(file.data(), int32_t(file.size()), &store);
    ASSERT_TRUE(decoder.ReadHeader() && decoder.Decode(true));
    const std::vector<uint32_t> ref = ReadPixels("rgb8.v13.ref", &width);
    ExpectDithered(bits, ref, width);
}

TEST(BitmapImageStore, JpegInBothForms)
{
    const std::vector<uint8_t> file = ReadFile("baseline.jpg");
    uint32_t width = 0;
    const std::vector<uint32_t> ref = ReadPixels("baseline.ref", &width);
    for (bool want16 : {false, true}) {
        SCOPED_TRACE(want16);
        BitmapBits bits;
        BitmapImageStore store(&bits);
        JpegDecoder decoder;
        decoder.Init();
        JpegSource source = {file.data(), 0, int32_t(file.size())};
        bool bad = false;
        ASSERT_TRUE(decoder.Open(&source, &bad));
        ASSERT_TRUE(decoder.Decode(&store, &bad, 0, want16, 1));
        decoder.Close();
        if (want16)
            ExpectDithered(bits, ref, width);
        else
            EXPECT_EQ(Pixels32(bits), ref);
    }
}

} // namespace

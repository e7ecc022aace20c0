// The libjpeg glue against djpeg on files made by cjpeg, jpegtran and
// ImageMagick (baseline, progressive, greyscale, restart intervals, CMYK,
// reduced sizes, data cut off halfway, a movie's split tables and image), its failure paths, and
// the deblocking filter on the worked cases of its rules.

#include "core/JpegDecoder.h"
#include "core/tests/ImageTestSupport.h"

#include "ImageFixtures.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace imageTest;

namespace {

class JpegDecode : public ImageTest {
protected:
    void SetUp() override
    {
        ImageTest::SetUp();
        decoder.Init();
    }
    void TearDown() override
    {
        decoder.Close();
        ImageTest::TearDown();
    }
    bool Decode(const std::vector<uint8_t>& file, MemoryImageStore& store, uint16_t deblock = 0, int reduction = 1,
                bool* badHuffman = nullptr)
    {
        source = {file.data(), 0, int32_t(file.size())};
        bool bad = false;
        if (!decoder.Open(&source, &bad)) {
            if (badHuffman)
                *badHuffman = bad;
            return false;
        }
        const bool ok = decoder.Decode(&store, &bad, deblock, false, reduction, player);
        if (badHuffman)
            *badHuffman = bad;
        return ok;
    }
    JpegDecoder decoder;
    JpegSource source = {};
};

int MaxChannelDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    int worst = a.size() == b.size() ? 0 : 256;
    for (size_t i = 0; i < a.size() && i < b.size(); i++)
        for (int shift = 0; shift < 32; shift += 8)
            worst = std::max(worst, std::abs(int(a[i] >> shift & 0xFF) - int(b[i] >> shift & 0xFF)));
    return worst;
}

TEST_F(JpegDecode, FilesOfOutsideToolsMatchDjpeg)
{
    for (const char* name : kJpegFixtures) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> file = ReadFixture(std::string(name) + ".jpg");
        const Reference ref = ReadReference(std::string(name) + ".ref");
        MemoryImageStore store;
        decoder.Close();
        decoder.Init();
        ASSERT_TRUE(Decode(file, store));
        EXPECT_EQ(store.format, ImageStore::kArgb32);
        EXPECT_EQ(store.width, int(ref.width));
        EXPECT_EQ(store.height, int(ref.height));
        EXPECT_EQ(store.uses, 0);
        // djpeg rounds ink x black / 255; the player's CMYK rule may land
        // one step away.
        EXPECT_LE(MaxChannelDifference(StorePixels(store), ref.pixels), std::string(name) == "cmyk" ? 1 : 0);
        EXPECT_EQ(source.pos, source.end);
    }
}

TEST_F(JpegDecode, ReducedSizesMatchDjpegScaling)
{
    const std::vector<uint8_t> file = ReadFixture("baseline.jpg");
    for (int reduction : {2, 4, 8}) {
        SCOPED_TRACE(reduction);
        const Reference ref = ReadReference("baseline.s" + std::to_string(reduction) + ".ref");
        MemoryImageStore store;
        decoder.Close();
        decoder.Init();
        ASSERT_TRUE(Decode(file, store, 0, reduction));
        EXPECT_EQ(store.width, int(ref.width));
        EXPECT_EQ(StorePixels(store), ref.pixels);
    }
}

TEST_F(JpegDecode, TablesThenImageDecodeAsOneImage)
{
    const std::vector<uint8_t> tables = ReadFixture("split-tables.bin");
    const std::vector<uint8_t> image = ReadFixture("split-image.bin");
    JpegSource tableSource = {tables.data(), 0, int32_t(tables.size())};
    bool bad = false;
    ASSERT_TRUE(decoder.Open(&tableSource, &bad));
    JpegSource imageSource = {image.data(), 0, int32_t(image.size())};
    decoder.SetSource(&imageSource);
    MemoryImageStore info;
    ASSERT_TRUE(decoder.ReadInfo(&info, true));
    EXPECT_EQ(info.format, ImageStore::kRgb565);
    EXPECT_EQ(info.width, 70);
    EXPECT_EQ(info.height, 46);
    EXPECT_FALSE(info.HasPixels());

    decoder.SetSource(&imageSource);
    imageSource.pos = 0;
    MemoryImageStore store;
    ASSERT_TRUE(decoder.Decode(&store, &bad, 0, false, 1, player));
    EXPECT_EQ(StorePixels(store), ReadReference("baseline.ref").pixels);
}

TEST_F(JpegDecode, AStoreOfAnotherSizeIsWrittenOnlyInside)
{
    const Reference ref = ReadReference("baseline.ref");
    for (int width : {10, 70, 100}) {
        SCOPED_TRACE(width);
        MemoryImageStore store;
        ASSERT_TRUE(store.Create(ImageStore::kArgb32, width, 5, nullptr));
        decoder.Close();
        decoder.Init();
        ASSERT_TRUE(Decode(ReadFixture("baseline.jpg"), store));
        EXPECT_EQ(store.pixels.size(), size_t(width) * 4 * 5);
        uint32_t first;
        memcpy(&first, store.pixels.data(), 4);
        EXPECT_EQ(first, ref.pixels[0]);
    }
}

TEST_F(JpegDecode, BadHuffmanTableIsReported)
{
    std::vector<uint8_t> file = ReadFixture("baseline.jpg");
    // The first DHT segment's 16 code counts, set so that they exceed 256.
    size_t at = 2;
    while (file[at + 1] != 0xC4)
        at += 2 + (file[at + 2] << 8 | file[at + 3]);
    for (int i = 0; i < 16; i++)
        file[at + 5 + i] = 0xFF;
    MemoryImageStore store;
    bool bad = false;
    EXPECT_FALSE(Decode(file, store, 0, 1, &bad));
    EXPECT_TRUE(bad);

    // Any other failure leaves the flag alone.
    std::vector<uint8_t> notJpeg(64, 0x42);
    decoder.Close();
    decoder.Init();
    bad = false;
    EXPECT_FALSE(Decode(notJpeg, store, 0, 1, &bad));
    EXPECT_FALSE(bad);
}

TEST_F(JpegDecode, SizesAreCheckedBeforeTheStore)
{
    std::vector<uint8_t> file = ReadFixture("baseline.jpg");
    size_t sof = 2;
    while (file[sof + 1] != 0xC0)
        sof += 2 + (file[sof + 2] << 8 | file[sof + 3]);
    struct Case {
        int width, version;
    } cases[] = {{65501, 13}, {3000, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        std::vector<uint8_t> wide = file;
        wide[sof + 7] = uint8_t(c.width >> 8);
        wide[sof + 8] = uint8_t(c.width);
        SetVersion(c.version);
        MemoryImageStore store;
        decoder.Close();
        decoder.Init();
        EXPECT_FALSE(Decode(wide, store));
        EXPECT_FALSE(store.HasPixels());
    }
}

TEST_F(JpegDecode, AppSegmentsAfterTheImageAreSkipped)
{
    std::vector<uint8_t> file = ReadFixture("baseline.jpg");
    const int32_t imageEnd = int32_t(file.size());
    const uint8_t app1[] = {0xFF, 0xE1, 0x00, 0x04, 'a', 'b'};
    const uint8_t shortApp2[] = {0xFF, 0xE2, 0x00, 0x01, 0x00, 0x00};
    file.insert(file.end(), std::begin(app1), std::end(app1));
    file.insert(file.end(), std::begin(shortApp2), std::end(shortApp2));
    MemoryImageStore store;
    ASSERT_TRUE(Decode(file, store));
    // Past the APP1 segment; the APP2 whose length cannot count itself stops the walk.
    EXPECT_EQ(source.pos, imageEnd + int32_t(sizeof(app1)));
}

TEST_F(JpegDecode, DeblockingKeepsTheImageClose)
{
    const std::vector<uint8_t> file = ReadFixture("baseline.jpg");
    const Reference ref = ReadReference("baseline.ref");
    for (uint16_t param : {uint16_t(0x0100), uint16_t(0x0400)}) {
        SCOPED_TRACE(param);
        MemoryImageStore store;
        decoder.Close();
        decoder.Init();
        ASSERT_TRUE(Decode(file, store, param));
        const std::vector<uint32_t> got = StorePixels(store);
        EXPECT_NE(got, ref.pixels);
        EXPECT_LE(MaxChannelDifference(got, ref.pixels), 64);
    }
    MemoryImageStore grey;
    decoder.Close();
    decoder.Init();
    ASSERT_TRUE(Decode(ReadFixture("greyscale.jpg"), grey, 0x0100));
    EXPECT_LE(MaxChannelDifference(StorePixels(grey), ReadReference("greyscale.ref").pixels), 64);
}

TEST(JpegDeblocking, StrengthFromMarkerAndParameter)
{
    struct Case {
        bool hasMarker;
        uint16_t marker, param;
        bool on;
        uint32_t strength;
    } cases[] = {
        {false, 0, 0x0100, true, 256},  {true, 0x0200, 0x0100, true, 512}, {true, 0x0200, 0, true, 512},
        {false, 0, 0, false, 256},      {true, 0, 0, false, 0},            {true, 0xFFFF, 0xFFFF, true, 0xFFFF},
    };
    for (const Case& c : cases) {
        uint32_t strength = 0;
        EXPECT_EQ(JpegDeblockStrength(c.hasMarker, c.marker, c.param, &strength), c.on);
        EXPECT_EQ(strength, c.strength);
    }
}

TEST(JpegDeblocking, ThresholdsFromTheQuantisationTables)
{
    uint16_t ones[64];
    uint16_t twos[64];
    std::fill(std::begin(ones), std::end(ones), 1);
    std::fill(std::begin(twos), std::end(twos), 2);
    int tl = -1, tc = -1;
    JpegDeblockThresholds(ones, nullptr, 256, &tl, &tc);
    EXPECT_EQ(tl, 1); // 64 x 256 / 16384
    EXPECT_EQ(tc, 1);
    JpegDeblockThresholds(ones, twos, 1024, &tl, &tc);
    EXPECT_EQ(tl, 4);
    EXPECT_EQ(tc, (4 + 128) * 1024 / 16384);
    JpegDeblockThresholds(nullptr, twos, 256, &tl, &tc);
    EXPECT_EQ(tl, 0);
}

// A 32 x 32 plane whose rows all carry the given samples at columns 4 .. 11
// (the edge between the first two blocks lies between columns 7 and 8),
// with the first and last of them repeated outwards.
std::vector<uint8_t> FilterOneEdge(const std::vector<int>& samples, int threshold)
{
    constexpr int kSide = 32;
    std::vector<uint8_t> plane(kSide * kSide);
    std::vector<uint8_t> scratch(kSide * kSide, 0);
    for (int y = 0; y < kSide; y++)
        for (int x = 0; x < kSide; x++)
            plane[y * kSide + x] = uint8_t(samples[std::clamp(x - 4, 0, 7)]);
    JpegDeblock(kSide, 4, 4, plane.data(), scratch.data(), threshold);
    const uint8_t* row = plane.data() + 16 * kSide;
    return std::vector<uint8_t>(row + 4, row + 12);
}

TEST(JpegDeblocking, FlatSidesAreSmoothedWhateverTheStep)
{
    EXPECT_EQ(FilterOneEdge({0, 0, 0, 0, 200, 200, 200, 200}, 0),
              (std::vector<uint8_t>{0, 25, 50, 75, 125, 150, 175, 200}));
    EXPECT_EQ(FilterOneEdge({10, 10, 10, 10, 12, 12, 12, 12}, 40),
              (std::vector<uint8_t>{10, 10, 11, 11, 11, 12, 12, 12}));
}

TEST(JpegDeblocking, EdgeStepIsRampedDown)
{
    // No equal pair: d = (60 - 192 + 240 - 84 + 4) >> 3 = 3 moves the two
    // samples beside the edge towards each other.
    EXPECT_EQ(FilterOneEdge({20, 41, 60, 64, 80, 84, 97, 120}, 40),
              (std::vector<uint8_t>{20, 41, 60, 67, 77, 84, 97, 120}));
    // s = 0: the ramp is zero and nothing but flat areas changes.
    EXPECT_EQ(FilterOneEdge({20, 41, 60, 64, 80, 84, 97, 120}, 3),
              (std::vector<uint8_t>{20, 41, 60, 64, 80, 84, 97, 120}));
}

} // namespace

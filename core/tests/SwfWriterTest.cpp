#include "core/SwfWriter.h"

#include "core/SwfStream.h"
#include "core/SwfTags.h"
#include "core/tests/Fixtures.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<uint8_t> Written(const SwfWriter& w)
{
    return std::vector<uint8_t>(w.Bytes(), w.Bytes() + w.Length());
}

TEST(SwfWriter, RectUsesAtLeast15BitFields)
{
    SwfWriter w;
    w.WriteRect(0, 20, 0, 20);
    ASSERT_EQ(w.Length(), 9); // 5 + 4 x 15 = 65 bits
    std::vector<uint8_t> bytes = Written(w);
    SwfStream s;
    s.Attach(bytes.data(), 0, static_cast<int32_t>(bytes.size()));
    EXPECT_EQ(s.GetBits(5), 15u);
    for (int32_t expected : {0, 20, 0, 20})
        EXPECT_EQ(s.GetSBits(15), expected);
}

TEST(SwfWriter, StraightEdges)
{
    struct Edge {
        int32_t delta;
        int numBits; // the NumBits field: width - 2
        bool vertical;
    };
    struct Case {
        const char* name;
        int32_t delta;
        bool vertical;
        std::vector<Edge> records;
    };
    const Case cases[] = {
        {"long delta splits", 70000, false, {{0x7FFF, 14, false}, {0x7FFF, 14, false}, {4466, 12, false}}},
        {"minus one in two bits", -1, true, {{-1, 0, true}}},
        {"zero", 0, false, {{0, 0, false}}},
        {"negative long delta", -40000, true, {{-0x7FFF, 14, true}, {-7233, 12, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SwfWriter w;
        w.ResetBits();
        w.WriteStraightEdge(c.delta, c.vertical);
        w.FlushBits();
        std::vector<uint8_t> bytes = Written(w);
        SwfStream s;
        s.Attach(bytes.data(), 0, static_cast<int32_t>(bytes.size()));
        for (const Edge& e : c.records) {
            EXPECT_EQ(s.GetBits(2), 3u); // edge, straight
            EXPECT_EQ(static_cast<int>(s.GetBits(4)), e.numBits);
            EXPECT_EQ(s.GetBits(1), 0u); // not a general line
            EXPECT_EQ(s.GetBits(1), e.vertical ? 1u : 0u);
            EXPECT_EQ(s.GetSBits(e.numBits + 2), e.delta);
        }
        EXPECT_FALSE(s.error);
    }
}

TEST(SwfWriter, TagHeaders)
{
    SwfWriter w;
    w.BeginTag(21, true);
    for (int i = 0; i < 10; i++)
        w.PutByte(i);
    w.EndTag();
    const std::vector<uint8_t> expected = {0x7F, 0x05, 10, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(w.Bytes(), w.Bytes() + 6), expected);

    SwfWriter shortTag;
    shortTag.BeginTag(stagShowFrame, false);
    shortTag.EndTag();
    EXPECT_EQ(Written(shortTag), (std::vector<uint8_t>{0x40, 0x00}));
    EXPECT_FALSE(shortTag.Failed());

    // 63 body bytes cannot be described by a short header.
    SwfWriter tooLong;
    tooLong.BeginTag(stagPlaceObject2, false);
    for (int i = 0; i < 63; i++)
        tooLong.PutByte(0);
    tooLong.EndTag();
    EXPECT_TRUE(tooLong.Failed());
}

TEST(SwfWriter, ImageMovieOfA100By50Png)
{
    const std::vector<uint8_t> png = ReadFixture("image100x50.png");
    int32_t length = 0;
    ImageMovieOptions options;
    uint8_t* movie = BuildImageMovie(LoadedImageKind::kPng, png.data(), static_cast<int32_t>(png.size()), 100, 50,
                                     options, &length);
    ASSERT_NE(movie, nullptr);
    SwfStream s;
    s.Attach(movie, 0, length);
    EXPECT_EQ(s.ReadU8(), 'F');
    s.Skip(2);
    EXPECT_EQ(s.ReadU8(), 6);
    EXPECT_EQ(s.ReadU32(), static_cast<uint32_t>(length));
    s.InitBits();
    const int nbits = static_cast<int>(s.GetBits(5));
    for (int32_t expected : {0, 2000, 0, 1000})
        EXPECT_EQ(s.GetSBits(nbits), expected);
    s.UngetBitBytes();
    EXPECT_EQ(s.ReadU16(), 0x0C00);
    EXPECT_EQ(s.ReadU16(), 1);

    int32_t bodyLength = 0;
    ASSERT_EQ(s.ReadTagHeader(length, &bodyLength), stagDefineBitsJPEG2);
    EXPECT_EQ(bodyLength, 2 + static_cast<int32_t>(png.size()));
    EXPECT_EQ(s.ReadU16(), 1);
    EXPECT_EQ(std::vector<uint8_t>(movie + s.pos, movie + s.tagEnd), png);
    s.pos = s.tagEnd;

    ASSERT_EQ(s.ReadTagHeader(length), stagDefineShape);
    // Header, id, 9-byte bounds, 2 fill styles of 10 bytes with their count,
    // line style count and the style bit counts.
    s.pos = s.tagStart + 6 + 2 + 9 + 1 + 2 * 10 + 2;
    s.InitBits();
    EXPECT_EQ(s.GetBits(6), 0x05u);
    EXPECT_EQ(s.GetBits(5), 12u); // MoveBits
    EXPECT_EQ(s.GetSBits(12), 2000);
    EXPECT_EQ(s.GetSBits(12), 1000);
    s.pos = s.tagEnd;

    ASSERT_EQ(s.ReadTagHeader(length, &bodyLength), stagPlaceObject2);
    EXPECT_EQ(bodyLength, 10);
    s.pos = s.tagEnd;
    EXPECT_EQ(s.ReadTagHeader(length), stagShowFrame);
    EXPECT_EQ(s.tagEnd, length);
    FreeBytes(movie);
}

TEST(SwfWriter, ImageMovieRefusesSizesItCannotDescribe)
{
    const uint8_t image[4] = {1, 2, 3, 4};
    ImageMovieOptions options;
    int32_t length = 0;
    for (int32_t side : {0, -1, kMaxSyntheticImageSide + 1, INT32_MAX}) {
        EXPECT_EQ(BuildImageMovie(LoadedImageKind::kGif, image, 4, side, 10, options, &length), nullptr);
        EXPECT_EQ(BuildImageMovie(LoadedImageKind::kGif, image, 4, 10, side, options, &length), nullptr);
    }
    // The largest side still gives a readable rectangle.
    uint8_t* movie = BuildImageMovie(LoadedImageKind::kGif, image, 4, kMaxSyntheticImageSide, 1, options, &length);
    ASSERT_NE(movie, nullptr);
    SwfStream s;
    s.Attach(movie, 8, length);
    s.InitBits();
    const int nbits = static_cast<int>(s.GetBits(5));
    EXPECT_EQ(s.GetSBits(nbits), 0);
    EXPECT_EQ(s.GetSBits(nbits), kMaxSyntheticImageSide * 20);
    FreeBytes(movie);
}

TEST(SwfWriter, ImageSpriteForm)
{
    const uint8_t jpeg[6] = {0xFF, 0xD8, 1, 2, 0xFF, 0xD9};
    ImageMovieOptions options;
    options.imageSprite = true;
    options.deblocking = 0.5;
    int32_t length = 0;
    uint8_t* movie = BuildImageMovie(LoadedImageKind::kJpeg, jpeg, 6, 3, 2, options, &length);
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie[3], 9);
    SwfStream s;
    s.Attach(movie, 8, length);
    s.InitBits();
    EXPECT_EQ(s.GetBits(5), 15u);
    for (int i = 0; i < 4; i++)
        s.GetBits(15);
    EXPECT_TRUE(s.EndBitRecord());
    s.Skip(4);
    ASSERT_EQ(s.ReadTagHeader(length), stagFileAttributes);
    EXPECT_EQ(s.ReadU32(), 8u);
    ASSERT_EQ(s.ReadTagHeader(length), stagDefineBitsJPEG4);
    EXPECT_EQ(s.ReadU16(), 1);
    EXPECT_EQ(s.ReadU32(), 6u + 2 + 4);
    EXPECT_EQ(s.ReadU16(), 128);
    EXPECT_EQ(s.ReadU32(), 0xD8FFD9FFu);
    s.pos = s.tagEnd;
    ASSERT_EQ(s.ReadTagHeader(length), stagPlaceImagePrivate);
    s.pos = s.tagEnd;
    EXPECT_EQ(s.ReadTagHeader(length), stagShowFrame);
    FreeBytes(movie);
}

} // namespace

// Bitmap characters: every bitmap tag decodes on demand from its kept tag
// into pixels that equal an outside decoder's. The JPEG images come from
// ffmpeg's motion-JPEG movie and from cjpeg, with djpeg's decodings as the
// reference (made by make_swf_fixtures.sh); the tags around them, which no
// available tool writes, come from the bit writer.

#include "core/tests/MovieListing.h"

#include "core/BitmapDefinitions.h"
#include "core/GifDecoder.h"
#include "core/PngDecoder.h"
#include "core/tests/Fixtures.h"
#include "core/tests/MoviePlayerTest.h"

#include "render/BitmapImageStore.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <string>

using namespace coreTest;
using namespace movieListing;

namespace {

// An 8-bit binary PPM as djpeg writes it.
struct Ppm {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

Ppm ReadPpm(const std::string& name)
{
    Ppm ppm;
    const std::vector<uint8_t> file = ReadReference(name);
    int maxval = 0, used = 0;
    if (sscanf(reinterpret_cast<const char*>(file.data()), "P6 %d %d %d%n", &ppm.width, &ppm.height, &maxval,
               &used) != 3 ||
        maxval != 255)
        return ppm;
    ppm.rgb.assign(file.begin() + used + 1, file.end());
    return ppm;
}

std::vector<uint8_t> Deflate(const std::vector<uint8_t>& raw)
{
    uLongf length = compressBound(raw.size());
    std::vector<uint8_t> out(length);
    compress2(out.data(), &length, raw.data(), raw.size(), 9);
    out.resize(length);
    return out;
}

void PutVector(SwfWriter& w, const std::vector<uint8_t>& bytes)
{
    w.PutBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
}

// A JPEG file split the way DefineBits wants it: the quantisation and
// Huffman tables (between start- and end-of-image markers) and the image
// without them.
void SplitJpeg(const std::vector<uint8_t>& jpeg, std::vector<uint8_t>* tables, std::vector<uint8_t>* image)
{
    *tables = {0xFF, 0xD8};
    *image = {0xFF, 0xD8};
    size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
        const uint8_t marker = jpeg[at + 1];
        if (marker == 0xDA) // start of scan: the rest is the image
            break;
        const size_t length = size_t(jpeg[at + 2]) << 8 | jpeg[at + 3];
        std::vector<uint8_t>* to = marker == 0xDB || marker == 0xC4 ? tables : image;
        to->insert(to->end(), jpeg.begin() + at, jpeg.begin() + at + 2 + length);
        at += 2 + length;
    }
    tables->insert(tables->end(), {0xFF, 0xD9});
    image->insert(image->end(), jpeg.begin() + at, jpeg.end());
}

class BitmapTest : public MoviePlayerTest {
protected:
    // The pixels of a bitmap as straight bytes B, G, R, A a row, decoded on
    // demand; empty when nothing decodes.
    std::vector<uint8_t> Pixels(CharacterBits* bits)
    {
        std::vector<uint8_t> out;
        inGC([&] {
            bits->AcquirePixels(false);
            if (bits->lockedPixels && bits->format == kBits32) {
                for (int32_t y = 0; y < bits->height; y++) {
                    const uint8_t* row = bits->lockedPixels + int64_t(y) * bits->rowBytes;
                    out.insert(out.end(), row, row + 4 * bits->width);
                }
            }
            bits->ReleasePixels();
        });
        return out;
    }
    // Compares 32-bit pixels with a PPM's colours under an alpha per pixel
    // (colours at or below it, as the store keeps them premultiplied).
    void ExpectPpmPixels(CharacterBits* bits, const Ppm& ppm, const std::function<uint8_t(int, int)>& alpha)
    {
        ASSERT_NE(bits, nullptr);
        const std::vector<uint8_t> px = Pixels(bits);
        ASSERT_EQ(bits->width, ppm.width);
        ASSERT_EQ(bits->height, ppm.height);
        ASSERT_EQ(px.size(), size_t(4) * ppm.width * ppm.height);
        int wrong = 0;
        for (int y = 0; y < ppm.height; y++) {
            for (int x = 0; x < ppm.width; x++) {
                const uint8_t* p = &px[4 * (size_t(y) * ppm.width + x)];
                const uint8_t* c = &ppm.rgb[3 * (size_t(y) * ppm.width + x)];
                const uint8_t a = alpha(x, y);
                if (p[2] != std::min(c[0], a) || p[1] != std::min(c[1], a) || p[0] != std::min(c[2], a) || p[3] != a)
                    wrong++;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
};

const auto kOpaque = [](int, int) { return uint8_t(255); };

TEST_F(BitmapTest, MotionJpegFramesEqualDjpeg)
{
    // ffmpeg defines the frame's bitmap under one id each frame and frees it
    // at the next: decode each definition as it arrives.
    ScriptPlayer* m = NewMovie();
    inGC([&] { PushInChunks(m, ReadFixture("mjpeg.swf"), [] { return size_t(1) << 30; }); });
    const int frames = std::stoi(std::string(reinterpret_cast<const char*>(ReadReference("mjpeg-frames.txt").data()), 1));
    int seen = 0;
    for (;;) {
        int result = 0;
        inGC([&] { result = m->ProcessTag(); });
        if (result != kTagHandled)
            break;
        if (m->m_stream.tagCode != stagDefineBitsJPEG2)
            continue;
        CharacterDef* c = nullptr;
        m->ForEachCharacter([&](CharacterDef* d) {
            if (d->m_type == kCharBits && CharacterBitsOf(d) && !CharacterBitsOf(d)->pixels)
                c = d;
        });
        ASSERT_NE(c, nullptr) << seen;
        SCOPED_TRACE(seen);
        ExpectPpmPixels(CharacterBitsOf(c), ReadPpm("mjpeg-frame" + std::to_string(seen) + ".ppm"), kOpaque);
        EXPECT_FALSE(CharacterBitsOf(c)->hasAlpha);
        seen++;
    }
    EXPECT_EQ(seen, frames);
    EXPECT_FALSE(player->m_abortScript);
}

TEST_F(BitmapTest, EveryBitmapTagDecodesOnDemand)
{
    const std::vector<uint8_t> jpeg = ReadReference("photo.jpg");
    const Ppm ppm = ReadPpm("photo-djpeg.ppm");
    ASSERT_FALSE(jpeg.empty());
    ASSERT_GT(ppm.width, 0);
    const int w = ppm.width, h = ppm.height;
    auto alphaAt = [](int x, int y) { return uint8_t(x < 4 ? 0 : x < 8 ? 128 : (x * 7 + y * 11) & 0xFF); };
    std::vector<uint8_t> alpha;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            alpha.push_back(alphaAt(x, y));
    // The djpeg pixels as lossless rows: bytes A, R, G, B (A means nothing
    // in DefineBitsLossless).
    std::vector<uint8_t> argb;
    for (size_t i = 0; i < ppm.rgb.size(); i += 3)
        argb.insert(argb.end(), {0x11, ppm.rgb[i], ppm.rgb[i + 1], ppm.rgb[i + 2]});
    std::vector<uint8_t> tables, image;
    SplitJpeg(jpeg, &tables, &image);
    // DefineBits data sometimes starts with an end- and start-of-image pair.
    image.insert(image.begin(), {0xFF, 0xD9, 0xFF, 0xD8});
    const std::vector<uint8_t> png = ReadReference("gradient.png");
    const std::vector<uint8_t> gif = ReadReference("gradient.gif");
    ASSERT_FALSE(gif.empty());

    const std::vector<uint8_t> file = Movie(8, [&](SwfWriter& w2) {
        w2.BeginTag(stagJPEGTables, true);
        PutVector(w2, tables);
        w2.EndTag();
        w2.BeginTag(stagJPEGTables, true); // a second one is ignored
        w2.PutU32(0xE0FFD8FF);
        w2.EndTag();
        w2.BeginTag(stagDefineBits, true);
        w2.PutU16(1);
        PutVector(w2, image);
        w2.EndTag();
        w2.BeginTag(stagDefineBitsJPEG2, true);
        w2.PutU16(2);
        PutVector(w2, jpeg);
        w2.EndTag();
        w2.BeginTag(stagDefineBits, true); // the shared tables serve again
        w2.PutU16(7);
        PutVector(w2, image);
        w2.EndTag();
        w2.BeginTag(stagDefineBitsJPEG3, true);
        w2.PutU16(3);
        w2.PutU32(static_cast<uint32_t>(jpeg.size()));
        PutVector(w2, jpeg);
        PutVector(w2, Deflate(alpha));
        w2.EndTag();
        w2.BeginTag(stagDefineBitsJPEG4, true); // image up to the tag end: no alpha
        w2.PutU16(4);
        w2.PutU32(static_cast<uint32_t>(jpeg.size()));
        w2.PutU16(0);
        PutVector(w2, jpeg);
        w2.EndTag();
        w2.BeginTag(stagDefineBitsLossless, true);
        w2.PutU16(5);
        w2.PutByte(5);
        w2.PutU16(static_cast<uint32_t>(w));
        w2.PutU16(static_cast<uint32_t>(h));
        PutVector(w2, Deflate(argb));
        w2.EndTag();
        w2.BeginTag(stagDefineBitsJPEG3, true); // PNG data: its own alpha, no plane
        w2.PutU16(6);
        w2.PutU32(static_cast<uint32_t>(png.size()));
        PutVector(w2, png);
        w2.EndTag();
        w2.BeginTag(stagDefineBitsJPEG2, true); // GIF data
        w2.PutU16(8);
        PutVector(w2, gif);
        w2.EndTag();
        ShowFrame(w2);
    });
    ScriptPlayer* m = LoadAndWalk(file);
    EXPECT_FALSE(player->m_abortScript);
    auto bitsOf = [&](uint16_t id) { return CharacterBitsOf(m->FindCharacter(id)); };
    for (uint16_t id = 1; id <= 8; id++) {
        ASSERT_NE(bitsOf(id), nullptr) << id;
        EXPECT_EQ(bitsOf(id)->pixels, nullptr) << id; // nothing decoded at definition
    }
    // The header alone: size and format, no pixels.
    for (uint16_t id : {1, 3, 5}) {
        CharacterBits* bits = bitsOf(id);
        inGC([&] { EXPECT_TRUE(bits->DecodeNow(true)) << id; });
        EXPECT_EQ(bits->width, w) << id;
        EXPECT_EQ(bits->height, h) << id;
        EXPECT_EQ(bits->format, kBits32) << id;
        EXPECT_EQ(bits->hasAlpha, id == 3) << id;
        EXPECT_EQ(bits->pixels, nullptr) << id;
    }
    for (uint16_t id : {1, 2, 4, 5, 7}) {
        SCOPED_TRACE(id);
        ExpectPpmPixels(bitsOf(id), ppm, kOpaque);
        EXPECT_FALSE(bitsOf(id)->hasAlpha);
    }
    EXPECT_TRUE(bitsOf(1)->usesSharedTables);
    ExpectPpmPixels(bitsOf(3), ppm, alphaAt);
    EXPECT_TRUE(bitsOf(3)->hasAlpha);

    // The PNG and GIF paths give what their decoders give for the files
    // themselves.
    BitmapBits reference, gifReference;
    BitmapImageStore store(&reference), gifStore(&gifReference);
    inGC([&] {
        PngDecoder direct(png.data(), static_cast<int32_t>(png.size()), &store, player);
        ASSERT_TRUE(direct.ReadHeader());
        ASSERT_TRUE(direct.Decode(false));
        GifDecoder directGif(gif.data(), static_cast<int32_t>(gif.size()), &gifStore, player);
        ASSERT_TRUE(directGif.ReadHeader());
        ASSERT_TRUE(directGif.ReadFrame());
    });
    const std::vector<uint8_t> fromTag = Pixels(bitsOf(6));
    ASSERT_EQ(fromTag.size(), size_t(4) * 23 * 17);
    EXPECT_EQ(memcmp(fromTag.data(), reference.pixels, fromTag.size()), 0);
    CharacterBits* gifBits = bitsOf(8);
    inGC([&] {
        gifBits->AcquirePixels(false);
        ASSERT_NE(gifBits->lockedPixels, nullptr);
        EXPECT_EQ(gifBits->format, kBitsIndexed8);
        ASSERT_EQ(gifBits->width, 19);
        ASSERT_EQ(gifBits->height, 13);
        EXPECT_EQ(memcmp(gifBits->lockedPixels, gifReference.pixels, size_t(gifBits->rowBytes) * 13), 0);
        ASSERT_NE(gifBits->palette, nullptr);
        EXPECT_EQ(memcmp(gifBits->palette, gifReference.palette, sizeof(BitsPalette)), 0);
        gifBits->ReleasePixels();
    });

    // Freed pixels come back the same from the kept tag.
    const std::vector<uint8_t> before = Pixels(bitsOf(3));
    inGC([&] { bitsOf(3)->FreePixels(false); });
    EXPECT_EQ(bitsOf(3)->pixels, nullptr);
    EXPECT_EQ(Pixels(bitsOf(3)), before);
}

TEST_F(BitmapTest, LosslessFormatsAndPalettes)
{
    const std::vector<uint8_t> file = Movie(8, [](SwfWriter& w) {
        // Format 3, width 3 (rows of 4 bytes), two colours with alpha.
        w.BeginTag(stagDefineBitsLossless2, false); // a short header, read back as written
        w.PutU16(1);
        w.PutByte(3);
        w.PutU16(3);
        w.PutU16(2);
        w.PutByte(1);
        PutVector(w, Deflate({0x80, 0x00, 0x00, 0x80, 0x00, 0x00, 0xFF, 0xFF, 0, 1, 0, 9, 1, 1, 0, 9}));
        w.EndTag();
        // Format 4: big-endian 0RRRRRGGGGGBBBBB, rows padded to 4 bytes.
        w.BeginTag(stagDefineBitsLossless, true);
        w.PutU16(2);
        w.PutByte(4);
        w.PutU16(1);
        w.PutU16(1);
        PutVector(w, Deflate({0x7C, 0x1F, 0, 0})); // red 31, green 0, blue 31
        w.EndTag();
        // Format 0: one bit a pixel, colour table of one entry (size byte 0).
        w.BeginTag(stagDefineBitsLossless, true);
        w.PutU16(3);
        w.PutByte(0);
        w.PutU16(3);
        w.PutU16(1);
        w.PutByte(0);
        PutVector(w, Deflate({10, 20, 30, 0xA0, 0, 0, 0}));
        w.EndTag();
        for (uint16_t id : {4, 5}) { // format 7 and a side no player allows
            w.BeginTag(stagDefineBitsLossless, true);
            w.PutU16(id);
            w.PutByte(id == 4 ? 7 : 5);
            w.PutU16(id == 4 ? 1 : 65535);
            w.PutU16(id == 4 ? 1 : 65535);
            PutVector(w, Deflate({0, 0, 0, 0}));
            w.EndTag();
        }
        ShowFrame(w);
    });
    ScriptPlayer* m = LoadAndWalk(file);
    EXPECT_FALSE(player->m_abortScript);
    CharacterBits* indexed = CharacterBitsOf(m->FindCharacter(1));
    ASSERT_NE(indexed, nullptr);
    EXPECT_EQ(m->FindCharacter(1)->m_payload.bits.longHeader, 0);
    inGC([&] {
        indexed->AcquirePixels(false);
        ASSERT_NE(indexed->lockedPixels, nullptr);
        EXPECT_EQ(indexed->format, kBitsIndexed8);
        EXPECT_EQ(indexed->rowBytes, 4);
        EXPECT_TRUE(indexed->hasAlpha);
        ASSERT_NE(indexed->palette, nullptr);
        EXPECT_EQ(indexed->palette->count, 2u);
        EXPECT_EQ(indexed->palette->entries[0], 0x80800000u);
        EXPECT_EQ(indexed->palette->entries[1], 0xFF0000FFu);
        EXPECT_EQ(indexed->lockedPixels[1], 1);
        EXPECT_EQ(indexed->lockedPixels[4 + 2], 0);
        indexed->ReleasePixels();

        CharacterBits* rgb = CharacterBitsOf(m->FindCharacter(2));
        rgb->AcquirePixels(false);
        ASSERT_NE(rgb->lockedPixels, nullptr);
        EXPECT_EQ(rgb->format, kBits565);
        uint16_t pixel;
        memcpy(&pixel, rgb->lockedPixels, 2);
        EXPECT_EQ(pixel, 0xF81F); // 5-6-5 magenta
        rgb->ReleasePixels();

        CharacterBits* mono = CharacterBitsOf(m->FindCharacter(3));
        mono->AcquirePixels(false);
        ASSERT_NE(mono->lockedPixels, nullptr);
        EXPECT_EQ(mono->palette->count, 1u);
        EXPECT_EQ(mono->palette->entries[0], 0xFF0A141Eu);
        EXPECT_EQ(mono->lockedPixels[0], 0xA0);
        mono->ReleasePixels();

        for (uint16_t id : {4, 5}) {
            CharacterBits* none = CharacterBitsOf(m->FindCharacter(id));
            ASSERT_NE(none, nullptr);
            none->AcquirePixels(false);
            EXPECT_EQ(none->lockedPixels, nullptr) << id;
            none->ReleasePixels();
        }
    });
}

TEST_F(BitmapTest, DamagedBitmapTags)
{
    // Five bytes after the id: the entry stays and the movie's scripts stop.
    const std::vector<uint8_t> shortTag = Movie(8, [](SwfWriter& w) {
        w.BeginTag(stagDefineBits, true);
        w.PutU16(1);
        w.PutBytes(reinterpret_cast<const uint8_t*>("\xFF\xD8\xFF\xE0\x00"), 5);
        w.EndTag();
    });
    ScriptPlayer* m = LoadAndWalk(shortTag);
    ASSERT_NE(m->FindCharacter(1), nullptr);
    EXPECT_EQ(m->FindCharacter(1)->m_type, kCharBits);
    EXPECT_TRUE(player->m_abortScript);
    player->SetScriptAbort(false);

    // Broken data decodes nothing and never reads outside its tag: a JPEG3
    // image length past the tag end, a DefineBits without tables, garbage
    // JPEG, a damaged lossless stream.
    const std::vector<uint8_t> broken = Movie(8, [](SwfWriter& w) {
        w.BeginTag(stagDefineBitsJPEG3, true);
        w.PutU16(1);
        w.PutU32(0xFFFFFFF0);
        w.PutU32(0xE0FFD8FF);
        w.EndTag();
        w.BeginTag(stagDefineBits, true);
        w.PutU16(2);
        w.PutU32(0xE0FFD8FF);
        w.PutU32(0);
        w.EndTag();
        w.BeginTag(stagDefineBitsJPEG2, true);
        w.PutU16(3);
        w.PutU32(0xE0FFD8FF);
        w.PutU32(0x12345678);
        w.EndTag();
        w.BeginTag(stagDefineBitsLossless, true);
        w.PutU16(4);
        w.PutByte(5);
        w.PutU16(2);
        w.PutU16(2);
        w.PutU32(0x12345678);
        w.PutU32(0x9ABCDEF0);
        w.EndTag();
        ShowFrame(w);
    });
    m = LoadAndWalk(broken);
    for (uint16_t id = 1; id <= 4; id++) {
        CharacterBits* bits = CharacterBitsOf(m->FindCharacter(id));
        ASSERT_NE(bits, nullptr) << id;
        EXPECT_TRUE(Pixels(bits).empty()) << id;
        EXPECT_EQ(bits->pixels, nullptr) << id;
    }
    player->SetScriptAbort(false);

    // A damaged Huffman table is corrupt data, reported once: readers that
    // ask again (at every pixel they read) do not decode again.
    std::vector<uint8_t> jpeg = ReadReference("photo.jpg");
    size_t dht = 2;
    while (dht + 21 < jpeg.size() && !(jpeg[dht] == 0xFF && jpeg[dht + 1] == 0xC4))
        dht++;
    ASSERT_LT(dht + 21, jpeg.size());
    memset(&jpeg[dht + 5], 0xFF, 16); // code counts far above 256
    m = LoadAndWalk(Movie(8, [&](SwfWriter& w) {
        w.BeginTag(stagDefineBitsJPEG2, true);
        w.PutU16(1);
        PutVector(w, jpeg);
        w.EndTag();
        ShowFrame(w);
    }));
    EXPECT_FALSE(player->m_abortScript);
    CharacterBits* bits = CharacterBitsOf(m->FindCharacter(1));
    ASSERT_NE(bits, nullptr);
    EXPECT_TRUE(Pixels(bits).empty());
    EXPECT_TRUE(player->m_abortScript);
    player->SetScriptAbort(false);
    EXPECT_TRUE(Pixels(bits).empty());
    EXPECT_FALSE(player->m_abortScript);
}

} // namespace

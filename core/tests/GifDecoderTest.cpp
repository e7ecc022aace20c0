// The GIF reader against Pillow on files made by ImageMagick and gifsicle,
// and on small hand-made files that each show one fault of the LZW data or
// the file structure.

#include "core/GifDecoder.h"
#include "core/tests/ImageTestSupport.h"

#include "ImageFixtures.h"

#include <string>
#include <vector>

using namespace imageTest;

namespace {

// A GIF of one image, written field by field; the LZW codes are packed with
// the code widths a decoder follows (width m + 1, one more bit whenever the
// next free code reaches the width's limit, reset by a clear code).
struct GifBuilder {
    int screenWidth = 2, screenHeight = 2;
    int left = 0, top = 0, width = 2, height = 2;
    bool interlaced = false;
    int minCodeSize = 2;
    uint8_t background = 0;
    std::vector<uint8_t> extensions;
    std::vector<int> codes;

    std::vector<uint8_t> Build() const
    {
        std::vector<uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
        auto u16 = [&](int v) {
            out.push_back(uint8_t(v));
            out.push_back(uint8_t(v >> 8));
        };
        u16(screenWidth);
        u16(screenHeight);
        out.push_back(0x80 | 3); // a global table of 16 entries
        out.push_back(background);
        out.push_back(0);
        for (int i = 0; i < 16; i++) {
            out.push_back(uint8_t(i * 16));
            out.push_back(uint8_t(i));
            out.push_back(uint8_t(255 - i));
        }
        out.insert(out.end(), extensions.begin(), extensions.end());
        out.push_back(0x2C);
        u16(left);
        u16(top);
        u16(width);
        u16(height);
        out.push_back(interlaced ? 0x40 : 0);
        out.push_back(uint8_t(minCodeSize));

        std::vector<uint8_t> packed;
        uint32_t bits = 0;
        int count = 0;
        const int clear = minCodeSize < 12 ? 1 << minCodeSize : 4096;
        int codeWidth = minCodeSize + 1;
        int nextFree = clear + 2;
        bool afterClear = true;
        for (int code : codes) {
            bits |= uint32_t(code) << count;
            count += codeWidth;
            while (count >= 8) {
                packed.push_back(uint8_t(bits));
                bits >>= 8;
                count -= 8;
            }
            if (code == clear) {
                codeWidth = minCodeSize + 1;
                nextFree = clear + 2;
                afterClear = true;
                continue;
            }
            if (!afterClear && nextFree < 4096) {
                nextFree++;
                if (nextFree == (1 << codeWidth) && codeWidth < 12)
                    codeWidth++;
            }
            afterClear = false;
        }
        if (count > 0)
            packed.push_back(uint8_t(bits));
        for (size_t at = 0; at < packed.size(); at += 255) {
            const size_t n = std::min<size_t>(255, packed.size() - at);
            out.push_back(uint8_t(n));
            out.insert(out.end(), packed.begin() + long(at), packed.begin() + long(at + n));
        }
        out.push_back(0);
        out.push_back(0x3B);
        return out;
    }
};

const uint8_t kTransparentIndex3[] = {0x21, 0xF9, 4, 0x01, 0, 0, 3, 0};

class GifDecode : public ImageTest {
protected:
    // Header and first image; the store's pixels as palette indices.
    bool Decode(const std::vector<uint8_t>& file, std::vector<uint8_t>* indices = nullptr)
    {
        GifDecoder decoder(file.data(), int32_t(file.size()), &bits, player);
        if (!decoder.ReadHeader() || !decoder.ReadFrame())
            return false;
        if (indices) {
            uint8_t* p = bits.Acquire();
            for (int y = 0; y < bits.height; y++)
                indices->insert(indices->end(), p + y * bits.rowBytes, p + y * bits.rowBytes + bits.width);
            bits.Release();
        }
        return true;
    }
    MemoryImageStore bits;
};

TEST_F(GifDecode, FilesOfOutsideToolsMatchPillow)
{
    for (const char* name : kGifFixtures) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> file = ReadFixture(std::string(name) + ".gif");
        const Reference ref = ReadReference(std::string(name) + ".ref");
        MemoryImageStore store;
        GifDecoder decoder(file.data(), int32_t(file.size()), &store, player);
        ASSERT_TRUE(decoder.ReadHeader());
        EXPECT_EQ(decoder.GetWidth(), int(ref.width));
        EXPECT_EQ(decoder.GetHeight(), int(ref.height));
        ASSERT_TRUE(decoder.ReadFrame());
        EXPECT_EQ(store.format, ImageStore::kPalette8);
        EXPECT_EQ(StorePixels(store), ref.pixels);
        EXPECT_EQ(store.uses, 0);
        const bool transparent = std::string(name).find("transparent") != std::string::npos ||
                                 std::string(name) == "gifsicle-local";
        EXPECT_EQ(store.hasAlpha, transparent);
    }
}

TEST_F(GifDecode, HeaderOnlyNeedsNoStore)
{
    const std::vector<uint8_t> file = ReadFixture("gifsicle-offset.gif");
    GifDecoder decoder(file.data(), int32_t(file.size()), nullptr);
    ASSERT_TRUE(decoder.ReadHeader());
    EXPECT_EQ(decoder.GetWidth(), 90);
    EXPECT_EQ(decoder.GetHeight(), 60);
    EXPECT_FALSE(decoder.ReadFrame());
}

TEST_F(GifDecode, BrokenStructureIsRefused)
{
    const std::vector<uint8_t> sixBytes = {'G', 'I', 'F', '8', '9', 'a'};
    GifDecoder shortFile(sixBytes.data(), 6, &bits, player);
    EXPECT_FALSE(shortFile.ReadHeader());

    GifBuilder gif;
    gif.codes = {4, 1, 2, 3, 0, 5};
    gif.extensions = {0x21, 0xF9, 5, 0x01, 0, 0, 3, 0, 0};
    EXPECT_FALSE(Decode(gif.Build()));

    // Every byte cut off at the end fails; none reads past it.
    gif.extensions.clear();
    const std::vector<uint8_t> whole = gif.Build();
    for (size_t n = 13; n < whole.size() - 2; n++) {
        MemoryImageStore store;
        GifDecoder decoder(whole.data(), int32_t(n), &store, player);
        EXPECT_FALSE(decoder.ReadHeader() && decoder.ReadFrame()) << n;
    }
}

TEST_F(GifDecode, TransparentIndexClearsItsPaletteEntry)
{
    GifBuilder gif;
    gif.codes = {4, 3, 1, 2, 3, 5};
    gif.extensions.assign(std::begin(kTransparentIndex3), std::end(kTransparentIndex3));
    ASSERT_TRUE(Decode(gif.Build()));
    EXPECT_TRUE(bits.hasAlpha);
    EXPECT_EQ(bits.palette[1 + 3], 0u);
    EXPECT_EQ(bits.palette[1 + 2], 0xFF2002FDu);

    MemoryImageStore opaque;
    gif.extensions.clear();
    const std::vector<uint8_t> file = gif.Build();
    GifDecoder decoder(file.data(), int32_t(file.size()), &opaque, player);
    ASSERT_TRUE(decoder.ReadHeader() && decoder.ReadFrame());
    EXPECT_FALSE(opaque.hasAlpha);
}

TEST_F(GifDecode, InterlacedRowsComeInFourPasses)
{
    GifBuilder gif;
    gif.screenWidth = gif.width = 1;
    gif.screenHeight = gif.height = 10;
    gif.interlaced = true;
    gif.minCodeSize = 4;
    gif.codes = {16, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 17};
    std::vector<uint8_t> rows;
    ASSERT_TRUE(Decode(gif.Build(), &rows));
    // Row r holds the value decoded in position k of the order 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
    EXPECT_EQ(rows, (std::vector<uint8_t>{0, 5, 3, 6, 2, 7, 4, 8, 1, 9}));
}

TEST_F(GifDecode, PixelsOutsideTheScreenAreDropped)
{
    GifBuilder gif;
    gif.left = gif.top = 1;
    gif.background = 7;
    gif.codes = {4, 1, 2, 3, 0, 5};
    std::vector<uint8_t> pixels;
    ASSERT_TRUE(Decode(gif.Build(), &pixels));
    EXPECT_EQ(pixels, (std::vector<uint8_t>{7, 7, 7, 1}));
}

TEST_F(GifDecode, LzwFaultsFailTheDecode)
{
    struct Case {
        const char* what;
        int minCodeSize;
        std::vector<int> codes;
        bool ok;
    };
    std::vector<int> full = {4};
    for (int i = 0; i < 4090; i++) // entries 6 .. 4094 (the first adds none)
        full.push_back(0);
    std::vector<int> fullThenClear = full;
    fullThenClear.push_back(0);
    fullThenClear.push_back(5);
    std::vector<int> overflow = full;
    overflow.push_back(0);
    overflow.push_back(0);
    const Case cases[] = {
        {"plain codes", 2, {4, 1, 2, 3, 0, 5}, true},
        {"a code defined by its own use", 2, {4, 1, 6, 5}, true},
        {"first code after a clear above the table", 2, {4, 7, 5}, false},
        {"first code at the next free code", 2, {4, 6, 5}, false},
        {"code size 1", 1, {2, 1, 3}, false},
        {"code size 12", 12, {4096, 1, 4097}, false},
        {"a table that fills up exactly", 2, fullThenClear, true},
        {"an entry past the full table", 2, overflow, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GifBuilder gif;
        gif.screenWidth = gif.width = 64;
        gif.screenHeight = gif.height = 64;
        gif.minCodeSize = c.minCodeSize;
        gif.codes = c.codes;
        MemoryImageStore store;
        const std::vector<uint8_t> file = gif.Build();
        GifDecoder decoder(file.data(), int32_t(file.size()), &store, player);
        ASSERT_TRUE(decoder.ReadHeader());
        EXPECT_EQ(decoder.ReadFrame(), c.ok);
    }
}

TEST_F(GifDecode, ScreenSizeMeetsThePlayersLimit)
{
    GifBuilder gif;
    gif.screenWidth = 3000;
    gif.screenHeight = 2;
    gif.codes = {4, 1, 2, 3, 0, 5};
    const std::vector<uint8_t> file = gif.Build();
    SetVersion(9); // at most 2880 pixels a side
    EXPECT_FALSE(Decode(file));
    EXPECT_FALSE(bits.HasPixels());
    SetVersion(13);
    EXPECT_TRUE(Decode(file));
}

} // namespace

// The PNG reader against Pillow on files made by ImageMagick (every colour
// type and depth, interlaced, transparent colours, gamma), and on those
// files changed chunk by chunk to show the faults a file can carry.

#include "core/PngDecoder.h"
#include "core/tests/ImageTestSupport.h"

#include "ImageFixtures.h"

#include <zlib.h>

#include <string>
#include <vector>

using namespace imageTest;

namespace {

struct Chunk {
    std::string type;
    std::vector<uint8_t> data;
};

std::vector<Chunk> SplitChunks(const std::vector<uint8_t>& file)
{
    std::vector<Chunk> chunks;
    for (size_t pos = 8; pos + 12 <= file.size();) {
        const uint32_t n = uint32_t(file[pos]) << 24 | file[pos + 1] << 16 | file[pos + 2] << 8 | file[pos + 3];
        chunks.push_back({std::string(file.begin() + long(pos) + 4, file.begin() + long(pos) + 8),
                          std::vector<uint8_t>(file.begin() + long(pos) + 8, file.begin() + long(pos + 8 + n))});
        pos += 12 + n;
    }
    return chunks;
}

// Writes chunks back with correct CRCs (badCrc: the chunk whose CRC is off).
std::vector<uint8_t> JoinChunks(const std::vector<Chunk>& chunks, int badCrc = -1)
{
    std::vector<uint8_t> out = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    for (size_t i = 0; i < chunks.size(); i++) {
        const Chunk& c = chunks[i];
        const size_t at = out.size();
        out.resize(at + 4);
        PutU32BE(out, at, uint32_t(c.data.size()));
        out.insert(out.end(), c.type.begin(), c.type.end());
        out.insert(out.end(), c.data.begin(), c.data.end());
        uint32_t crc = uint32_t(crc32(0, out.data() + at + 4, uInt(c.data.size() + 4)));
        if (int(i) == badCrc)
            crc ^= 1;
        out.resize(out.size() + 4);
        PutU32BE(out, out.size() - 4, crc);
    }
    return out;
}

class PngDecode : public ImageTest {
protected:
    bool Decode(const std::vector<uint8_t>& file, bool reduced = false)
    {
        PngDecoder decoder(file.data(), int32_t(file.size()), &bits, player);
        return decoder.ReadHeader() && decoder.Decode(reduced);
    }
    MemoryImageStore bits;
};

TEST_F(PngDecode, FilesOfOutsideToolsMatchPillow)
{
    for (const char* name : kPngFixtures) {
        for (int version : {10, 13}) {
            const std::string base = std::string(name);
            const bool gammaPair = base.find("gamma") != std::string::npos;
            if (version == 10 && !gammaPair)
                continue;
            SCOPED_TRACE(base + " version " + std::to_string(version));
            SetVersion(version);
            const std::vector<uint8_t> file = ReadFixture(base + ".png");
            const Reference ref = ReadReference(base + ".v" + std::to_string(version) + ".ref");
            MemoryImageStore store;
            PngDecoder decoder(file.data(), int32_t(file.size()), &store, player);
            ASSERT_TRUE(decoder.ReadHeader());
            EXPECT_EQ(decoder.GetWidth(), int(ref.width));
            EXPECT_EQ(decoder.GetHeight(), int(ref.height));
            ASSERT_TRUE(decoder.Decode(false));
            EXPECT_EQ(store.format, ImageStore::kArgb32);
            const bool alpha = base.find("alpha") != std::string::npos || base.find("rgba") != std::string::npos ||
                               base.find("trns") != std::string::npos;
            EXPECT_EQ(store.hasAlpha, alpha);
            EXPECT_EQ(StorePixels(store), ref.pixels);
        EXPECT_EQ(store.uses, 0);
        }
    }
}

TEST_F(PngDecode, ReducedFormatOnlyWithoutAlpha)
{
    ASSERT_TRUE(Decode(ReadFixture("rgb8.png"), true));
    EXPECT_EQ(bits.format, ImageStore::kRgb565);

    MemoryImageStore withAlpha;
    const std::vector<uint8_t> file = ReadFixture("rgba8.png");
    PngDecoder decoder(file.data(), int32_t(file.size()), &withAlpha, player);
    ASSERT_TRUE(decoder.ReadHeader() && decoder.Decode(true));
    EXPECT_EQ(withAlpha.format, ImageStore::kArgb32);
}

TEST_F(PngDecode, BadCrcStopsAtItsChunk)
{
    // The image data split over two IDAT chunks; the second one's CRC is off.
    std::vector<Chunk> chunks = SplitChunks(ReadFixture("rgb8.png"));
    size_t idat = 0;
    while (chunks[idat].type != "IDAT")
        idat++;
    Chunk second = chunks[idat];
    const size_t half = chunks[idat].data.size() / 2;
    second.data.erase(second.data.begin(), second.data.begin() + long(half));
    chunks[idat].data.resize(half);
    chunks.insert(chunks.begin() + long(idat) + 1, second);
    ASSERT_TRUE(Decode(JoinChunks(chunks, int(idat) + 1)));
    const Reference ref = ReadReference("rgb8.v13.ref");
    const std::vector<uint32_t> got = StorePixels(bits);
    EXPECT_EQ(got[0], ref.pixels[0]);
    EXPECT_EQ(got.back(), 0xFF000000u); // never inflated: zero bytes, opaque black
    EXPECT_NE(got, ref.pixels);
    EXPECT_TRUE(Decode(JoinChunks(chunks)));
    EXPECT_EQ(StorePixels(bits), ref.pixels);
}

TEST_F(PngDecode, GammaOfZeroIsIgnored)
{
    std::vector<Chunk> chunks = SplitChunks(ReadFixture("rgb8-gamma2.png"));
    for (Chunk& c : chunks)
        if (c.type == "gAMA")
            c.data.assign(4, 0);
    SetVersion(10);
    ASSERT_TRUE(Decode(JoinChunks(chunks)));
    // Without gamma the pixels are those of the newest rule with a gamma
    // of 1/2.2, which is the identity.
    EXPECT_EQ(StorePixels(bits), ReadReference("rgb8-gamma.v13.ref").pixels);
}

TEST_F(PngDecode, HeaderFieldsAreChecked)
{
    struct Case {
        const char* what;
        uint8_t depth, colorType;
        bool ok;
    };
    const Case cases[] = {
        {"palette at depth 8", 8, 3, true}, {"palette at depth 16", 16, 3, false},
        {"colour type 1", 8, 1, false},     {"colour type 5", 8, 5, false},
        {"colour type 7", 8, 7, false},     {"RGB at depth 4", 4, 2, false},
    };
    const std::vector<Chunk> original = SplitChunks(ReadFixture("palette8.png"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Chunk> chunks = original;
        chunks[0].data[8] = c.depth;
        chunks[0].data[9] = c.colorType;
        const std::vector<uint8_t> file = JoinChunks(chunks);
        PngDecoder decoder(file.data(), int32_t(file.size()), &bits, player);
        EXPECT_EQ(decoder.ReadHeader(), c.ok);
    }
}

TEST_F(PngDecode, HugeSizesAreRefusedBeforeAnyBuffer)
{
    std::vector<Chunk> chunks = SplitChunks(ReadFixture("rgba16.png"));
    PutU32BE(chunks[0].data, 0, 0x3FFFFFFF);
    PutU32BE(chunks[0].data, 4, 0x3FFFFFFF);
    const std::vector<uint8_t> file = JoinChunks(chunks);
    PngDecoder withPlayer(file.data(), int32_t(file.size()), &bits, player);
    EXPECT_FALSE(withPlayer.ReadHeader());
    // Without a player the header passes; the inflate buffer, 2^30 rows of
    // 2^33 bytes, is refused before its size is formed rather than wrapped.
    PngDecoder alone(file.data(), int32_t(file.size()), &bits, nullptr);
    ASSERT_TRUE(alone.ReadHeader());
    EXPECT_FALSE(alone.Decode(false));
    EXPECT_FALSE(bits.HasPixels());

    PutU32BE(chunks[0].data, 0, 0x80000000);
    const std::vector<uint8_t> bit31 = JoinChunks(chunks);
    PngDecoder topBit(bit31.data(), int32_t(bit31.size()), &bits, nullptr);
    EXPECT_FALSE(topBit.ReadHeader());
}

TEST_F(PngDecode, ChunkLengthsNearTheTopDoNotWrap)
{
    std::vector<uint8_t> file = ReadFixture("rgb8.png");
    const std::vector<Chunk> chunks = SplitChunks(file);
    size_t at = 8;
    for (const Chunk& c : chunks) {
        if (c.type == "IDAT")
            break;
        at += 12 + c.data.size();
    }
    for (uint32_t length : {0xFFFFFFFFu, 0xFFFFFFF4u, 0x80000000u}) {
        SCOPED_TRACE(length);
        std::vector<uint8_t> bad = file;
        PutU32BE(bad, at, length);
        PngDecoder decoder(bad.data(), int32_t(bad.size()), &bits, player);
        ASSERT_TRUE(decoder.ReadHeader());
        EXPECT_FALSE(decoder.Decode(false)); // no image data reached
    }
}

TEST_F(PngDecode, StructuralErrorsFail)
{
    const std::vector<Chunk> original = SplitChunks(ReadFixture("palette4-trns.png"));
    auto without = [&](const char* type) {
        std::vector<Chunk> chunks;
        for (const Chunk& c : original)
            if (c.type != type)
                chunks.push_back(c);
        return chunks;
    };
    EXPECT_FALSE(Decode(JoinChunks(without("PLTE"))));
    EXPECT_FALSE(Decode(JoinChunks(without("IDAT"))));
    std::vector<Chunk> longTrns = original;
    for (Chunk& c : longTrns)
        if (c.type == "tRNS")
            c.data.resize(257);
    EXPECT_FALSE(Decode(JoinChunks(longTrns)));
    std::vector<Chunk> oddPalette = original;
    for (Chunk& c : oddPalette)
        if (c.type == "PLTE")
            c.data.pop_back();
    EXPECT_FALSE(Decode(JoinChunks(oddPalette)));
    std::vector<Chunk> damaged = original;
    for (Chunk& c : damaged)
        if (c.type == "IDAT")
            c.data[0] ^= 0xFF; // not a zlib header any more
    EXPECT_FALSE(Decode(JoinChunks(damaged)));
    EXPECT_TRUE(Decode(JoinChunks(original)));
}

TEST_F(PngDecode, TruncatedFilesShowWhatArrived)
{
    const std::vector<uint8_t> file = ReadFixture("rgba8.png");
    for (size_t n = 9; n < file.size(); n += 97) {
        MemoryImageStore store;
        PngDecoder decoder(file.data(), int32_t(n), &store, player);
        if (decoder.ReadHeader())
            decoder.Decode(false); // may succeed or fail; must stay in bounds
    }
}

} // namespace

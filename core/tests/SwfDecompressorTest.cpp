#include "core/SwfDecompressor.h"

#include "core/tests/Fixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

namespace {

// Decodes a compressed body (everything after the 8-byte file header) fed
// in chunks whose sizes `next` gives; false on the first refused chunk.
template <typename NextSize>
bool Decode(SwfDecompressor::Kind kind, const std::vector<uint8_t>& body, uint32_t outputSize,
            std::vector<uint8_t>* out, NextSize next)
{
    SwfDecompressor d;
    d.kind = kind;
    d.SetOutputSize(outputSize);
    out->assign(outputSize, 0);
    int32_t received = 0;
    size_t at = 0;
    bool headerDone = kind == SwfDecompressor::kZlib;
    while (at < body.size()) {
        uint32_t n = static_cast<uint32_t>(std::min<size_t>(next(), body.size() - at));
        const uint8_t* chunk = body.data() + at;
        at += n;
        if (!headerDone) {
            const uint32_t taken = d.AddLzmaHeader(chunk, n, &headerDone);
            chunk += taken;
            n -= taken;
            if (!headerDone)
                continue;
        }
        int32_t produced = 0;
        const int32_t room = static_cast<int32_t>(outputSize) - received;
        const bool ok = kind == SwfDecompressor::kZlib
            ? d.DecodeZlib(chunk, static_cast<int32_t>(n), out->data() + received, room, &produced)
            : d.DecodeLzma(chunk, n, out->data() + received, room, &produced);
        if (!ok)
            return false;
        received += produced;
    }
    out->resize(static_cast<size_t>(received));
    return true;
}

std::vector<uint8_t> Body(const std::vector<uint8_t>& file)
{
    return std::vector<uint8_t>(file.begin() + 8, file.end());
}

uint32_t DeclaredLength(const std::vector<uint8_t>& file)
{
    return file[4] | file[5] << 8 | file[6] << 16 | static_cast<uint32_t>(file[7]) << 24;
}

TEST(SwfDecompressor, ChunkedEqualsWholeForOutsideCompressors)
{
    for (const char* movie : {"video", "mjpeg", "audio"}) {
        const std::vector<uint8_t> plain = ReadFixture(std::string(movie) + ".swf");
        ASSERT_FALSE(plain.empty()) << movie;
        const std::vector<uint8_t> expected = Body(plain);
        for (const char* ext : {".cws", ".zws"}) {
            const std::vector<uint8_t> file = ReadFixture(std::string(movie) + ext);
            // The header is copied from the plain movie (ffmpeg leaves a
            // placeholder length in its audio-only movies).
            ASSERT_EQ(DeclaredLength(file), DeclaredLength(plain));
            const auto kind = ext[1] == 'c' ? SwfDecompressor::kZlib : SwfDecompressor::kLzma;
            std::mt19937 random(7);
            struct Feed {
                const char* name;
                std::function<uint32_t()> next;
            };
            const Feed feeds[] = {
                {"whole", [] { return 1u << 30; }},
                {"one byte", [] { return 1u; }},
                {"random", [&random] { return static_cast<uint32_t>(random() % 700 + 1); }},
            };
            for (const Feed& feed : feeds) {
                SCOPED_TRACE(std::string(movie) + ext + " " + feed.name);
                std::vector<uint8_t> out;
                ASSERT_TRUE(Decode(kind, Body(file), static_cast<uint32_t>(expected.size()), &out, feed.next));
                EXPECT_EQ(out, expected);
            }
        }
    }
}

TEST(SwfDecompressor, LzmaDictionaryIsBoundedByTheOutput)
{
    // A dictionary of 4 GB claimed by the property bytes: decoding still works
    // with a dictionary no larger than the movie.
    std::vector<uint8_t> file = ReadFixture("video.zws");
    ASSERT_GT(file.size(), 17u);
    for (int i = 13; i < 17; i++)
        file[i] = 0xFF;
    const std::vector<uint8_t> plain = ReadFixture("video.swf");
    std::vector<uint8_t> out;
    ASSERT_TRUE(Decode(SwfDecompressor::kLzma, Body(file), static_cast<uint32_t>(plain.size() - 8), &out,
                       [] { return 4096u; }));
    EXPECT_EQ(out, Body(plain));
}

TEST(SwfDecompressor, LzmaRefusesDataPastItsCompressedLength)
{
    std::vector<uint8_t> body = Body(ReadFixture("video.zws"));
    const uint32_t outputSize = static_cast<uint32_t>(ReadFixture("video.swf").size() - 8);
    // Claim half of what the stream holds: the movie is not complete when the
    // claimed length is used up, and the rest is refused.
    const uint32_t compressed = body[0] | body[1] << 8 | body[2] << 16 | static_cast<uint32_t>(body[3]) << 24;
    body[0] = static_cast<uint8_t>(compressed / 2);
    body[1] = static_cast<uint8_t>((compressed / 2) >> 8);
    std::vector<uint8_t> out;
    EXPECT_FALSE(Decode(SwfDecompressor::kLzma, body, outputSize, &out, [] { return 1u << 30; }));
    EXPECT_FALSE(Decode(SwfDecompressor::kLzma, body, outputSize, &out, [] { return 100u; }));
    // Garbage after a corrupt property byte is refused at once.
    std::vector<uint8_t> badProps = Body(ReadFixture("video.zws"));
    badProps[4] = 225;
    EXPECT_FALSE(Decode(SwfDecompressor::kLzma, badProps, outputSize, &out, [] { return 1u << 30; }));
}

TEST(SwfDecompressor, ZlibEdgeCases)
{
    const std::vector<uint8_t> plain = ReadFixture("video.swf");
    std::vector<uint8_t> body = Body(ReadFixture("video.cws"));
    const std::vector<uint8_t> expected = Body(plain);

    // Data after the end of the zlib stream is ignored.
    std::vector<uint8_t> trailing = body;
    trailing.insert(trailing.end(), 100, 0xAB);
    std::vector<uint8_t> out;
    ASSERT_TRUE(Decode(SwfDecompressor::kZlib, trailing, static_cast<uint32_t>(expected.size()), &out,
                       [] { return 1000u; }));
    EXPECT_EQ(out, expected);

    // An inflate call that cannot take its whole chunk (output full) makes
    // the next call fail.
    SwfDecompressor d;
    std::vector<uint8_t> small(100);
    int32_t produced = 0;
    const int32_t half = static_cast<int32_t>(body.size() / 2);
    EXPECT_TRUE(d.DecodeZlib(body.data(), half, small.data(), 100, &produced));
    EXPECT_EQ(produced, 100);
    EXPECT_FALSE(d.DecodeZlib(body.data() + half, 10, small.data(), 100, &produced));

    // Corrupt data.
    std::vector<uint8_t> corrupt = body;
    corrupt[0] ^= 0xFF;
    EXPECT_FALSE(Decode(SwfDecompressor::kZlib, corrupt, static_cast<uint32_t>(expected.size()), &out,
                        [] { return 1u << 30; }));
}

} // namespace

#include "core/SwfStream.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Reader {
    std::vector<uint8_t> bytes;
    SwfStream s;
    explicit Reader(std::vector<uint8_t> b, int32_t length = -2) : bytes(std::move(b))
    {
        s.Attach(bytes.data(), 0, length == -2 ? static_cast<int32_t>(bytes.size()) : length);
    }
};

TEST(SwfStream, TagHeaderForms)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int32_t limit;
        int expected;
        int32_t posAfter;
        int32_t length;
        bool error;
    };
    const Case cases[] = {
        // ShowFrame (code 1, empty): 0x0040.
        {"short empty", {0x40, 0x00}, 2, 1, 2, 0, false},
        {"short body ends at limit", {0x43, 0x00, 1, 2, 3}, 5, 1, 2, 3, false},
        {"short body one byte short", {0x43, 0x00, 1, 2, 3}, 4, SwfStream::kTagNeedsData, 0, 0, false},
        {"one byte only", {0x43}, 1, SwfStream::kTagNeedsData, 0, 0, false},
        {"long form", {0xBF, 0x00, 2, 0, 0, 0, 9, 9}, 8, 2, 6, 2, false},
        {"long length incomplete", {0xBF, 0x00, 2, 0, 0}, 5, SwfStream::kTagNeedsData, 0, 0, false},
        {"long length top bit set", {0xBF, 0x00, 0, 0, 0, 0x80}, 6, SwfStream::kTagBad, 6, 0, false},
        // 0x7FFFFFFF bytes claimed: must not wrap when added to the position.
        {"long length near int max", {0xBF, 0x00, 0xFF, 0xFF, 0xFF, 0x7F}, 6, SwfStream::kTagNeedsData, 0, 0, false},
        // A limit beyond the buffer is cut to the buffer.
        {"limit past buffer", {0x43, 0x00, 1}, 100, SwfStream::kTagNeedsData, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reader r(c.bytes);
        int32_t length = 0;
        EXPECT_EQ(r.s.ReadTagHeader(c.limit, &length), c.expected);
        EXPECT_EQ(r.s.pos, c.posAfter);
        if (c.expected >= 0) {
            EXPECT_EQ(length, c.length);
            EXPECT_EQ(r.s.tagEnd, c.posAfter + c.length);
        }
        EXPECT_EQ(r.s.error != 0, c.error);
    }
}

TEST(SwfStream, BadPositionIsAnError)
{
    Reader r({0x40, 0x00});
    r.s.pos = -1;
    EXPECT_EQ(r.s.ReadTagHeader(2), SwfStream::kTagBad);
    EXPECT_TRUE(r.s.error);
    Reader past({0x40, 0x00});
    past.s.pos = 3;
    EXPECT_EQ(past.s.ReadTagHeader(2), SwfStream::kTagBad);
}

TEST(SwfStream, ByteReadersStopAtTagEnd)
{
    // A tag of 3 bytes followed by more data: no reader may take the next tag's bytes.
    Reader r({0x43, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66});
    ASSERT_EQ(r.s.ReadTagHeader(8), 1);
    EXPECT_EQ(r.s.ReadU16(), 0x2211);
    EXPECT_EQ(r.s.ReadU16(), 0); // only one byte left in the tag
    EXPECT_TRUE(r.s.error);
    EXPECT_EQ(r.s.pos, 4);
    EXPECT_EQ(r.s.ReadU8(), 0x33);
    EXPECT_EQ(r.s.ReadU8(), 0);
    EXPECT_EQ(r.s.pos, 5);
    uint8_t dst[8];
    r.s.pos = 2;
    EXPECT_EQ(r.s.ReadBytes(dst, 8), 3);
    EXPECT_FALSE(r.s.Skip(1));
}

TEST(SwfStream, EncodedU32)
{
    Reader r({0x80, 0x80, 0x80, 0x80, 0x0F, 0x7F});
    EXPECT_EQ(r.s.ReadEncodedU32(), 0xF0000000u);
    EXPECT_EQ(r.s.pos, 5);
    EXPECT_EQ(r.s.ReadEncodedU32(), 127u);
    EXPECT_EQ(r.s.pos, 6);
    Reader cut({0x80, 0x80});
    EXPECT_EQ(cut.s.ReadEncodedU32(), 0u);
    EXPECT_TRUE(cut.s.error);
}

TEST(SwfStream, StringsAreBoundedByTheTag)
{
    Reader r({'a', 'b', 0, 'c', 'd', 'e'});
    const char* s = r.s.GetStringInPlace();
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, "ab");
    EXPECT_EQ(r.s.pos, 3);
    // Three bytes without a NUL before the end: null, error, position kept.
    EXPECT_EQ(r.s.GetStringInPlace(), nullptr);
    EXPECT_TRUE(r.s.error);
    EXPECT_EQ(r.s.pos, 3);

    // A NUL after the tag end is not found.
    Reader t({0x42, 0x00, 'x', 'y', 0});
    ASSERT_EQ(t.s.ReadTagHeader(5), 1);
    EXPECT_FALSE(t.s.SkipString());
    EXPECT_EQ(t.s.GetStringCopy(), nullptr);
}

TEST(SwfStream, Bits)
{
    Reader r({0x12, 0x34, 0x56, 0x78, 0x9A});
    EXPECT_EQ(r.s.GetBits(32), 0x12345678u);
    EXPECT_EQ(r.s.bitBuf, 0u);
    EXPECT_EQ(r.s.pos, 4);

    struct SCase {
        uint8_t byte;
        int32_t value;
    };
    for (SCase c : {SCase{0x80, -16}, SCase{0x78, 15}}) { // 0b10000 and 0b01111 in the top 5 bits
        Reader b({c.byte});
        EXPECT_EQ(b.s.GetSBits(5), c.value);
    }

    // A record of 12 bits: UngetBitBytes leaves pos after the second byte.
    Reader u({0xFF, 0xF0, 0xAA, 0xBB});
    EXPECT_EQ(u.s.GetBits(12), 0xFFFu);
    u.s.UngetBitBytes();
    EXPECT_EQ(u.s.pos, 2);
    EXPECT_EQ(u.s.ReadU8(), 0xAA);
}

TEST(SwfStream, BitRefillPastTheEndReadsZerosAndShows)
{
    // A 3-bit field in the last byte is fine; one past the end shows as pos > length.
    Reader r({0xE0});
    EXPECT_EQ(r.s.GetBits(3), 7u);
    EXPECT_TRUE(r.s.EndBitRecord());
    EXPECT_EQ(r.s.pos, 1);
    EXPECT_FALSE(r.s.error);
    EXPECT_EQ(r.s.GetBits(9), 0u);
    EXPECT_FALSE(r.s.EndBitRecord());
    EXPECT_TRUE(r.s.error);
    // Reading on never touches memory past the buffer (ASan watches).
    for (int i = 0; i < 8; i++)
        r.s.GetBits(32);
}

TEST(SwfStream, Records)
{
    Reader zeroRect({0x00, 0xAA});
    SRECT r = {1, 1, 1, 1};
    EXPECT_TRUE(zeroRect.s.ReadRect(&r));
    EXPECT_EQ(zeroRect.s.pos, 1);
    EXPECT_EQ(r.xmin | r.xmax | r.ymin | r.ymax, 0);

    Reader identity({0x00});
    MATRIX m = {};
    EXPECT_TRUE(identity.s.ReadMatrix(&m));
    EXPECT_EQ(identity.s.pos, 1);
    EXPECT_EQ(m.a, 0x10000);
    EXPECT_EQ(m.d, 0x10000);
    EXPECT_EQ(m.b | m.c | m.tx | m.ty | m.isFloat, 0);

    // Multiply terms only, 10-bit fields (r, g, b = 128, 256, -1) without
    // alpha: alpha stays 256 / 0.
    Reader cx({0x68, 0x80, 0x40, 0x3F, 0xF0});
    CXFORM c = {};
    EXPECT_TRUE(cx.s.ReadColorTransform(&c, false));
    EXPECT_EQ(c.flags, kCxformHasMult);
    EXPECT_EQ(c.rMult, 128);
    EXPECT_EQ(c.gMult, 256);
    EXPECT_EQ(c.bMult, -1);
    EXPECT_EQ(c.aMult, 256);
    EXPECT_EQ(c.aAdd, 0);

    // A rectangle that claims 31-bit fields in a 3-byte buffer.
    Reader cut({0xF8, 0x00, 0x00});
    EXPECT_FALSE(cut.s.ReadRect(&r));
    EXPECT_TRUE(cut.s.error);
}

TEST(SwfStream, SharedBuffersCountReferences)
{
    uint8_t* bytes = AllocBytes(4);
    StreamBuffer* b = StreamBuffer::Create(bytes, 4, true, nullptr);
    ASSERT_NE(b, nullptr);
    {
        SwfStream a;
        a.AttachShared(b, 0, -1);
        EXPECT_EQ(a.tagEnd, 4); // not past a finite buffer
        EXPECT_EQ(b->refCount, 2);
        StreamBuffer* slot = b;
        EXPECT_EQ(StreamBuffer::TakeData(&slot), nullptr); // shared: refused
    }
    EXPECT_EQ(b->refCount, 1);
    StreamBuffer* slot = b;
    EXPECT_EQ(StreamBuffer::TakeData(&slot), bytes);
    EXPECT_EQ(slot, nullptr);
    FreeBytes(bytes);
}

} // namespace

#include "core/SceneLabelData.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// EncodedU32 values and NUL-terminated names, as the tag lays them out.
struct Body {
    std::vector<uint8_t> bytes;
    Body& U(uint32_t v)
    {
        do {
            uint8_t b = v & 0x7F;
            v >>= 7;
            if (v)
                b |= 0x80;
            bytes.push_back(b);
        } while (v);
        return *this;
    }
    Body& S(const char* text)
    {
        do
            bytes.push_back(static_cast<uint8_t>(*text));
        while (*text++);
        return *this;
    }
};

TEST(SceneLabelData, ScenesAndLabels)
{
    Body b;
    b.U(2).U(0).S("Scene 1").U(4).S("Scene 2").U(2).U(0).S("start").U(6).S("end");
    SceneLabelData d;
    ASSERT_TRUE(d.Read(b.bytes.data(), static_cast<int32_t>(b.bytes.size()), 10));
    ASSERT_EQ(d.sceneCount, 2);
    EXPECT_STREQ(d.scenes[0].name, "Scene 1");
    EXPECT_EQ(d.scenes[0].frameCount, 4);
    EXPECT_EQ(d.scenes[1].firstFrame, 4);
    EXPECT_EQ(d.scenes[1].frameCount, 6);
    ASSERT_EQ(d.labelCount, 2);
    EXPECT_EQ(d.labels[1].frame, 6);
    EXPECT_STREQ(d.labels[1].name, "end");

    // One scene at offset 0 in a movie of 10 frames: 10 frames.
    Body one;
    one.U(1).U(0).S("only").U(0);
    ASSERT_TRUE(d.Read(one.bytes.data(), static_cast<int32_t>(one.bytes.size()), 10));
    EXPECT_EQ(d.scenes[0].frameCount, 10);
    EXPECT_EQ(d.labelCount, 0);
}

TEST(SceneLabelData, CorruptCounts)
{
    struct Case {
        const char* name;
        Body body;
    };
    Case cases[] = {
        {"scene count of 2^31", Body().U(0x80000000u)},
        {"scene count beyond the data", Body().U(1000).U(0).S("a")},
        {"label count beyond the data", Body().U(0).U(500).U(1).S("x")},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneLabelData d;
        EXPECT_FALSE(d.Read(c.body.bytes.data(), static_cast<int32_t>(c.body.bytes.size()), 5));
        EXPECT_TRUE(d.corrupt);
        EXPECT_EQ(d.labelCount, 0);
    }
    // A name without its NUL ends the data and flags the string.
    Body cut;
    cut.U(1).U(0);
    cut.bytes.push_back('a');
    cut.bytes.push_back('b');
    SceneLabelData d;
    d.Read(cut.bytes.data(), static_cast<int32_t>(cut.bytes.size()), 5);
    EXPECT_TRUE(d.stringError);
}

} // namespace

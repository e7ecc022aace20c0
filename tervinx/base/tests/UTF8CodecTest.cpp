#include "tervinx/base/UTF8Codec.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tervinx;

namespace {

std::vector<uint16_t> decode(std::vector<uint8_t> bytes, bool strict)
{
    const int32_t n = static_cast<int32_t>(bytes.size());
    const int32_t count = Utf8Codec::toUtf16(bytes.data(), n, nullptr, 0, strict);
    if (count < 0)
        return {0xFFFF, 0xFFFF, 0xFFFF}; // failure marker
    std::vector<uint16_t> out(count);
    EXPECT_EQ(Utf8Codec::toUtf16(bytes.data(), n, out.data(), count, strict), count);
    return out;
}

std::vector<uint8_t> encode(std::vector<uint16_t> units)
{
    const int32_t n = static_cast<int32_t>(units.size());
    const int32_t count = Utf8Codec::fromUtf16(units.data(), n, nullptr, 0);
    if (count < 0)
        return {0xFF};
    std::vector<uint8_t> out(count);
    EXPECT_EQ(Utf8Codec::fromUtf16(units.data(), n, out.data(), count), count); // the count predicts
    return out;
}

const std::vector<uint16_t> kFailed = {0xFFFF, 0xFFFF, 0xFFFF};

TEST(UTF8CodecTest, DecodesWellFormedAndLenientText)
{
    const struct {
        std::vector<uint8_t> bytes;
        std::vector<uint16_t> lenient;
        std::vector<uint16_t> strict;
    } cases[] = {
        {{0xC3, 0xA9}, {0xE9}, {0xE9}},
        {{0xC3}, {0xC3}, kFailed},                          // truncated
        {{0xF0, 0x9F, 0x98, 0x80}, {0xD83D, 0xDE00}, {0xD83D, 0xDE00}},
        {{0xED, 0xA0, 0x80}, {0xD800}, {0xD800}},           // an encoded surrogate passes
        {{0xC0, 0x80}, {0xC0, 0x80}, kFailed},              // overlong
        {{0xE0, 0x80, 0x80}, {0xE0, 0x80, 0x80}, kFailed},
        {{0x80, 0x41}, {0x80, 0x41}, kFailed},              // stray continuation
        {{0xF8, 0x80, 0x80, 0x80}, {0xF8, 0x80, 0x80, 0x80}, kFailed},
        {{0xF4, 0x90, 0x80, 0x80}, {0xD800, 0xDC00}, {0xD800, 0xDC00}}, // U+110000 folds to U+10000's pair
        {{0xE2, 0x82}, {0xE2, 0x82}, kFailed},
        {{}, {}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decode(c.bytes, false), c.lenient);
        EXPECT_EQ(decode(c.bytes, true), c.strict);
    }
    // A pair that does not fit the room left fails the whole conversion.
    const uint8_t smile[] = {0xF0, 0x9F, 0x98, 0x80};
    uint16_t one[1];
    EXPECT_EQ(Utf8Codec::toUtf16(smile, 4, one, 1, false), -1);
    EXPECT_EQ(Utf8Codec::toUtf16(smile, -1, nullptr, 0, false), -1);
}

TEST(UTF8CodecTest, EncodesUnitsAndRepairsBrokenPairs)
{
    const struct {
        std::vector<uint16_t> units;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {{0xD83D, 0xDE00}, {0xF0, 0x9F, 0x98, 0x80}},
        {{0xD83D, 0x0041}, {0xEF, 0xBF, 0xBD}}, // the 0x41 is absorbed
        {{0xD83D}, {0xFF}},                     // a final high surrogate fails
        {{0xDE00}, {0xEF, 0xBF, 0xBD}},
        {{0x41, 0x7FF, 0x800, 0xFFFF}, {0x41, 0xDF, 0xBF, 0xE0, 0xA0, 0x80, 0xEF, 0xBF, 0xBF}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(encode(c.units), c.bytes);
    const uint16_t text[] = {0x41, 0xE9};
    uint8_t small[2];
    EXPECT_EQ(Utf8Codec::fromUtf16(text, 2, small, 2), -1); // 3 bytes needed
}

TEST(UTF8CodecTest, SingleCharacters)
{
    const struct {
        std::vector<uint8_t> bytes;
        bool longForms;
        int32_t length;
        uint32_t codePoint;
    } cases[] = {
        {{0x41}, false, 1, 0x41},
        {{0xC0, 0x80}, true, 0, 0},                 // overlong NUL
        {{0xF0, 0x9F, 0x98, 0x80}, false, 0, 0},
        {{0xF0, 0x9F, 0x98, 0x80}, true, 4, 0x1F600},
        {{0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF}, true, 6, 0x7FFFFFFF},
        {{0xF8, 0x88, 0x80, 0x80, 0x80}, true, 5, 0x200000},
        {{0xF8, 0x87, 0xBF, 0xBF, 0xBF}, true, 0, 0}, // overlong five-byte form
        {{0xE2, 0x82}, true, 0, 0},                   // cut short
        {{0x9F}, true, 0, 0},
        {{}, true, 0, 0},
    };
    for (const auto& c : cases) {
        uint32_t cp = 0;
        EXPECT_EQ(Utf8Codec::decodeChar(c.bytes.data(), static_cast<int32_t>(c.bytes.size()), &cp, c.longForms),
                  c.length);
        if (c.length > 0) {
            EXPECT_EQ(cp, c.codePoint);
        }
    }
    uint8_t out[6];
    EXPECT_EQ(Utf8Codec::encodeChar(0x7FFFFFFF, out), 6);
    EXPECT_EQ(out[0], 0xFD);
    EXPECT_EQ(Utf8Codec::encodeChar(0x80000000u, out), 0);
    // Every length round-trips through decodeChar.
    for (uint32_t cp : {0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xFFFFu, 0x10000u, 0x1FFFFFu, 0x200000u, 0x3FFFFFFu,
                        0x4000000u}) {
        const int32_t n = Utf8Codec::encodeChar(cp, out);
        uint32_t back = 0;
        EXPECT_EQ(Utf8Codec::decodeChar(out, n, &back, true), n) << cp;
        EXPECT_EQ(back, cp);
    }
}

} // namespace

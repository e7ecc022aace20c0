#include "platform/TextConversion.h"

#include "platform/StringHelpers.h"
#include "vxgc/VXAlloc.h"

#include "UtfVectors.h" // made at build time from Python's codecs

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Taken(char* heap)
{
    std::string s = heap ? heap : "<null>";
    if (heap)
        vxFree(heap);
    return s;
}

std::vector<uint16_t> TakenUnits(uint16_t* heap)
{
    std::vector<uint16_t> v;
    if (!heap)
        return v;
    for (size_t i = 0; heap[i]; ++i)
        v.push_back(heap[i]);
    vxFree(heap);
    return v;
}

std::vector<uint16_t> Units(const UtfVector& c)
{
    return std::vector<uint16_t>(c.utf16, c.utf16 + c.utf16Length);
}

std::string Utf8(const UtfVector& c)
{
    return std::string(reinterpret_cast<const char*>(c.utf8), c.utf8Length);
}

std::vector<uint16_t> Swapped(const UtfVector& c)
{
    std::vector<uint16_t> v;
    for (size_t i = 0; i <= c.utf16Length; ++i)
        v.push_back(static_cast<uint16_t>((c.utf16[i] >> 8) | (c.utf16[i] << 8)));
    return v;
}

TEST(TextConversion, WellFormedTextMatchesPythonBothWays)
{
    for (const UtfVector& c : kWellFormedVectors) {
        SCOPED_TRACE(c.name);
        const char* utf8 = reinterpret_cast<const char*>(c.utf8);
        EXPECT_EQ(Taken(UTF16ToUTF8String(c.utf16, false)), Utf8(c));
        EXPECT_EQ(Taken(UTF16ToUTF8StringN(c.utf16, c.utf16Length, false)), Utf8(c));
        EXPECT_EQ(WideStrLen(c.utf16), c.utf16Length);
        size_t count = 99;
        EXPECT_EQ(TakenUnits(UTF8ToUTF16String(utf8, &count)), Units(c));
        EXPECT_EQ(count, c.utf16Length);
        EXPECT_TRUE(IsValidUTF8(utf8));

        // The encoding numbers of ConvertToUTF8: 2 little-endian, 1 big-endian.
        EXPECT_EQ(Taken(ConvertToUTF8(reinterpret_cast<const char*>(c.utf16), 2)), Utf8(c));
        std::vector<uint16_t> swapped = Swapped(c);
        EXPECT_EQ(Taken(ConvertToUTF8(reinterpret_cast<const char*>(swapped.data()), 1)), Utf8(c));
        EXPECT_EQ(Taken(UTF16ToUTF8String(swapped.data(), true)), Utf8(c));
        EXPECT_EQ(Taken(ConvertToUTF8(utf8, 0)), Utf8(c));
    }
}

TEST(TextConversion, IllFormedUTF8DecodesLikePythonsReplacement)
{
    for (const UtfVector& c : kIllFormedVectors) {
        SCOPED_TRACE(c.name);
        const char* utf8 = reinterpret_cast<const char*>(c.utf8);
        EXPECT_EQ(TakenUnits(UTF8ToUTF16String(utf8)), Units(c));
        EXPECT_FALSE(IsValidUTF8(utf8));
    }
    EXPECT_TRUE(IsValidUTF8(nullptr));
    size_t count = 99;
    EXPECT_EQ(TakenUnits(UTF8ToUTF16String(nullptr, &count)), std::vector<uint16_t>{});
    EXPECT_EQ(count, 0u);
}

TEST(TextConversion, LoneSurrogates)
{
    struct Case {
        std::vector<uint16_t> units;
        const char* expected;
    };
    const Case cases[] = {
        {{0xD800, 'a', 0}, "\xEF\xBF\xBD" "a"},        // high without low: U+FFFD
        {{0xD83D, 0}, "\xEF\xBF\xBD"},                  // high at the end
        {{0xDC00, 0}, "\xED\xB0\x80"},                  // low alone keeps its own form
        {{0xDBFF, 0xDBFF, 0xDC00, 0}, "\xEF\xBF\xBD\xF4\x8F\xB0\x80"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Taken(UTF16ToUTF8String(c.units.data(), false)), c.expected);
    // Counted text ends where the count says, even inside a pair.
    const uint16_t pair[] = {0xD83D, 0xDE00, 0};
    EXPECT_EQ(Taken(UTF16ToUTF8StringN(pair, 1, false)), "\xEF\xBF\xBD");
}

TEST(TextConversion, ConvertToUTF8Dispatch)
{
    const uint16_t emptyUnits[] = {0};
    EXPECT_EQ(Taken(ConvertToUTF8(nullptr, 0)), "");
    EXPECT_EQ(Taken(ConvertToUTF8(nullptr, 2)), "");
    EXPECT_EQ(Taken(ConvertToUTF8("", 0)), "");
    EXPECT_EQ(Taken(ConvertToUTF8(reinterpret_cast<const char*>(emptyUnits), 1)), "");
    EXPECT_EQ(Taken(ConvertToUTF8("", 6)), "");
    EXPECT_EQ(Taken(ConvertToUTF8("abc", 7)), "");
    EXPECT_EQ(Taken(ConvertToUTF8("abc", -1)), "");
    EXPECT_EQ(Taken(ConvertToUTF8("plain ascii", 6)), "plain ascii");
    EXPECT_EQ(Taken(ConvertToUTF8("caf\xE9 \x80", 3)), "caf\xC3\xA9 \xE2\x82\xAC"); // Windows-1252

    // 16-bit text handed over at an odd address still converts.
    alignas(2) char buffer[8] = {'x', 'A', 0, 'B', 0, 0, 0};
    EXPECT_EQ(Taken(ConvertToUTF8(buffer + 1, 2)), "AB");

    EXPECT_EQ(Taken(PlatformConvertToUTF8(nullptr)), "");
    EXPECT_EQ(Taken(PlatformConvertToUTF8("d\xC3\xA9j\xC3\xA0")), "d\xC3\xA9j\xC3\xA0"); // valid UTF-8 as it is
    char* legacy = PlatformConvertToUTF8("caf\xE9");
    EXPECT_TRUE(IsValidUTF8(legacy));
    vxFree(legacy);
}

TEST(TextConversion, UTF8SequenceLength)
{
    const int cases[][2] = {
        {0x00, 1}, {0x7F, 1}, {0x80, 1}, {0xBF, 1}, {0xC0, 2}, {0xDF, 2}, {0xE0, 3}, {0xEF, 3},
        {0xF0, 4}, {0xF7, 4}, {0xF8, 5}, {0xFB, 5}, {0xFC, 6}, {0xFF, 6},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UTF8SequenceLength(static_cast<uint8_t>(c[0])), c[1]) << c[0];
}

} // namespace

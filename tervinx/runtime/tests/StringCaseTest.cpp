// Case maps of single units and strings, and the scoped UTF-8 / UTF-16
// copies with their position conversions.

#include "tervinx/runtime/StringCaseMap.h"

#include "tervinx/runtime/StUTF8String.h"
#include "tervinx/runtime/String.h"
#include "VMTestSupport.h"

#include <string>

using namespace tervinx;
using namespace tervinxTest;

TEST(StringCaseMap, UnitsMapByRangeRuleOrException)
{
    struct Case {
        uint16_t unit, lower, upper;
    } cases[] = {
        {'A', 'a', 'A'},       {'z', 'z', 'Z'},       {0xD7, 0xD7, 0xD7},       {0xF7, 0xF7, 0xF7},
        {0xC0, 0xE0, 0xC0},    {0xB5, 0xB5, 0xB5},    {0xDF, 0xDF, 0xDF},       {0xFF, 0xFF, 0x0178},
        {0x0131, 0x0131, 0x49}, {0x0130, 0x69, 0x0130}, {0x10A0, 0x10D0, 0x10A0}, {0x10D0, 0x10D0, 0x10D0},
        {0x0100, 0x0101, 0x0100}, {0x0101, 0x0101, 0x0100}, {0x0220, 0x0220, 0x0220}, {0x0391, 0x03B1, 0x0391},
        {0x03C9, 0x03C9, 0x03A9}, {0x2126, 0x03C9, 0x2126}, {0xFF21, 0xFF41, 0xFF21}, {0x1F08, 0x1F00, 0x1F08},
        {0x1FBC, 0x1FB3, 0x1FBC}, {0x1FB3, 0x1FB3, 0x1FBC}, {0x0482, 0x0482, 0x0482}, {0x4E00, 0x4E00, 0x4E00},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toLowerUnit(c.unit), c.lower) << std::hex << c.unit;
        EXPECT_EQ(toUpperUnit(c.unit), c.upper) << std::hex << c.unit;
    }
}

TEST_F(VMTest, CaseChangeOfStringsWidensForYAcuteAndKeepsUnchangedReceivers)
{
    withCore([&](AvmCore* core) {
        const char yDiaeresis[] = "\xFF";
        String* y = core->newStringLatin1(yDiaeresis, 1);
        String* upper = y->toUpperCase();
        EXPECT_EQ(upper->getWidth(), 1);
        EXPECT_EQ(upper->charAt(0), 0x0178);
        EXPECT_EQ(y->toLowerCase(), y);

        String* lower = core->newStringLatin1("already lower");
        EXPECT_EQ(lower->toLowerCase(), lower);
        String* mixed = core->newStringLatin1("MiXeD \xC9t\xE9");
        EXPECT_TRUE(mixed->toLowerCase()->equalsLatin1("mixed \xE9t\xE9"));
        EXPECT_TRUE(mixed->toUpperCase()->equalsLatin1("MIXED \xC9T\xC9"));
        EXPECT_TRUE(mixed->toUpperCase()->is8Bit());
        EXPECT_EQ(core->constant(kstr_empty)->toUpperCase(), core->constant(kstr_empty));

        EXPECT_TRUE(mixed->matchesLatin1IgnoreCase("mixed", 5, 0));
        EXPECT_TRUE(mixed->matchesLatin1IgnoreCase("\xC9T\xC9", 3, 6));
        EXPECT_FALSE(mixed->matchesLatin1IgnoreCase("\xC9T\xC9X", 4, 6)); // runs past the end
        EXPECT_FALSE(mixed->matchesLatin1IgnoreCase("mixed", 5, 99));
    });
}

TEST_F(VMTest, UTF8CopiesOfBothWidths)
{
    withCore([&](AvmCore* core) {
        {
            StUTF8String none(nullptr);
            StUTF8String empty(core->constant(kstr_empty));
            EXPECT_EQ(none.length(), 0);
            EXPECT_EQ(none.c_str(), empty.c_str()); // the shared empty text
            EXPECT_STREQ(empty.c_str(), "");
        }
        String* eAcute = core->newStringLatin1("x\xE9", 2);
        {
            StUTF8String copy(eAcute);
            EXPECT_EQ(copy.length(), 3);
            EXPECT_EQ(std::string(copy.c_str()), "x\xC3\xA9");
            EXPECT_FALSE(eAcute->hasAsciiHint());
        }
        String* ascii = core->newStringLatin1("plain ascii")->substring(1, 9);
        EXPECT_FALSE(ascii->hasAsciiHint());
        {
            StUTF8String copy(ascii);
            EXPECT_EQ(std::string(copy.c_str()), "lain asc");
        }
        EXPECT_TRUE(ascii->hasAsciiHint()); // recorded by the scan

        const uint16_t wide[] = {'a', 0xD83D, 0xDE00, 0x20AC};
        StUTF8String pair(String::createUTF16(core, wide, 4, String::k16));
        EXPECT_EQ(std::string(pair.c_str()), "a\xF0\x9F\x98\x80\xE2\x82\xAC");

        // A high surrogate as the last unit keeps the text before it.
        const uint16_t loneHigh[] = {'o', 'k', 0xD800};
        StUTF8String cut(String::createUTF16(core, loneHigh, 3, String::k16));
        EXPECT_EQ(std::string(cut.c_str()), "ok\xEF\xBF\xBD");
        EXPECT_EQ(cut.length(), 5);

        StUTF16String units(eAcute);
        ASSERT_EQ(units.length(), 2);
        EXPECT_EQ(units.c_str()[1], 0xE9);
        EXPECT_EQ(units.c_str()[2], 0);
    });
}

TEST_F(VMTest, IndexableCopyConvertsPositionsBothWays)
{
    withCore([&](AvmCore* core) {
        // U+1F600 (one 4-byte sequence), then "ab", U+00E9 (2 bytes), "cdef".
        const uint16_t text[] = {0xD83D, 0xDE00, 'a', 'b', 0xE9, 'c', 'd', 'e', 'f'};
        StIndexableUTF8String s(String::createUTF16(core, text, 9, String::k16));
        EXPECT_EQ(s.toUtf8Index(1), 4);
        EXPECT_EQ(s.toIndex(4), 1);
        // Forwards, backwards (restart), forwards again.
        EXPECT_EQ(s.toUtf8Index(5), 9);
        EXPECT_EQ(s.toUtf8Index(2), 5);
        EXPECT_EQ(s.toUtf8Index(7), 11);
        EXPECT_EQ(s.toIndex(9), 5);
        EXPECT_EQ(s.toIndex(6), 3);
        EXPECT_EQ(s.toIndex(0), 0);

        StIndexableUTF8String ascii(core->newStringLatin1("all ascii"));
        EXPECT_EQ(ascii.toUtf8Index(4), 4);
        EXPECT_EQ(ascii.toIndex(7), 7);
    });
}

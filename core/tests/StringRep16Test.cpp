// Classic 16-bit strings: lazy concatenation, the code-page rule, the
// makers and the wide buffer.

#include "core/tests/TestPlatformPlayer.h"

#include "core/StringRep16.h"
#include "vxgc/GCEntryFrame.h"
#include "vxgc/VXAlloc.h"

#include <climits>
#include <cmath>
#include <string>
#include <unistd.h>

using namespace coreTest;

namespace {

std::u16string units(StringRep16* s) { return std::u16string(reinterpret_cast<const char16_t*>(s->GetBuffer()), size_t(s->Length())); }

class ClassicStrings : public PlayerTest {
protected:
    void SetUp() override
    {
        PlayerTest::SetUp();
        ASSERT_TRUE(makePlayer());
    }
    StringRep16* make(const char* text, int version = 6) { return MakeStringRep16(player, text, version); }
};

TEST_F(ClassicStrings, ConcatenationChainsFlattenOnceAndReadRight)
{
    inGC([&] {
        StringRep16* a = make("ab");
        StringRep16* s = a;
        StringRep16::Concat(s, make("cd"));
        StringRep16* ab = s;
        StringRep16::Concat(s, make("e"));
        StringRep16* abc = s;
        StringRep16::Concat(s, make("fgh"));
        EXPECT_FALSE(s->IsFlat());
        EXPECT_EQ(s->Length(), 8);
        EXPECT_EQ(s->CharCodeAt(5), double('f'));
        EXPECT_TRUE(s->IsFlat());
        const uint16_t* flat = s->GetBuffer();
        EXPECT_EQ(units(s), u"abcdefgh");
        EXPECT_EQ(s->GetBuffer(), flat); // joined once
        // The intermediate nodes still read their own text.
        EXPECT_EQ(units(abc), u"abcde");
        EXPECT_EQ(units(ab), u"abcd");
        // An empty side makes no new object.
        StringRep16* same = s;
        StringRep16::Concat(same, player->GetEmptyString());
        EXPECT_EQ(same, s);
        StringRep16* empty = player->GetEmptyString();
        StringRep16::Concat(empty, s);
        EXPECT_EQ(empty, s);
    });
}

TEST_F(ClassicStrings, CodePageFlagsCompareOnlyWhenBothAreAscii)
{
    inGC([&] {
        EXPECT_TRUE(StringRep16::Equals(make("abc", 5), make("abc", 6)));
        EXPECT_EQ(make("abc", 5)->Compare(make("abc", 6)), 0);
        // Non-ASCII units alike but flags different: not equal.
        const uint16_t text[] = {0xE9, 'x', 0};
        StringRep16* old = MakeStringRep16FromWide(player, text, 5);
        StringRep16* fresh = MakeStringRep16FromWide(player, text, 6);
        EXPECT_FALSE(StringRep16::Equals(old, fresh));
        EXPECT_EQ(old->Compare(fresh), 1);
        EXPECT_TRUE(StringRep16::Equals(old, MakeStringRep16FromWide(player, text, 4)));
        EXPECT_EQ(old->CompareToText(text, true), 0);
        EXPECT_EQ(old->CompareToText(text, false), 1);
        EXPECT_EQ(old->CompareToText(nullptr, true), -1);
        EXPECT_TRUE(StringRep16::Equals(player->GetEmptyString(), nullptr));
    });
}

TEST_F(ClassicStrings, CharCodeAtOutsideTheText)
{
    inGC([&] {
        StringRep16* old = make("ab", 5);
        StringRep16* fresh = make("ab", 6);
        EXPECT_EQ(old->CharCodeAt(2), 0.0);
        EXPECT_TRUE(std::isnan(fresh->CharCodeAt(2)));
        EXPECT_TRUE(std::isnan(old->CharCodeAt(-1)));
        EXPECT_TRUE(std::isnan(fresh->CharCodeAt(-1)));
    });
}

TEST_F(ClassicStrings, FindCharStartsWithAndSubstrings)
{
    inGC([&] {
        EXPECT_EQ(make("a:b")->FindChar(':', 0), 1);
        EXPECT_EQ(make("ab:")->FindChar(':', 0), -1);
        EXPECT_EQ(make("xb:c")->FindChar(':', 1), 1);
        EXPECT_TRUE(make("xmlns:a")->StartsWithAscii("xmlns"));
        EXPECT_TRUE(make("xml")->StartsWithAscii("xmlns"));
        EXPECT_FALSE(make("xmp")->StartsWithAscii("xmlns"));
        StringRep16* s = make("hello");
        EXPECT_EQ(StringRep16::MakeSubstring(s, 2, 2), player->GetEmptyString());
        EXPECT_EQ(StringRep16::MakeSubstring(s, 3, 1), player->GetEmptyString());
        EXPECT_EQ(units(StringRep16::MakeSubstring(s, 1, 3)), u"el");
        EXPECT_EQ(units(StringRep16::MakeSubstring(s, 2, -1)), u"llo");
        EXPECT_TRUE(StringRep16::SubstringEquals(s, 1, 3, make("el")));
        EXPECT_FALSE(StringRep16::SubstringEquals(s, 1, 3, make("ex")));
        EXPECT_TRUE(StringRep16::SubstringEquals(make("hello", 5), 1, 3, make("el", 5)));
        // An end past the text: no match, and nothing read beyond it.
        EXPECT_FALSE(StringRep16::SubstringEquals(s, 3, 9, make("lo\xC3\xA9xyz")));
        EXPECT_EQ(units(StringRep16::MakeSubstring(s, 3, 99)), u"lo");
    });
}

TEST_F(ClassicStrings, MakersOnBothSidesOfTheStackBuffer)
{
    inGC([&] {
        for (size_t length : {255u, 256u, 300u}) {
            std::string text;
            for (size_t i = 0; i < length; i++)
                text += char('a' + i % 26);
            // A two-byte character at the end crosses the boundary too.
            text.replace(length - 2, 2, "\xC3\xA9");
            StringRep16* s = make(text.c_str());
            EXPECT_EQ(s->Length(), int(length - 1)) << length;
            EXPECT_EQ(s->GetBuffer()[length - 2], 0xE9) << length;
            char* back = s->CopyUTF8();
            EXPECT_EQ(std::string(back), text);
            vxFree(back);
        }
        EXPECT_EQ(make(""), player->GetEmptyString());
        EXPECT_EQ(make(nullptr), player->GetEmptyString());
        EXPECT_EQ(MakeStringRep16FromCharCode(player, 0, 6), player->GetEmptyString());
        EXPECT_EQ(units(MakeStringRep16FromCharCode(player, 65536 + 66, 6)), u"B");
        EXPECT_EQ(units(MakeStringRep16FromCharCode(player, -1, 6)), u"\xFFFF");
        // Old content keeps its 8-bit form in the system code page.
        StringRep16* old = make("caf\xE9", 5);
        EXPECT_TRUE(old->IsCodePage());
        EXPECT_EQ(old->GetBuffer()[3], 0xE9);
        char* c = old->CopyCString();
        EXPECT_STREQ(c, "caf\xE9");
        vxFree(c);
    });
}

TEST_F(ClassicStrings, CaseConversion)
{
    inGC([&] {
        const uint16_t mixed[] = {'A', 'b', 0xC9, 0x3A3, 0};
        StringRep16* s = MakeStringRep16FromWide(player, mixed);
        EXPECT_EQ(units(s->ToLowerCase()), u"ab\u00E9\u03C3");
        EXPECT_EQ(units(s->ToUpperCase()), u"AB\u00C9\u03A3");
        StringRep16* lower = make("abc");
        EXPECT_EQ(lower->GetLowerCaseForm(), lower);
        StringRep16* upper = make("ABC");
        StringRep16* form = upper->GetLowerCaseForm();
        EXPECT_EQ(units(form), u"abc");
        EXPECT_EQ(form->m_lower, form);
        EXPECT_EQ(player->Intern("abc").GetName(), form);
    });
}

TEST(WideStringBuffer, GrowsAndStaysTerminated)
{
    WideStringBuffer b;
    b.Init(4);
    b.AppendUnit('a');
    b.AppendUnit('b');
    b.AppendUnit('c');
    EXPECT_EQ(b.m_capacity, 4);
    b.AppendUnit('d'); // length 3 + 1 reaches the capacity: doubled first
    EXPECT_EQ(b.m_capacity, 8);
    const uint16_t more[] = {'e', 'f', 'g', 'h', 'i'};
    b.AppendUnits(more, 5);
    EXPECT_EQ(b.m_capacity, 5 + 16 + 1);
    EXPECT_EQ(b.m_length, 9);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(b.m_buf)), u"abcdefghi");
    b.Free();
}

// ---- Lengths that cannot be allocated end in the too-large abort ----

TEST_F(ClassicStrings, ConcatenationLengthCannotWrap)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            int concatenations = 0;
            bool aborted = false;
            VXgc::runInEntryFrame(
                [&] {
                    VXgc::GCEnterScope scope(gc);
                    // 1 Mi units, concatenated 2048 times at the cost of one
                    // small node each: the length would pass 2^31.
                    std::u16string big(1 << 20, u'x');
                    StringRep16* unit = MakeStringRep16FromUnits(player, reinterpret_cast<const uint16_t*>(big.c_str()),
                                                                 int(big.size()));
                    StringRep16* s = unit;
                    for (int i = 0; i < 4096; i++) {
                        StringRep16::Concat(s, unit);
                        concatenations++;
                    }
                },
                [&] { aborted = true; });
            if (!aborted)
                _exit(1);
            _exit(concatenations == 2046 ? 42 : 2 + concatenations % 100);
        },
        testing::ExitedWithCode(42), "");
}

TEST_F(ClassicStrings, WideBufferGrowthCannotWrap)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            bool aborted = false;
            VXgc::runInEntryFrame(
                [&] {
                    WideStringBuffer b;
                    b.Init(16);
                    const uint16_t unit = 'x';
                    // The count is checked before anything is read.
                    b.AppendUnits(&unit, INT_MAX - 8);
                },
                [&] { aborted = true; });
            _exit(aborted ? 42 : 1);
        },
        testing::ExitedWithCode(42), "");
}

} // namespace

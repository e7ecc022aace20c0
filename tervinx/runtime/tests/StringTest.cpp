// Strings: widths chosen by the creators, shared empty and one-character
// strings, dependent substrings, in-place append, comparison that stays
// inside both strings, index parsing and hashing.

#include "tervinx/runtime/String.h"

#include "VMTestSupport.h"

#include <cstring>
#include <memory>
#include <string>

using namespace tervinx;
using namespace tervinxTest;

namespace {

std::u16string units(const String* s)
{
    std::u16string out;
    for (int32_t i = 0; i < s->length(); i++)
        out.push_back(char16_t(s->charAt(i)));
    return out;
}

std::u16string u16(const char* latin1)
{
    std::u16string out;
    for (const char* p = latin1; *p; p++)
        out.push_back(char16_t(uint8_t(*p)));
    return out;
}

} // namespace

TEST_F(VMTest, CreatorsPickTheWidthAndRejectMalformedTextOnlyWhenStrict)
{
    withCore([&](AvmCore* core) {
        const uint8_t latinFF[] = {0xFF};
        String* s = String::createLatin1(core, reinterpret_cast<const char*>(latinFF), 1);
        EXPECT_TRUE(s->is8Bit());
        EXPECT_EQ(s->charAt(0), 0xFF);

        struct Utf8Case {
            const char* what;
            std::string bytes;
            bool strict;
            int32_t width; // -1: null expected
            std::u16string text;
        } utf8[] = {
            {"U+00FF forces 16 bits", "\xC3\xBF", false, 1, u"\u00FF"},
            {"U+00FE stays 8 bits", "a\xC3\xBE", false, 0, u"a\u00FE"},
            {"stray continuation, lenient", "a\x80", false, 0, u"a\u0080"},
            {"stray continuation, strict", "a\x80", true, -1, u""},
            {"truncated sequence, lenient", "\xE2\x82", false, 0, u"\u00E2\u0082"},
            {"four bytes give a pair", "\xF0\x9F\x98\x80", true, 1, u"\U0001F600"},
            {"0xF8 lead, strict", "\xF8\x80\x80\x80\x80", true, -1, u""},
            {"three-byte", "\xE2\x82\xAC!", true, 1, u"\u20AC!"},
        };
        for (const Utf8Case& c : utf8) {
            String* r = String::createUTF8(core, reinterpret_cast<const uint8_t*>(c.bytes.data()),
                                           int32_t(c.bytes.size()), String::kAuto, false, c.strict);
            if (c.width < 0) {
                EXPECT_EQ(r, nullptr) << c.what;
                continue;
            }
            ASSERT_NE(r, nullptr) << c.what;
            EXPECT_EQ(r->getWidth(), c.width) << c.what;
            EXPECT_EQ(units(r), c.text) << c.what;
        }
        // 8 bits requested for text that needs 16: no string.
        EXPECT_EQ(String::createUTF8(core, reinterpret_cast<const uint8_t*>("\xE2\x82\xAC"), 3, String::k8), nullptr);

        const uint16_t loneHighAtEnd[] = {'a', 0xD800};
        const uint16_t pair[] = {0xD83D, 0xDE00};
        const uint16_t narrow[] = {'h', 0xE9};
        EXPECT_EQ(String::createUTF16(core, loneHighAtEnd, 2, String::kAuto, false, true), nullptr);
        String* lenient = String::createUTF16(core, loneHighAtEnd, 2, String::kAuto, false, false);
        ASSERT_NE(lenient, nullptr);
        EXPECT_EQ(units(lenient), std::u16string(u"a\xD800"));
        EXPECT_EQ(String::createUTF16(core, pair, 2, String::kAuto, false, true)->getWidth(), 1);
        EXPECT_EQ(String::createUTF16(core, pair, 2, String::k8), nullptr);
        String* narrowed = String::createUTF16(core, narrow, 2);
        EXPECT_TRUE(narrowed->is8Bit());
        EXPECT_EQ(units(narrowed), std::u16string(u"h\u00E9"));
    });
}

TEST_F(VMTest, ShortResultsAreTheSharedEmptyAndOneCharacterStrings)
{
    withCore([&](AvmCore* core) {
        String* empty = core->constant(kstr_empty);
        EXPECT_EQ(core->newStringLatin1("", 0), empty);
        EXPECT_EQ(core->newStringUTF8(reinterpret_cast<const uint8_t*>("x"), 1), core->charStringOrNull('x'));
        EXPECT_EQ(core->newStringFromCString(nullptr), empty);
        const uint16_t u[] = {0x1234};
        EXPECT_EQ(core->newStringEndianUTF16(false, u, 0), empty);
        EXPECT_EQ(core->newStringEndianUTF16(false, u, 0), empty);

        String* s = core->newStringLatin1("ab\xE9");
        EXPECT_EQ(s->substring(0, 3), s);
        EXPECT_EQ(s->substring(3, 2), empty);
        EXPECT_EQ(s->substring(-5, 1), core->charStringOrNull('a'));
        String* high = s->substring(2, 3);
        EXPECT_TRUE(high->isDependent());
        EXPECT_EQ(high->charAt(0), 0xE9);
    });
}

TEST_F(VMTest, ByteSwappedUTF16IsSwappedUnitByUnit)
{
    withCore([&](AvmCore* core) {
        const uint16_t swapped[] = {0x4100, 0xAC20}; // "A", U+20AC in the other byte order
        EXPECT_EQ(units(core->newStringEndianUTF16(false, swapped, 2)), std::u16string(u"A\u20AC"));
        // Long enough to need temporary memory beyond the stack buffer.
        std::u16string big(3000, u'\x5A00');
        String* s = core->newStringEndianUTF16(false, reinterpret_cast<const uint16_t*>(big.data()), 3000);
        EXPECT_EQ(units(s), std::u16string(3000, u'Z'));
    });
}

TEST_F(VMTest, SubstringOfSubstringSharesTheFirstMaster)
{
    withCore([&](AvmCore* core) {
        String* master = core->newStringLatin1("0123456789abcdef");
        String* a = master->substring(2, 14);
        String* b = a->substring(3, 8);
        EXPECT_EQ(b->master(), master);
        EXPECT_EQ(b->dependentOffset(), 5);
        EXPECT_EQ(units(b), u16("56789"));
    });
}

TEST_F(VMTest, AppendGrowsInPlaceOnlyAtTheUsedEnd)
{
    withCore([&](AvmCore* core) {
        String* a = core->newStringLatin1("hello")->append(core->newStringLatin1(" world"));
        ASSERT_TRUE(a->isDynamic()); // a copy with spare room
        EXPECT_GT(a->charsLeft(), 0u);

        String* ab = a->appendChars(nullptr, "!", 1, String::k8);
        EXPECT_EQ(ab->master(), a);
        // a itself no longer ends at the used end: appending to it copies.
        String* ac = a->appendChars(nullptr, "?", 1, String::k8);
        EXPECT_NE(ac->master(), a);
        EXPECT_EQ(units(ab), u16("hello world!"));
        EXPECT_EQ(units(ac), u16("hello world?"));
        EXPECT_EQ(units(a), u16("hello world"));

        // The dependent result keeps growing in the same buffer.
        String* abd = ab->appendChars(nullptr, "!!", 2, String::k8);
        EXPECT_EQ(abd->master(), a);
        EXPECT_EQ(units(abd), u16("hello world!!!"));

        const uint16_t euro = 0x20AC;
        String* wide = a->appendChars(nullptr, &euro, 1, String::k16);
        EXPECT_EQ(wide->getWidth(), 1);
        EXPECT_NE(wide->master(), a);
        EXPECT_EQ(units(wide), std::u16string(u"hello world\u20AC"));

        // Repeated concatenation: one buffer in place most of the time.
        String* acc = core->constant(kstr_empty);
        std::u16string expect;
        for (int i = 0; i < 2000; i++) {
            const char c = char('a' + i % 26);
            acc = String::concatStrings(acc, core->charStringOrNull(uint8_t(c)));
            expect.push_back(char16_t(c));
        }
        EXPECT_EQ(units(acc), expect);
        EXPECT_EQ(String::concatStrings(nullptr, a), a);
        EXPECT_EQ(a->append(nullptr), a);
    });
}

TEST_F(VMTest, CompareOrdersAcrossWidthsAndNeverReadsPastTheOtherString)
{
    withCore([&](AvmCore* core) {
        const uint16_t abc16[] = {'a', 'b', 'c', 0x100};
        String* abc = core->newStringLatin1("abc");
        String* abcWide = String::createUTF16(core, abc16, 3, String::k16);
        String* abd = core->newStringLatin1("abd");
        String* ab = core->newStringLatin1("ab");
        EXPECT_EQ(abc->compare(abcWide), 0);
        EXPECT_GT(abc->compare(abd), 0); // abd sorts after abc
        EXPECT_LT(abd->compare(abc), 0);
        EXPECT_LT(abc->compare(ab), 0);
        EXPECT_GT(ab->compare(abc), 0);
        EXPECT_EQ(abc->compare(abc), 0);

        // A range from the middle of other: "xxabc" from 2 holds only 3 units,
        // fewer than this string's 6. Over exactly sized memory so that a
        // read past its end is caught.
        std::unique_ptr<char[]> exact(new char[5]);
        std::memcpy(exact.get(), "xxabc", 5);
        String* other = String::createStatic(gc, exact.get(), 5, String::k8, false);
        String* abcdef = core->newStringLatin1("abcdef");
        EXPECT_LT(abcdef->compare(other, 2, 0), 0);
        EXPECT_EQ(abc->compare(other, 2, 0), 1); // the final test uses other's whole length
        EXPECT_EQ(abcdef->compare(other, 5, 0), -1); // start at the end
        EXPECT_NE(abcdef->compare(other, 9, 0), 0);
    });
}

TEST_F(VMTest, SearchAndEqualityWithRawText)
{
    withCore([&](AvmCore* core) {
        String* s = core->newStringLatin1("abcabc");
        String* bc = core->newStringLatin1("bc");
        String* empty = core->constant(kstr_empty);
        struct Case {
            const char* what;
            int32_t got;
            int32_t want;
        } cases[] = {
            {"indexOf", s->indexOfString(bc, 0), 1},
            {"indexOf from 2", s->indexOfString(bc, 2), 4},
            {"indexOf past end", s->indexOfString(bc, 99), -1},
            {"indexOf empty", s->indexOfString(empty, 3), 3},
            {"indexOf null", s->indexOfString(nullptr, 0), -1},
            {"lastIndexOf", s->lastIndexOfString(bc), 4},
            {"lastIndexOf from 3", s->lastIndexOfString(bc, 3), 1},
            {"lastIndexOf negative start", s->lastIndexOfString(bc, -1), -1},
            {"lastIndexOf longer", bc->lastIndexOfString(s), -1},
            {"indexOfCharCode", s->indexOfCharCode('c', 3, 6), 5},
            {"indexOfLatin1", s->indexOfLatin1("ca", 2, 0, 6), 2},
            {"indexOfLatin1 range too short", s->indexOfLatin1("ca", 2, 0, 3), -1},
        };
        for (const Case& c : cases)
            EXPECT_EQ(c.got, c.want) << c.what;
        EXPECT_TRUE(s->matchesLatin1("abc", 3, 3));
        EXPECT_FALSE(s->matchesLatin1("abcd", 4, 3)); // would run past the end
        EXPECT_TRUE(s->equalsLatin1("abcabc"));
        EXPECT_FALSE(s->equalsLatin1("abcab"));
        const uint16_t u[] = {'b', 'c'};
        EXPECT_TRUE(bc->equalsUTF16(u, 2));
        EXPECT_TRUE(String_equals(nullptr, nullptr));
        EXPECT_FALSE(String_equals(s, nullptr));
        EXPECT_TRUE(core->newStringLatin1(" \t\r\n")->isWhitespace());
        EXPECT_TRUE(empty->isWhitespace());
        EXPECT_FALSE(core->newStringLatin1(" x")->isWhitespace());
    });
}

TEST_F(VMTest, IndexAndIntegerNamesParseCanonicalDigitsOnly)
{
    withCore([&](AvmCore* core) {
        struct Case {
            const char* text;
            bool index;
            uint32_t value;
            bool intAtom;
        } cases[] = {
            {"0", true, 0, true},
            {"01", false, 0, false},
            {"268435455", true, 268435455, true},
            {"268435456", true, 268435456, false},
            {"4294967294", true, 4294967294u, false},
            {"4294967295", false, 0, false},
            {"99999999999", false, 0, false},
            {"", false, 0, false},
            {"12a", false, 0, false},
            {"-1", false, 0, false},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text);
            // Twice each: the second answer comes from the cache in the flags.
            for (int pass = 0; pass < 2; pass++) {
                String* s = core->newStringLatin1(c.text);
                for (int again = 0; again < 2; again++) {
                    uint32_t v = 12345;
                    EXPECT_EQ(s->parseIndex(&v), c.index);
                    if (c.index) {
                        EXPECT_EQ(v, c.value);
                    }
                    const Atom a = s->getIntAtom();
                    EXPECT_EQ(a != 0, c.intAtom);
                    if (c.intAtom) {
                        EXPECT_EQ(a, intptrToAtomUnchecked(intptr_t(c.value)));
                    }
                }
            }
        }
        // A dependent string parses without caching in the master field.
        String* dep = core->newStringLatin1("x123")->substring(1, 4);
        uint32_t v = 0;
        EXPECT_TRUE(dep->parseIndex(&v));
        EXPECT_EQ(v, 123u);
        EXPECT_EQ(units(dep), u16("123"));
    });
}

TEST_F(VMTest, HashesAgreeAcrossWidthsAndDigits)
{
    withCore([&](AvmCore* core) {
        const uint16_t wide[] = {'1', '2', '3'};
        String* narrow = core->newStringLatin1("123");
        EXPECT_EQ(narrow->hashCode(), String::hashUintDigits(123));
        EXPECT_EQ(String::createUTF16(core, wide, 3, String::k16)->hashCode(), narrow->hashCode());
        EXPECT_EQ(String::hashUTF16Units(wide, 3), narrow->hashCode());
        EXPECT_EQ(String::hashLatin1Bytes(reinterpret_cast<const uint8_t*>("123"), 3), narrow->hashCode());
        EXPECT_EQ(String::hashUintDigits(0), 48);
        EXPECT_EQ(core->constant(kstr_empty)->hashCode(), 0);
        // Long texts exercise the arithmetic shift of negative values.
        String* longText = core->newStringLatin1("a fairly long text whose hash wraps around");
        EXPECT_EQ(longText->hashCode(),
                  String::hashLatin1Bytes(reinterpret_cast<const uint8_t*>("a fairly long text whose hash wraps around"),
                                          longText->length()));
    });
}

TEST_F(VMTest, FixDependentCopiesOnlyMuchShorterWindows)
{
    withCore([&](AvmCore* core) {
        std::string text(110, 'q');
        for (size_t i = 0; i < text.size(); i++)
            text[i] = char('a' + i % 26);
        String* master = core->newStringLatin1(text.c_str());
        String* near = master->substring(5, 105);
        String* small = master->substring(10, 60);
        near->fixDependentString();
        small->fixDependentString();
        EXPECT_TRUE(near->isDependent());
        EXPECT_TRUE(small->isDynamic());
        EXPECT_EQ(small->master(), nullptr);
        EXPECT_EQ(units(small), u16(text.substr(10, 50).c_str()));

        static const char kStatic[] = "static text inside a block";
        String* st = String::createStatic(gc, kStatic, int32_t(sizeof(kStatic) - 1), String::k8, false);
        static const char kElsewhere[16] = {};
        st->makeDynamicIfInside(kElsewhere, sizeof(kElsewhere)); // elsewhere: untouched
        EXPECT_TRUE(st->isStatic());
        st->makeDynamicIfInside(kStatic, sizeof(kStatic));
        EXPECT_TRUE(st->isDynamic());
        EXPECT_EQ(units(st), u16(kStatic));
    });
}

namespace {

// Leaves only a substring reachable: the master lives through the
// substring's trace.
__attribute__((noinline)) String* substringOfTemporary(AvmCore* core)
{
    std::string text(300, 'm');
    text += "tail";
    return core->newStringLatin1(text.c_str())->substring(290, 304);
}

} // namespace

TEST_F(VMTest, ASubstringKeepsItsMasterAliveThroughCollections)
{
    withCore([&](AvmCore* core) {
        String* volatile sub = substringOfTemporary(core);
        gc->collect();
        gc->collect();
        EXPECT_EQ(units(sub), u16("mmmmmmmmmmtail"));
    });
}

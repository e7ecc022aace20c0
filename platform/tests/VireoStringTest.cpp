#include "platform/VireoString.h"

#include "vxgc/VXAlloc.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>

namespace {

std::string Text(const VireoString& s)
{
    return s.m_buf ? std::string(s.m_buf, static_cast<size_t>(s.m_len)) : "<null>";
}

std::string Fmt(const char* format, ...)
{
    VireoString s;
    va_list args;
    va_start(args, format);
    s.AppendFormatV(format, args);
    va_end(args);
    return Text(s);
}

std::string Taken(char* heap)
{
    std::string s = heap ? heap : "<null>";
    if (heap)
        vxFree(heap);
    return s;
}

// A string of `len` 'x' bytes in a buffer of exactly `capacity` bytes.
VireoString Filled(int capacity, int len)
{
    VireoString s(capacity);
    std::string text(static_cast<size_t>(len), 'x');
    s.Set(text.c_str(), -1);
    return s;
}

TEST(VireoString, EmptyTextsShareOneReadOnlyBuffer)
{
    VireoString a("");
    VireoString b(nullptr);
    VireoString c("abc");
    c.Set("abc", 0);
    for (VireoString* s : {&a, &b, &c}) {
        EXPECT_TRUE(s->IsOnSharedEmpty());
        EXPECT_EQ(s->m_len, 0);
        EXPECT_EQ(s->m_size, 1);
        s->Clear(); // frees nothing (freeing the shared buffer would trip the sanitizer)
        EXPECT_EQ(s->m_buf, nullptr);
        EXPECT_EQ(s->m_size, 0);
    }
    VireoString d("");
    d.Wipe(); // on the shared buffer only clears it
    EXPECT_EQ(d.m_buf, nullptr);
    VireoString e("");
    EXPECT_STREQ(e.m_buf, "");

    VireoString secret("password");
    secret.Wipe();
    EXPECT_EQ(secret.m_buf, nullptr);
}

TEST(VireoString, SetReusesLargeBuffersAndCopiesOverlappingText)
{
    VireoString s(64);
    char* buffer = s.m_buf;
    s.Set("hello world", -1);
    EXPECT_EQ(s.m_buf, buffer);
    s.Set("hi", -1);
    EXPECT_EQ(s.m_buf, buffer);
    EXPECT_EQ(s.m_size, 64);
    EXPECT_EQ(Text(s), "hi");

    s.Set("abcdef", 3);
    EXPECT_EQ(Text(s), "abc");
    s.Set("abc", 100); // a count beyond the text means all of it
    EXPECT_EQ(Text(s), "abc");

    s.Set("hello world", -1);
    s.Set(s.m_buf + 6, -1); // overlapping source
    EXPECT_EQ(Text(s), "world");

    VireoString exact("abc");
    EXPECT_EQ(exact.m_size, 4);
    exact.Set("abcd", -1); // too small: a new buffer of exactly count + 1
    EXPECT_EQ(exact.m_size, 5);
}

TEST(VireoString, GrowthRule)
{
    struct Case {
        const char* what;
        int capacity, len, append;
        int expectedSize;
    };
    const Case cases[] = {
        {"one byte at 1023 of 1024", 1024, 1023, 1, 1536},
        {"one byte at 999 of 1000", 1000, 999, 1, 1256},
        {"five bytes into 10 of 16", 16, 10, 5, 272}, // 10 + 5 + 1 = 16 does not fit with its NUL
        {"four bytes into 10 of 16", 16, 10, 4, 16},
        {"1000 bytes into 2000 of 4096", 4096, 2000, 1000, 4096},
        {"3000 bytes into 2000 of 4096", 4096, 2000, 3000, 5001 + 2048},
    };
    for (const Case& c : cases) {
        VireoString s = Filled(c.capacity, c.len);
        ASSERT_EQ(s.m_size, c.capacity) << c.what;
        std::string more(static_cast<size_t>(c.append), 'y');
        if (c.append == 1)
            s.AppendChar('y');
        else
            EXPECT_EQ(s.AppendString(more.c_str()), c.append) << c.what;
        EXPECT_EQ(s.m_size, c.expectedSize) << c.what;
        EXPECT_EQ(s.m_len, c.len + c.append) << c.what;
        EXPECT_EQ(s.m_buf[s.m_len], '\0') << c.what;
    }

    VireoString fresh;
    EXPECT_EQ(fresh.AppendString(""), 0);
    EXPECT_EQ(fresh.m_size, 257); // even an empty append gives a buffer
    EXPECT_EQ(Text(fresh), "");
    EXPECT_EQ(fresh.AppendString(nullptr), 0);
    EXPECT_EQ(fresh.AppendN("abcdef", 2), 2);
    EXPECT_EQ(fresh.AppendN("ab", 10), 2);
    EXPECT_EQ(Text(fresh), "abab");
}

TEST(VireoString, AppendingItsOwnTextAcrossGrowth)
{
    VireoString s("abc");
    ASSERT_EQ(s.m_size, 4);
    s.AppendString(s.m_buf); // growth replaces the buffer being read
    EXPECT_EQ(Text(s), "abcabc");

    VireoString t("ab");
    t.AppendFormat("%s-%s", t.m_buf, t.m_buf);
    EXPECT_EQ(Text(t), "abab-ab");

    VireoString u("a b");
    u.AppendUrlEncoded(u.m_buf, 6, true, false);
    EXPECT_EQ(Text(u), "a ba+b");
}

TEST(VireoString, AppendInt)
{
    struct Case {
        int value, radix;
        const char* expected;
    };
    const Case cases[] = {
        {-255, 16, "ffffff01"}, {-255, 10, "-255"}, {-255, 37, ""}, {5, 1, ""}, {0, 2, "0"},
        {INT_MIN, 10, "-2147483648"}, {35, 36, "z"}, {5, 2, "101"}, {-1, 2, "11111111111111111111111111111111"},
    };
    for (const Case& c : cases) {
        VireoString s;
        s.AppendInt(c.value, c.radix);
        EXPECT_EQ(s.m_buf ? Text(s) : "", c.expected) << c.value << " radix " << c.radix;
    }

    const struct {
        int value, width;
        const char* expected;
    } padded[] = {{5, 2, "05"}, {123, 2, "123"}, {-5, 4, "00-5"}, {-5, 2, "-5"}, {0, 0, "0"}};
    for (const auto& c : padded) {
        VireoString s;
        s.AppendIntPadded(c.value, c.width);
        EXPECT_EQ(Text(s), c.expected) << c.value << " width " << c.width;
    }
}

TEST(VireoString, FormatCodes)
{
    EXPECT_EQ(Fmt("%2:%2", 7, 30), "07:30");
    EXPECT_EQ(Fmt("%b%b", 0, 2), "ft");
    EXPECT_EQ(Fmt("%q%d", 4), "4"); // unknown code: dropped, takes no argument
    EXPECT_EQ(Fmt("abc%"), "abc");
    EXPECT_EQ(Fmt("100%%"), "100%");
    EXPECT_EQ(Fmt("[%s|%s]", "x", static_cast<const char*>(nullptr)), "[x|]");
    EXPECT_EQ(Fmt("%x %x", 0xBEEFu, 0u), "beef 0");
    EXPECT_EQ(Fmt("%p %p", static_cast<void*>(nullptr), reinterpret_cast<void*>(0x1234)), "0x0 0x1234");
    EXPECT_EQ(Fmt("%c%c", 'O', 'K'), "OK");
    EXPECT_EQ(Fmt("%3|%3", "%20xyz", "ab"), "%20|ab"); // a short text stops at its end
    EXPECT_EQ(Fmt("%d %d", INT_MIN, -7), "-2147483648 -7");
    EXPECT_EQ(Fmt("%f", 2.5), "2.5");

    VireoString s("old");
    s.Format("%d", 1);
    EXPECT_EQ(Text(s), "1");
    s.Format("[%s]", s.m_buf); // clearing first must not lose the argument
    EXPECT_EQ(Text(s), "[1]");
}

TEST(VireoString, NumberTextWithoutAndWithTheCoreFormatter)
{
    struct Case {
        double value;
        const char* expected;
    };
    const Case cases[] = {
        {0.1, "0.1"}, {0.1 + 0.2, "0.3"}, {123.456, "123.456"}, {0.00001, "0.00001"}, {0.000001, "1e-6"},
        {1e15, "1e+15"}, {1e21, "1e+21"}, {1.5e300, "1.5e+300"}, {-2.5, "-2.5"}, {2147483648.0, "2147483648"},
        {-2147483648.0, "-2147483648"}, {-0.0, "0"}, {12345678901234567.0, "1.23456789012346e+16"},
        {NAN, "NaN"}, {INFINITY, "Infinity"}, {-INFINITY, "-Infinity"}, {1e14 + 0.5, "100000000000000"},
    };
    for (const Case& c : cases) {
        VireoString s;
        s.AppendDouble(c.value);
        EXPECT_EQ(Text(s), c.expected) << c.expected;
    }

    SetDoubleToStringHandler([](double) { return StrDup("core"); });
    EXPECT_EQ(Fmt("%f", 1.0), "core");
    SetDoubleToStringHandler([](double) { return StrDup(""); });
    VireoString empty;
    empty.AppendDouble(1.0);
    EXPECT_EQ(empty.m_buf, nullptr); // empty text appends nothing
    SetDoubleToStringHandler(nullptr);
}

TEST(VireoString, UrlAndHighByteEscaping)
{
    struct Case {
        const char* text;
        int swfVersion;
        bool spaceAsPlus;
        const char* expected;
    };
    const Case cases[] = {
        {"a b&c", 6, true, "a+b%26c"},
        {"a b&c", 6, false, "a%20b%26c"},
        {"\xC3\xA9~-_.", 6, false, "%C3%A9%7E%2D%5F%2E"}, // valid UTF-8 passes the code-page step unchanged
        {"\xE9", 5, false, "%E9"},                          // SWF 5: bytes as they are
    };
    for (const Case& c : cases) {
        VireoString s;
        s.AppendUrlEncoded(c.text, c.swfVersion, c.spaceAsPlus, true);
        EXPECT_EQ(Text(s), c.expected) << c.text;
    }
    VireoString none;
    none.AppendUrlEncoded(nullptr, 6, true, true);
    EXPECT_EQ(none.m_buf, nullptr);

    VireoString high;
    high.AppendEscapedHighBytes("a/\xC3\xA9 ", 5);
    EXPECT_EQ(Text(high), "a/%C3%A9 ");
}

TEST(VireoString, EscapeToNewString)
{
    struct Case {
        const char* text;
        const char* safe;    // EscapeToNewString(true)
        const char* plain;   // EscapeToNewString(false)
        const char* highOnly; // EscapeHighBytesToNewString
    };
    const Case cases[] = {
        {"a-b c", "a-b%20c", "a-b c", "a-b c"},
        {"\xC3\xA9", "%C3%A9", "%C3%A9", "%C3%A9"},
        {"x\xE2\x82", "x%E2%82", "x%E2%82", "x%E2%82"}, // cut short by the end
        {"\xC3" "A", "%C3%41", "%C3%41", "%C3%41"},    // the lead byte claims the next byte
        {"\x80/", "%80%2F", "\x80/", "%80/"},            // a stray continuation byte stands alone
    };
    for (const Case& c : cases) {
        VireoString s(c.text);
        EXPECT_EQ(Taken(s.EscapeToNewString(true)), c.safe) << c.text;
        EXPECT_EQ(Taken(s.EscapeToNewString(false)), c.plain) << c.text;
        EXPECT_EQ(Taken(s.EscapeHighBytesToNewString()), c.highOnly) << c.text;
    }
    VireoString empty("");
    EXPECT_EQ(empty.EscapeToNewString(true), nullptr);
    VireoString cleared;
    EXPECT_EQ(cleared.EscapeHighBytesToNewString(), nullptr);
}

TEST(VireoString, QueryPairs)
{
    const char* names[] = {"a", "b", nullptr, "c"};
    const char* values[] = {"1", "x y", "skipped", nullptr};
    struct Case {
        const char* start;
        bool noLeadingSeparator;
        const char* expected;
    };
    const Case cases[] = {
        {"page.php", false, "page.php?a=1&b=x+y"},
        {"page.php?id=3", false, "page.php?id=3&a=1&b=x+y"},
        {"", true, "a=1&b=x+y"},
    };
    for (const Case& c : cases) {
        VireoString s(c.start);
        bool first = s.QueryStartsNew();
        for (int i = 0; i < 4; ++i) {
            if (!names[i] || !values[i])
                continue;
            s.AppendQueryPair(names[i], values[i], first, c.noLeadingSeparator, 6, false);
            first = false;
        }
        EXPECT_EQ(Text(s), c.expected) << c.start;
    }
}

TEST(VireoString, EqualityTreatsNullAndEmptyApart)
{
    VireoString cleared1, cleared2, empty(""), abc("abc"), abc2("abc");
    EXPECT_FALSE(cleared1.Equals(empty));
    EXPECT_FALSE(empty.Equals(cleared1));
    EXPECT_TRUE(cleared1.Equals(cleared2));
    EXPECT_TRUE(abc.Equals(abc2));
    EXPECT_TRUE(abc.Equals(abc));
    EXPECT_FALSE(abc.Equals(empty));
    EXPECT_TRUE(cleared1.Equals(static_cast<const char*>(nullptr)));
    EXPECT_FALSE(cleared1.Equals(""));
    EXPECT_FALSE(abc.Equals(static_cast<const char*>(nullptr)));
    EXPECT_TRUE(abc.Equals("abc"));

    VireoString copy(cleared1);
    EXPECT_EQ(copy.m_buf, nullptr);
    abc2 = cleared1;
    EXPECT_EQ(abc2.m_buf, nullptr);
    abc = abc;
    EXPECT_EQ(Text(abc), "abc");
}

TEST(VireoString, QueriesAndEdits)
{
    VireoString s("ab\xE9");
    EXPECT_EQ(s.CharCodeAt(2), -23);
    EXPECT_EQ(s.CharCodeAt(0), 'a');
    EXPECT_TRUE(std::isnan(s.CharCodeAt(3)));
    EXPECT_TRUE(std::isnan(s.CharCodeAt(-1)));

    VireoString letters("abcdef");
    const struct {
        int start, end;
        const char* expected;
    } subs[] = {{2, -1, "cdef"}, {0, 5, "abcdef"}, {1, 1, "b"}, {4, 2, "<null>"}, {0, 6, "<null>"},
                {-1, 2, "<null>"}, {6, -1, "<null>"}, {2, -2, "<null>"}};
    for (const auto& c : subs)
        EXPECT_EQ(Text(letters.Substring(c.start, c.end)), c.expected) << c.start << ".." << c.end;

    EXPECT_EQ(letters.Truncate(-1), nullptr);
    EXPECT_EQ(letters.Truncate(6), nullptr);
    EXPECT_EQ(letters.Truncate(4), letters.m_buf);
    EXPECT_EQ(Text(letters), "abcd");

    VireoString padded("x y \t\r\n ");
    padded.TrimTrailingWhitespace();
    EXPECT_EQ(Text(padded), "x y");
    VireoString blank(" \n");
    blank.TrimTrailingWhitespace();
    EXPECT_EQ(Text(blank), "");

    VireoString mixed("Ab\xC9z-9");
    mixed.ToLowerCase();
    EXPECT_EQ(Text(mixed), "ab\xC9z-9");
    mixed.ToUpperCase();
    EXPECT_EQ(Text(mixed), "AB\xC9Z-9");
}

TEST(VireoString, FromCharCode)
{
    const struct {
        double code;
        const char* expected;
    } cases[] = {{65, "A"}, {65.9, "A"}, {321, "A"}, {-191, "A"}, {0, ""}, {-0.5, ""}, {256, ""}, {40000, ""},
                 {-40000, ""}, {NAN, ""}, {INFINITY, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(Text(VireoString::FromCharCode(c.code)), c.expected) << c.code;
}

TEST(StringHelpers, HexDigits)
{
    EXPECT_EQ(HexDigitChar(0x3A), 'A');
    EXPECT_EQ(HexDigitChar(9), '9');
    const struct {
        int c, value;
    } values[] = {{'0', 0}, {'9', 9}, {'A', 10}, {'f', 15}, {'g', -1}, {'/', -1}, {':', -1}, {'@', -1}, {0xC1, -1}};
    for (const auto& c : values) {
        EXPECT_EQ(HexCharValue(c.c), c.value) << c.c;
        EXPECT_EQ(IsHexDigit(c.c), c.value >= 0) << c.c;
    }
    uint8_t out = 0x77;
    EXPECT_EQ(DecodeHexPair('x', '1', &out), 0);
    EXPECT_EQ(DecodeHexPair('2', 'z', &out), 1);
    EXPECT_EQ(out, 0x77);
    EXPECT_EQ(DecodeHexPair('e', '9', &out), 2);
    EXPECT_EQ(out, 0xE9);
}

TEST(StringHelpers, PrefixesAndComparisons)
{
    const char* url = "HTTP://host";
    EXPECT_EQ(StripPrefixNoCase(url, "http://"), url + 7);
    EXPECT_EQ(StripPrefix(url, "http://"), nullptr);
    EXPECT_EQ(StripPrefix(url, "HTTP"), url + 4);
    EXPECT_EQ(StripPrefixNoCase("ht", "http"), nullptr);
    EXPECT_EQ(StripPrefixNoCase(nullptr, "a"), nullptr);
    EXPECT_EQ(StripPrefixNoCase("a", nullptr), nullptr);
    EXPECT_EQ(StripPrefixNoCase("\xC9t\xC9", "\xE9"), nullptr); // no folding above ASCII

    const uint16_t wide[] = {'F', 'i', 'l', 'E', ':', 0};
    EXPECT_EQ(StripPrefixNoCase16(wide, "file:"), wide + 5);
    EXPECT_EQ(StripPrefix16(wide, "file:"), nullptr);
    const uint16_t notAscii[] = {0x0149, 0}; // low byte 'I' must not fold
    EXPECT_EQ(StripPrefixNoCase16(notAscii, "i"), nullptr);

    EXPECT_TRUE(StrEqualNoCase("Content-Type", "content-TYPE"));
    EXPECT_FALSE(StrEqualNoCase("a", nullptr));
    EXPECT_LT(StrCompareNoCase("abc", "ABD"), 0);
    EXPECT_GT(StrCompareNoCase("abcd", "ABC"), 0);
    EXPECT_EQ(StrCompareNoCase("ab", "AB"), 0);
    EXPECT_NE(StrCompareNoCase("\xC9", "\xE9"), 0);
    EXPECT_EQ(StrNCompareNoCase("abcX", "ABCy", 3), 0);
    EXPECT_EQ(StrNCompareNoCase("a", "b", 0), 0);
    EXPECT_EQ(StrNCompareNoCase("ab", "ab", 10), 0);
    EXPECT_TRUE(StrEqualMaybeNoCase("A", "a", false));
    EXPECT_FALSE(StrEqualMaybeNoCase("A", "a", true));
    EXPECT_FALSE(StrEqualMaybeNoCase(nullptr, nullptr, true));
}

TEST(StringHelpers, ParseDecimalInt)
{
    const struct {
        const char* text;
        int value;
    } cases[] = {{"-123abc", -123}, {"42", 42}, {"", 0}, {"abc", 0}, {"-", 0}, {"+5", 0}, {"007", 7},
                 {"2147483648", INT_MIN}, {"4294967297", 1}}; // wraps in 32 bits
    for (const auto& c : cases) {
        EXPECT_EQ(ParseDecimalInt(c.text), c.value) << c.text;
        std::u16string wide(c.text, c.text + std::strlen(c.text));
        EXPECT_EQ(ParseDecimalInt16(reinterpret_cast<const uint16_t*>(wide.c_str())), c.value) << c.text;
    }
    EXPECT_EQ(ParseDecimalInt(nullptr), 0);
}

TEST(StringHelpers, Searching)
{
    const char* text = "a.b.c";
    EXPECT_EQ(StrFindChar(text, '.'), text + 1);
    EXPECT_EQ(StrFindLastChar(text, '.'), text + 3);
    EXPECT_EQ(StrIndexOfChar(text, 'c'), 4);
    EXPECT_EQ(StrIndexOfChar(text, 'z'), -1);
    EXPECT_EQ(StrFindChar(nullptr, 'a'), nullptr);
    EXPECT_EQ(StrFindLastChar("", 'a'), nullptr);

    EXPECT_EQ(StrFindString(text, "b.c"), text + 2);
    EXPECT_EQ(StrFindString(text, ""), text);
    EXPECT_EQ(StrFindString(text, nullptr), text);
    EXPECT_EQ(StrFindString(text, "x"), nullptr);
    EXPECT_EQ(StrIndexOf(text, "c"), 4);
    EXPECT_EQ(StrIndexOf(text, ""), 0);
    EXPECT_EQ(StrIndexOf(nullptr, "a"), -1);
    EXPECT_EQ(StrIndexOf(text, "cc"), -1);
}

TEST(StringHelpers, HeapCopies)
{
    EXPECT_EQ(StrDup(nullptr), nullptr);
    EXPECT_EQ(StrDupN(nullptr, 3), nullptr);
    EXPECT_EQ(StrConcat("a", nullptr), nullptr);
    EXPECT_EQ(Taken(StrDup("abc")), "abc");
    EXPECT_EQ(Taken(StrConcat("ab", "cd")), "abcd");
    EXPECT_EQ(Taken(StrAlloc(10)), "");

    char* bytes = StrDupN("a\0b", 3); // exactly n bytes, NULs included
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::memcmp(bytes, "a\0b\0", 4), 0);
    vxFree(bytes);
}

} // namespace

// Text encodings against Python's codecs (TextVectors.h), plus the
// documented edge cases of the conversions, the 16-bit string routines and
// the character-set names.

#include "core/TextEncoding.h"

#include "TextVectors.h"

#include "vxgc/VXAlloc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

std::vector<uint16_t> Units(std::initializer_list<uint16_t> u) { return u; }

std::vector<uint16_t> Decode(const char* bytes, size_t n, size_t capacity, size_t* result)
{
    std::vector<uint16_t> out(capacity + 1, 0xEEEE);
    *result = UTF8ToUTF16(bytes, n, out.data(), capacity);
    return out;
}

TEST(TextEncoding, RoundTripsMatchPythonCodecs)
{
    for (const TextCase& c : kTextCases) {
        EXPECT_EQ(UTF8ToUTF16(c.utf8, c.bytes, nullptr, 0), c.count) << c.utf8;
        std::vector<uint16_t> units(c.count + 1);
        ASSERT_EQ(UTF8ToUTF16(c.utf8, c.bytes, units.data(), c.count), c.count) << c.utf8;
        EXPECT_EQ(std::memcmp(units.data(), c.units, c.count * 2), 0) << c.utf8;

        std::vector<char> bytes(c.bytes + 1);
        ASSERT_EQ(UTF16ToUTF8(c.units, c.count, bytes.data(), c.bytes), c.bytes) << c.utf8;
        EXPECT_EQ(std::memcmp(bytes.data(), c.utf8, c.bytes), 0) << c.utf8;
        EXPECT_GE(UTF16ToUTF8(c.units, c.count, nullptr, 0), c.bytes);

        uint16_t* created = CreateUTF16FromUTF8(c.utf8);
        if (c.bytes == 0) {
            ASSERT_NE(created, nullptr);
            EXPECT_EQ(created[0], 0);
        } else {
            ASSERT_NE(created, nullptr) << c.utf8;
            EXPECT_EQ(std::memcmp(created, c.units, (c.count + 1) * 2), 0) << c.utf8;
        }
        char* back = CreateUTF8FromUTF16(created, false);
        EXPECT_STREQ(back, c.utf8);
        vxFree(back);
        vxFree(created);
    }
}

TEST(TextEncoding, IllFormedInputMatchesReplacementDecoding)
{
    for (const TextCase& c : kIllFormedCases) {
        std::vector<uint16_t> units(c.bytes + 1);
        const size_t n = UTF8ToUTF16(c.utf8, c.bytes, units.data(), c.bytes);
        ASSERT_EQ(n, c.count) << c.utf8;
        EXPECT_EQ(std::memcmp(units.data(), c.units, n * 2), 0) << c.utf8;
    }
    // No ill-formed sequence decodes to a character that means something:
    // an overlong '/' and a lead byte swallowing '<' both give U+FFFD.
    uint16_t first, second;
    EXPECT_EQ(DecodeUTF8Char("\xC0\xAF", "\xC0\xAF" + 2, &first, &second), 1);
    EXPECT_EQ(first, 0xFFFD);
    const char* swallow = "\xC3<";
    EXPECT_EQ(DecodeUTF8Char(swallow, swallow + 2, &first, &second), 1);
    EXPECT_EQ(first, 0xFFFD);
}

TEST(TextEncoding, DocumentedDecoding)
{
    uint16_t first, second;
    const char* euro = "\xE2\x82\xAC";
    EXPECT_EQ(DecodeUTF8Char(euro, euro + 3, &first, &second), 3);
    EXPECT_EQ(first, 0x20AC);
    const char* smile = "\xF0\x9F\x98\x80";
    EXPECT_EQ(DecodeUTF8Char(smile, smile + 4, &first, &second), 4);
    EXPECT_EQ(first, 0xD83D);
    EXPECT_EQ(second, 0xDE00);
    EXPECT_EQ(DecodeUTF8Char(euro, euro + 2, &first, &second), 0); // cut by the end
    EXPECT_EQ(first, 0xFFFD);
    const char* surrogate = "\xED\xA0\x80";
    EXPECT_EQ(DecodeUTF8Char(surrogate, surrogate + 3, &first, &second), 1);
    EXPECT_EQ(first, 0xFFFD);

    // A stray continuation byte: itself, through the prefix copy and after a
    // multi-byte sequence alike.
    uint16_t* created = CreateUTF16FromUTF8("\x80\xC3\xA9\x80");
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(std::vector<uint16_t>(created, created + 4), Units({0x80, 0xE9, 0x80, 0}));
    vxFree(created);

    // "a" and a lone lead byte: counting says 0, converting ends with a 0.
    size_t result;
    EXPECT_EQ(UTF8ToUTF16("a\xE2", 2, nullptr, 0), 0u);
    std::vector<uint16_t> out = Decode("a\xE2", 2, 4, &result);
    EXPECT_EQ(result, 2u);
    EXPECT_EQ(out[0], 'a');
    EXPECT_EQ(out[1], 0);
    // No room for that 0 unit: nothing is written past the capacity.
    out = Decode("ab\xE2", 3, 2, &result);
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[2], 0xEEEE);
    // Units that do not fit.
    out = Decode("\xF0\x9F\x98\x80", 4, 1, &result);
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(CreateUTF16FromUTF8("\xE2"), nullptr);
}

TEST(TextEncoding, DocumentedEncoding)
{
    const uint16_t pair[] = {0xD83D, 0xDE00};
    EXPECT_EQ(UTF16ToUTF8(pair, 2, nullptr, 0), 6u);
    char bytes[8] = {};
    EXPECT_EQ(UTF16ToUTF8(pair, 2, bytes, sizeof bytes), 4u);
    EXPECT_EQ(std::memcmp(bytes, "\xF0\x9F\x98\x80", 4), 0);
    EXPECT_EQ(UTF16ToUTF8(pair, 2, bytes, 3), 0u);
    EXPECT_EQ(bytes[0], 0);

    const uint16_t lone[] = {0xD800, 'a', 0xDC00};
    EXPECT_EQ(UTF16ToUTF8(lone, 3, bytes, sizeof bytes), 7u);
    EXPECT_EQ(std::memcmp(bytes, "\xEF\xBF\xBD" "a" "\xED\xB0\x80", 7), 0);
    EXPECT_EQ(EncodeUTF8Unit(0x20AC, 0, bytes, bytes + 2), 0);
    EXPECT_EQ(EncodeUTF8Unit(0x20AC, 0, bytes, bytes + 3), 3);

    const uint16_t bigEndian[] = {0x4100, 0xAC20, 0};
    char* text = CreateUTF8FromUTF16(bigEndian, true);
    EXPECT_STREQ(text, "A\xE2\x82\xAC");
    vxFree(text);
    uint16_t* swapped = CopyUTF16(bigEndian, 1201);
    EXPECT_EQ(std::vector<uint16_t>(swapped, swapped + 3), Units({0x41, 0x20AC, 0}));
    vxFree(swapped);
}

TEST(TextEncoding, SequenceHelpers)
{
    const char* text = "a\xE2\x82\xAC" "b";
    EXPECT_EQ(UTF8BackUp(text + 5, 1, text), text + 4);
    EXPECT_EQ(UTF8BackUp(text + 5, 2, text), text + 1);
    EXPECT_EQ(UTF8BackUp(text + 5, 3, text), text);
    EXPECT_EQ(UTF8BackUp(text + 5, 4, text), nullptr);
    EXPECT_EQ(UTF8BackUp(text + 5, 0, text), text + 5);
    EXPECT_TRUE(IsAscii(nullptr));
    EXPECT_FALSE(IsAscii("caf\xC3\xA9"));
    EXPECT_TRUE(IsUTF16CodePage(1201));
    EXPECT_FALSE(IsUTF16CodePage(65001));

    const struct {
        const char* bytes;
        size_t length;
        int type;
    } marks[] = {
        {"\xFF\xFE" "A", 4, kEncodingUTF16LE}, {"\xFE\xFF", 2, kEncodingUTF16BE},
        {"\xEF\xBB\xBF" "A", 4, kEncodingUTF8}, {"\xEF\xBB", 2, kEncodingDefault},
        {"A", 2, kEncodingDefault},            {"", 0, kEncodingDefault},
    };
    for (const auto& m : marks)
        EXPECT_EQ(DetectTextEncoding(reinterpret_cast<const uint8_t*>(m.bytes), m.length), m.type);
    EXPECT_EQ(DetectTextEncoding(nullptr, 4), kEncodingDefault);
}

TEST(TextEncoding, VersionedConversions)
{
    char* t = ConvertToUTF8ForVersion(nullptr, 8, 0, 0);
    EXPECT_EQ(t, nullptr);
    t = ConvertToUTF8IfNeeded(nullptr, 8, true);
    EXPECT_STREQ(t, "");
    vxFree(t);
    t = ConvertToUTF8IfNeeded("plain", 8, true);
    EXPECT_STREQ(t, "plain");
    vxFree(t);
    t = ConvertLegacyToUTF8("caf\xE9", 8, 0); // SWF 6+: copied as it is
    EXPECT_STREQ(t, "caf\xE9");
    vxFree(t);
    const uint16_t units[] = {0x41, 0};
    t = ConvertToUTF8ForVersion(reinterpret_cast<const char*>(units), 6, kEncodingUTF16LE, 0);
    EXPECT_STREQ(t, "A");
    vxFree(t);
    t = ConvertToUTF8ForVersion(reinterpret_cast<const char*>(units), 5, kEncodingUTF16LE, 0);
    EXPECT_STREQ(t, "A"); // a plain copy below SWF 6, up to the first 0 byte
    vxFree(t);
}

TEST(TextEncoding, WideStrings)
{
    const uint16_t abc[] = {'a', 'b', 'c', 0}, abd[] = {'a', 'b', 'd', 0}, bc[] = {'b', 'c', 0};
    const uint16_t upper[] = {'A', 'B', 0xC9, 0}, lower[] = {'a', 'b', 0xE9, 0}, empty[] = {0};
    EXPECT_LT(WideStrCmp(abc, abd), 0);
    EXPECT_EQ(WideStrNCmp(abc, abd, 2), 0);
    EXPECT_EQ(WideStrNCmp(abc, abd, 0), 0);
    EXPECT_EQ(WideStrCmp(abc, abc), 0);
    EXPECT_EQ(WideStrNCaseCmp(upper, lower, 5), 0);
    EXPECT_EQ(WideStrStr(abc, bc), abc + 1);
    EXPECT_EQ(WideStrStr(abc, empty), abc);
    EXPECT_EQ(WideStrStr(bc, abc), nullptr);
    uint16_t buffer[8];
    WideStrCpy(buffer, abc);
    WideStrCat(buffer, bc);
    EXPECT_EQ(WideStrLen(buffer), 5u);
    WideStrToUpper(buffer);
    EXPECT_EQ(buffer[4], 'C');
    WideStrToLower(buffer);
    EXPECT_EQ(buffer[0], 'a');
}

TEST(TextEncoding, CharsetNames)
{
    CharsetTable* table = nullptr;
    EXPECT_EQ(CharsetTable::Lookup(table, "utf-8"), -1);
    CharsetTable::Build(table);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(CharsetTable::Lookup(table, "UTF-8"), 65001);
    EXPECT_EQ(CharsetTable::Lookup(table, "Shift_JIS"), 932);
    EXPECT_EQ(CharsetTable::Lookup(table, "x-mac-turkish"), 10081);
    EXPECT_EQ(CharsetTable::Lookup(table, "latin9"), 28605);
    EXPECT_EQ(CharsetTable::Lookup(table, "no-such-charset"), -1);
    EXPECT_EQ(kCharsetNameCount, 458u);
    CharsetTable::Destroy(table);
    EXPECT_EQ(table, nullptr);
}

} // namespace

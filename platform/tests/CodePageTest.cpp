#include "platform/PlatformCodePage.h"

#include "CodePageVectors.h"
#include "platform/CodePageTables.h"
#include "vxgc/VXAlloc.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <locale.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string Take(char* p)
{
    EXPECT_NE(p, nullptr);
    if (!p)
        return "<null>";
    std::string s(p);
    vxFree(p);
    return s;
}

// The first `n` bytes (the results of the Windows conversions hold zero
// bytes of their own).
std::string TakeN(char* p, size_t n)
{
    EXPECT_NE(p, nullptr);
    if (!p)
        return "<null>";
    std::string s(p, n);
    vxFree(p);
    return s;
}

std::vector<uint16_t> Take16(uint16_t* p)
{
    EXPECT_NE(p, nullptr);
    std::vector<uint16_t> v;
    if (!p)
        return v;
    for (size_t i = 0; p[i]; ++i)
        v.push_back(p[i]);
    vxFree(p);
    return v;
}

std::vector<uint16_t> Units(const uint16_t* p)
{
    std::vector<uint16_t> v;
    for (size_t i = 0; p[i]; ++i)
        v.push_back(p[i]);
    return v;
}

std::string Repeat(const std::string& s, int n)
{
    std::string r;
    for (int i = 0; i < n; ++i)
        r += s;
    return r;
}

// The locale caches belong to the process: every test starts from a clean
// environment and clean caches and leaves them so.
class CodePageTest : public testing::Test {
protected:
    void SetUp() override
    {
        for (size_t i = 0; i < kVars.size(); ++i) {
            const char* v = getenv(kVars[i]);
            saved_[i] = v ? std::string(v) : std::string();
            had_[i] = v != nullptr;
            unsetenv(kVars[i]);
        }
        PlatformResetLocaleCaches();
    }

    void TearDown() override
    {
        for (size_t i = 0; i < kVars.size(); ++i) {
            if (had_[i])
                setenv(kVars[i], saved_[i].c_str(), 1);
            else
                unsetenv(kVars[i]);
        }
        PlatformResetLocaleCaches();
    }

    static void UseLocale(const char* lang)
    {
        setenv("LANG", lang, 1);
        PlatformResetLocaleCaches();
    }

    static constexpr std::array<const char*, 3> kVars = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::array<std::string, 3> saved_;
    std::array<bool, 3> had_{};
};

// ------------------------------------------------------------------ locale

struct LocaleCase {
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    const char* name;
    int codesetKind;
    int language;
};

TEST_F(CodePageTest, LocaleNameCodesetAndLanguageFromTheEnvironment)
{
    const LocaleCase cases[] = {
        {nullptr, nullptr, nullptr, "C", 0, kLanguageEnglish},
        {nullptr, nullptr, "de_DE.UTF-8", "de", 1, kLanguageGerman},
        {nullptr, nullptr, "zh_TW.Big5", "zh-TW", 0, kLanguageChineseTraditional},
        {nullptr, nullptr, "zh_hk.UTF-8", "zh-TW", 1, kLanguageChineseTraditional},
        {nullptr, nullptr, "zh_CN.GB18030", "zh-CN", 1, kLanguageChineseSimplified},
        // Only an upper-case "CN" makes the simplified name; plain "zh" is
        // simplified Chinese by the table all the same.
        {nullptr, nullptr, "zh_cn.gbk", "zh", 7, kLanguageChineseSimplified},
        {nullptr, nullptr, "zh_SG", "zh", 0, kLanguageChineseSimplified},
        {nullptr, nullptr, "ja_JP.eucJP", "ja", 4, kLanguageJapanese},
        {nullptr, nullptr, "ja_JP.SJIS", "ja", 2, kLanguageJapanese},
        {nullptr, nullptr, "ja_JP.ujis", "ja", 3, kLanguageJapanese},
        {nullptr, nullptr, "japanese.euc", "japanese", 4, kLanguageJapanese},
        {nullptr, nullptr, "korean.euc", "korean", 6, kLanguageKorean},
        {nullptr, nullptr, "ko_KR.EUC-KR", "ko", 0, kLanguageKorean},
        {nullptr, nullptr, "zh_TW.eucTW", "zh-TW", 5, kLanguageChineseTraditional},
        {nullptr, nullptr, "fi_FI.UTF-8", "fi", 1, kLanguageEnglish},
        {nullptr, nullptr, "fr_FR.ISO-8859-15@euro", "fr", 0, kLanguageFrench},
        {nullptr, nullptr, "fr_FR.iso885915@euro", "fr", 9, kLanguageFrench},
        {nullptr, nullptr, "ru_RU.koi8r", "ru", 10, kLanguageRussian},
        {nullptr, nullptr, "vi_VN.TCVN", "vi", 11, kLanguageEnglish},
        {nullptr, nullptr, "german", "german", 0, kLanguageGerman},
        {nullptr, nullptr, "french", "french", 0, kLanguageFrench},
        {nullptr, nullptr, "POSIX", "POSIX", 0, kLanguageEnglish},
        {nullptr, nullptr, "pt_BR.utf8", "pt", 1, kLanguagePortuguese},
        {"sv_SE.UTF-8", "nl_NL", "de_DE", "sv", 1, kLanguageSwedish},
        {nullptr, "pl_PL.UTF-8", "de_DE", "pl", 1, kLanguagePolish},
        // An empty variable counts as unset.
        {"", nullptr, "tr_TR.UTF-8", "tr", 1, kLanguageTurkish},
    };
    for (const LocaleCase& c : cases) {
        SCOPED_TRACE(c.lang ? c.lang : c.lcAll ? c.lcAll : "(none)");
        unsetenv("LC_ALL");
        unsetenv("LC_MESSAGES");
        unsetenv("LANG");
        if (c.lcAll)
            setenv("LC_ALL", c.lcAll, 1);
        if (c.lcMessages)
            setenv("LC_MESSAGES", c.lcMessages, 1);
        if (c.lang)
            setenv("LANG", c.lang, 1);
        PlatformResetLocaleCaches();
        EXPECT_STREQ(PlatformGetLocaleName(), c.name);
        EXPECT_EQ(PlatformGetLocaleCodesetKind(), c.codesetKind);
        EXPECT_EQ(PlatformGetLanguageIndex(), c.language);
    }
}

TEST_F(CodePageTest, LanguageIsCachedUntilReset)
{
    UseLocale("ja_JP.UTF-8");
    EXPECT_EQ(PlatformGetLanguageIndex(), kLanguageJapanese);
    setenv("LANG", "de_DE.UTF-8", 1);
    EXPECT_EQ(PlatformGetLanguageIndex(), kLanguageJapanese);
    EXPECT_STREQ(PlatformGetLocaleName(), "ja");
    PlatformResetLocaleCaches();
    EXPECT_EQ(PlatformGetLanguageIndex(), kLanguageGerman);
}

TEST_F(CodePageTest, LeadBytesFollowTheLanguage)
{
    struct Case {
        const char* lang;
        unsigned char byte;
        bool lead;
        bool doubleByte;
    };
    const Case cases[] = {
        {"zh_TW.Big5", 0xA4, true, true},   {"zh_TW.Big5", 0xFA, false, true},
        {"zh_TW.Big5", 0xA0, false, true},  {"zh_CN.UTF-8", 0xFA, true, true},
        {"ko_KR.UTF-8", 0xA1, true, true},  {"ko_KR.UTF-8", 0x81, false, true},
        {"ja_JP.UTF-8", 0x81, true, true},  {"ja_JP.UTF-8", 0x9F, true, true},
        {"ja_JP.UTF-8", 0xA0, false, true}, {"ja_JP.UTF-8", 0xE0, true, true},
        {"ja_JP.UTF-8", 0xFE, true, true},  {"ja_JP.UTF-8", 0xFF, false, true},
        {"ja_JP.UTF-8", 0x41, false, true}, {"en_US.UTF-8", 0x81, false, false},
        {"ru_RU.UTF-8", 0xC0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lang) + " byte " + std::to_string(c.byte));
        UseLocale(c.lang);
        EXPECT_EQ(PlatformIsLeadByte(c.byte), c.lead);
        EXPECT_EQ(PlatformIsDoubleByteLanguage(), c.doubleByte);
    }
}

TEST_F(CodePageTest, LocaleFromUTF8UsesTheLibraryLocale)
{
    // Tests run in the "C" locale, whose codeset is ASCII.
    gchar* plain = PlatformLocaleFromUTF8("abc", -1);
    ASSERT_NE(plain, nullptr);
    EXPECT_STREQ(plain, "abc");
    g_free(plain);
    gchar* part = PlatformLocaleFromUTF8("abcdef", 2);
    ASSERT_NE(part, nullptr);
    EXPECT_STREQ(part, "ab");
    g_free(part);
    EXPECT_EQ(PlatformLocaleFromUTF8("\xC3\xA9", -1), nullptr);
    EXPECT_EQ(PlatformLocaleFromUTF8(nullptr, -1), nullptr);
}

// ---------------------------------------------------------- legacy to UTF-8

TEST_F(CodePageTest, Windows1252ByTableForEveryByte)
{
    EXPECT_EQ(Take(ConvertWindows1252ToUTF8(kAllWindows1252Bytes)), kAllWindows1252AsUTF8);
    EXPECT_EQ(Take(PlatformConvertCodepageToUTF8(kAllWindows1252Bytes, 3)), kAllWindows1252AsUTF8);
    EXPECT_EQ(Take(ConvertWindows1252ToUTF8("\x80\x81")), "\xE2\x82\xAC\xC2\x81");
    // A language without a code page of its own reads Windows-1252 too.
    UseLocale("sv_SE.UTF-8");
    EXPECT_EQ(Take(PlatformConvertCodepageToUTF8(kAllWindows1252Bytes, 5)), kAllWindows1252AsUTF8);
}

TEST_F(CodePageTest, Windows1252RoundTripsThroughUTF8ByteForByte)
{
    // The five unassigned bytes come back too, through their C1 controls.
    for (const char* lang : {"en_US.UTF-8", "fi_FI.UTF-8"}) {
        SCOPED_TRACE(lang);
        UseLocale(lang);
        char* utf8 = ConvertWindows1252ToUTF8(kAllWindows1252Bytes);
        EXPECT_EQ(Take(PlatformConvertFromUTF8(utf8)), kAllWindows1252Bytes);
        vxFree(utf8);
    }
}

TEST_F(CodePageTest, TrivialInputsAndUnknownEncodings)
{
    for (int encoding : {0, 3, 4, 5, 6, 7, -1}) {
        SCOPED_TRACE(encoding);
        EXPECT_EQ(Take(PlatformConvertCodepageToUTF8(nullptr, encoding)), "");
        EXPECT_EQ(Take(PlatformConvertCodepageToUTF8("", encoding)), "");
        EXPECT_EQ(Take(PlatformConvertCodepageToUTF8("plain ASCII ~", encoding)), "plain ASCII ~");
    }
    // Encodings other than 3 to 6 leave the bytes alone.
    EXPECT_EQ(Take(PlatformConvertCodepageToUTF8("\x82\xA0\xFF", 7)), "\x82\xA0\xFF");
    EXPECT_EQ(Take(PlatformConvertFromUTF8(nullptr)), "");
    EXPECT_EQ(Take(PlatformConvertFromUTF8("")), "");
    EXPECT_EQ(Take(PlatformConvertFromUTF8("ascii")), "ascii");
}

TEST_F(CodePageTest, LanguageCodePagesAgainstPythonCodecs)
{
    for (const LanguageSample& s : kLanguageSamples) {
        SCOPED_TRACE(s.locale);
        UseLocale(s.locale);
        EXPECT_EQ(Take(PlatformConvertCodepageToUTF8(s.legacy, 5)), s.utf8);
        EXPECT_EQ(Take(PlatformConvertCodepageToUTF8(s.legacy, 6)), s.utf8);
        if (s.roundTrips) {
            EXPECT_EQ(Take(PlatformConvertFromUTF8(s.utf8)), s.legacy);
        }
    }
}

TEST_F(CodePageTest, ShiftJisReadsTheNecSpecialCharacters)
{
    // Encoding 4 is Shift-JIS whatever the language.
    EXPECT_EQ(Take(PlatformConvertCodepageToUTF8("\x87\x40", 4)), "\xE2\x91\xA0"); // U+2460
    EXPECT_EQ(Take(PlatformConvertCodepageToUTF8(kNecRow13Bytes, 4)), kNecRow13AsUTF8);
    UseLocale("ja_JP.UTF-8");
    EXPECT_EQ(Take(PlatformConvertCodepageToUTF8(kNecRow13Bytes, 5)), kNecRow13AsUTF8);
}

TEST_F(CodePageTest, ShiftJisDropsWhatItCannotRead)
{
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        // 87 5E is a hole in row 13: the lead byte goes, '^' stays.
        {"A\x87\x5E" "B", "A^B"},
        {"\x87\x40\x82\xA0", "\xE2\x91\xA0\xE3\x81\x82"},
        {"\x80" "a\xA0" "b", "ab"},
        {"\x87\x40\x87", "\xE2\x91\xA0"}, // a lone lead byte at the end
        {"A\x82", "A"},                   // an incomplete character ends the text
        {"\x87", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(Take(PlatformConvertCodepageToUTF8(c.in, 4)), c.out);
    }
}

TEST_F(CodePageTest, OutputFillsItsBufferExactly)
{
    // Half-width katakana take three bytes of UTF-8 for one byte, the most
    // any legacy byte needs; U+0080 takes four bytes of GB18030 for two.
    EXPECT_EQ(Take(PlatformConvertCodepageToUTF8(std::string(300, '\xB1').c_str(), 4)),
              Repeat("\xEF\xBD\xB1", 300));
    UseLocale("zh_CN.UTF-8");
    EXPECT_EQ(Take(PlatformConvertFromUTF8(Repeat("\xC2\x80", 300).c_str())),
              Repeat("\x81\x30\x81\x30", 300));
}

TEST_F(CodePageTest, FromUTF8EndsAtTheFirstCharacterItCannotWrite)
{
    struct Case {
        const char* lang;
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"en_US.UTF-8", "a\xE4\xB8\xAD" "b", "a"},        // a Chinese character
        {"en_US.UTF-8", "a\xFF" "b", "a"},                // not UTF-8 at all
        {"en_US.UTF-8", "\xC3\xA9\xC2\x81x", "\xE9\x81x"}, // é, U+0081 and on
        {"ru_RU.UTF-8", "\xD1\x8F\xC2\x81z", "\xFF\x81z"}, // я, then the repair
        // The double-byte languages make no repair.
        {"ja_JP.UTF-8", "\xE6\x97\xA5\xC2\x81\xE6\x97\xA5", "\x93\xFA"},
        {"ja_JP.UTF-8", "\xE6\x97\xA5\xC3\xA9", "\x93\xFA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lang) + " " + c.in);
        UseLocale(c.lang);
        EXPECT_EQ(Take(PlatformConvertFromUTF8(c.in)), c.out);
    }
}

TEST_F(CodePageTest, ThreadsShareTheConvertersSafely)
{
    // A converter carries state between calls; threads converting at once
    // must not see each other's half-read characters.
    UseLocale("ja_JP.UTF-8");
    const LanguageSample& ja = kLanguageSamples[0];
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 300; ++i) {
                char* a = PlatformConvertCodepageToUTF8(kNecRow13Bytes, 4);
                char* b = PlatformConvertFromUTF8(ja.utf8);
                char* c = PlatformConvertCodepageToUTF8(ja.legacy, 5);
                wrong += strcmp(a, kNecRow13AsUTF8) != 0;
                wrong += strcmp(b, ja.legacy) != 0;
                wrong += strcmp(c, ja.utf8) != 0;
                vxFree(a);
                vxFree(b);
                vxFree(c);
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}

// ------------------------------------------------ legacy ids and UTF-16

TEST_F(CodePageTest, LegacyToUTF16SkipsBadBytesAndCountsTheMark)
{
    struct Case {
        const char* in;
        int legacyId;
        std::vector<uint16_t> out; // after the byte-order mark
    };
    const Case cases[] = {
        {"A\x82\xA0", 5, {0x41, 0x3042}},
        {"A\x80" "B", 5, {0x41, 0x42}},
        {"A\x82", 5, {0x41}},
        {"\xA4\x40", 7, {0x4E00}},
        {"\x95\x32\x82\x36", 8, {0xD840, 0xDC00}},
        {"\xE9\x80", 1, {0xE9, 0x20AC}}, // ids without a converter read Windows-1252
        {"\xC0", 13, {0x0410}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        int count = -1;
        std::vector<uint16_t> units = Take16(PlatformConvertCodepageToUTF16(c.in, &count, c.legacyId));
        ASSERT_FALSE(units.empty());
        EXPECT_EQ(units[0], 0xFEFF);
        EXPECT_EQ(std::vector<uint16_t>(units.begin() + 1, units.end()), c.out);
        EXPECT_EQ(count, static_cast<int>(units.size()));
    }
    // All ASCII: one unit per byte plus the mark, still terminated.
    int count = 0;
    std::vector<uint16_t> ascii =
        Take16(PlatformConvertCodepageToUTF16(std::string(200, 'a').c_str(), &count, 5));
    EXPECT_EQ(count, 201);
    EXPECT_EQ(ascii.size(), 201u);
    EXPECT_EQ(Take16(PlatformConvertCodepageToUTF16(nullptr, &count, 5)).size(), 0u);
    EXPECT_EQ(count, 0);
}

TEST_F(CodePageTest, UTF16ToLegacyStopsAtTheFirstUnwritableCharacter)
{
    // One unit can take four bytes of GB18030.
    EXPECT_EQ(Take(PlatformConvertUTF16ToCodepage(kGb18030Units, 6, 8)), kGb18030Bytes);
    const uint16_t text[] = {0xE9, 0x20AC, 0x65E5, 'x', 0};
    EXPECT_EQ(Take(PlatformConvertUTF16ToCodepage(text, 4, 0)), "\xE9\x80");
    EXPECT_EQ(Take(PlatformConvertUTF16ToCodepage(text, 2, 15)), "\xE9\x80");
    EXPECT_EQ(Take(PlatformConvertUTF16ToCodepage(text, 0, 0)), "");
    EXPECT_EQ(Take(PlatformConvertUTF16ToCodepage(text, -3, 0)), "");
    EXPECT_EQ(Take(PlatformConvertUTF16ToCodepage(nullptr, 4, 0)), "");
}

// ---------------------------------------------- Windows code pages, UTF-16

TEST_F(CodePageTest, WindowsCodePagesAgainstPythonCodecs)
{
    for (const WindowsSample& s : kWindowsSamples) {
        SCOPED_TRACE(s.codepage);
        EXPECT_EQ(Take16(PlatformConvertWindowsCodepageToUTF16(s.bytes, s.codepage)),
                  Units(s.units));
        EXPECT_EQ(TakeN(PlatformConvertUTF16ToWindowsCodepage(s.units, s.codepage), s.byteCount + 2),
                  std::string(s.bytes, s.byteCount) + std::string(2, '\0'));
    }
}

TEST_F(CodePageTest, WindowsCodePageSpecialCases)
{
    const uint16_t hello[] = {'h', 0x00E9, 0};
    // 1200 is machine-order UTF-16, copied both ways.
    EXPECT_EQ(Take16(PlatformConvertWindowsCodepageToUTF16(reinterpret_cast<const char*>(hello),
                                                           1200)),
              Units(hello));
    EXPECT_EQ(TakeN(PlatformConvertUTF16ToWindowsCodepage(hello, 1200), sizeof(hello)),
              std::string(reinterpret_cast<const char*>(hello), sizeof(hello)));

    EXPECT_EQ(PlatformConvertWindowsCodepageToUTF16(nullptr, 1252), nullptr);
    EXPECT_EQ(PlatformConvertUTF16ToWindowsCodepage(nullptr, 1252), nullptr);
    EXPECT_EQ(Take16(PlatformConvertWindowsCodepageToUTF16("", 1252)).size(), 0u);
    const uint16_t empty[] = {0};
    EXPECT_EQ(TakeN(PlatformConvertUTF16ToWindowsCodepage(empty, 1252), 2), std::string(2, '\0'));

    // An unknown code page converts as the system's: ASCII in the "C"
    // locale, and what ASCII cannot read is taken as UTF-8.
    ASSERT_EQ(PlatformGetSystemCodepage(), 20127);
    EXPECT_EQ(Take16(PlatformConvertWindowsCodepageToUTF16("h\xC3\xA9", 99999)), Units(hello));
    EXPECT_EQ(TakeN(PlatformConvertUTF16ToWindowsCodepage(hello, 99999), 5),
              std::string("h\xC3\xA9\0\0", 5));
    // A character the code page lacks sends the whole text to UTF-8.
    const uint16_t sun[] = {'a', 0x65E5, 0};
    EXPECT_EQ(TakeN(PlatformConvertUTF16ToWindowsCodepage(sun, 1252), 6),
              std::string("a\xE6\x97\xA5\0\0", 6));
    // Bytes no candidate can read give null.
    EXPECT_EQ(PlatformConvertWindowsCodepageToUTF16("\xFF\xFE\xFD", 65001), nullptr);
}

TEST_F(CodePageTest, SystemCodePageFollowsTheLibraryCodeset)
{
    EXPECT_EQ(PlatformGetSystemCodepage(), 20127); // "ANSI_X3.4-1968"
    std::string previous = setlocale(LC_CTYPE, nullptr);
    if (!setlocale(LC_CTYPE, "C.UTF-8"))
        GTEST_SKIP() << "no C.UTF-8 locale";
    EXPECT_EQ(PlatformGetSystemCodepage(), 65001);
    setlocale(LC_CTYPE, previous.c_str());
}

TEST(CodePageTables, WindowsTableIsSortedAndEveryAliasLeadsIntoIt)
{
    ASSERT_EQ(codepage::kWindowsCodePageCount, 127u);
    ASSERT_EQ(codepage::kCharsetAliasCount, 458u);
    for (size_t i = 1; i < codepage::kWindowsCodePageCount; ++i)
        EXPECT_LT(codepage::kWindowsCodePages[i - 1].codepage, codepage::kWindowsCodePages[i].codepage);
    for (size_t i = 0; i < codepage::kWindowsCodePageCount; ++i) {
        const codepage::WindowsCodePage& e = codepage::kWindowsCodePages[i];
        EXPECT_STREQ(PlatformWindowsCodepageName(e.codepage), e.name);
    }
    for (size_t i = 0; i < codepage::kCharsetAliasCount; ++i) {
        SCOPED_TRACE(codepage::kCharsetAliases[i].name);
        EXPECT_NE(PlatformWindowsCodepageName(codepage::kCharsetAliases[i].codepage), nullptr);
    }
    for (size_t i = 0; i < codepage::kSystemConverterNameCount; ++i) {
        SCOPED_TRACE(codepage::kSystemConverterNames[i].name);
        EXPECT_NE(PlatformWindowsCodepageName(codepage::kSystemConverterNames[i].codepage), nullptr);
        GIConv cd = g_iconv_open("UTF-8", codepage::kSystemConverterNames[i].name);
        EXPECT_NE(cd, reinterpret_cast<GIConv>(-1));
        if (cd != reinterpret_cast<GIConv>(-1))
            g_iconv_close(cd);
    }
    EXPECT_EQ(PlatformWindowsCodepageName(0), nullptr);
    EXPECT_EQ(PlatformWindowsCodepageName(99999), nullptr);
}

TEST(CodePageTables, CharsetNamesGiveCodePages)
{
    struct Case {
        const char* name;
        int codepage;
    };
    const Case cases[] = {
        {"ANSI_X3.4-1968", 20127},
        {"UTF-8", 65001},
        {"utf8", 0},
        {"ISO-8859-1", 28591},
        {"Shift_JIS", 932},
        {"EUC-JP", 51932},
        {"GB18030", 54936},
        {"gbk", 936},
        {"BIG5-HKSCS", 950},
        {"KS_C_5601-1987", 949},
        {"x-mac-turkish", 10081},
        {"ISO-8859-15", 28605},
        {"KOI8-R", 20866},
        {"iso-ir-6", 20127},
        {"iso-ir-60", 20108},
        // Names compare over their first 30 characters only.
        {"extended_unix_code_packed_format_for_japanese", 51932},
        {"extended_unix_code_packed_formXYZ", 51932},
        {"extended_unix_code_packed_for", 0},
        {"no-such-charset", 0},
        {"", 0},
        {nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        EXPECT_EQ(PlatformCodepageForCharsetName(c.name), c.codepage);
    }
}

} // namespace

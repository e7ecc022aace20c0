#include "BuiltinTestSupport.h"
#include "tervinx/builtin/RegExpPattern.h"
#include "tervinx/runtime/AvmCore.h"
#include "tervinx/runtime/StUTF8String.h"
#include "vxgc/VXAlloc.h"

#include <string>

using namespace tervinx;
using namespace tervinxTest;

namespace {

class RegExpTest : public ObjectTest {
protected:
    static String* str(AvmCore* core, const std::string& utf8)
    {
        return core->newStringUTF8(reinterpret_cast<const uint8_t*>(utf8.data()), int32_t(utf8.size()));
    }
    // A compiled pattern freed with the test's core.
    struct Pattern {
        CompiledRegExp* re;
        RegExpFlags flags;
        ~Pattern()
        {
            re->~CompiledRegExp();
            vxFree(re);
        }
    };
    static Pattern compile(Toplevel* toplevel, const std::string& source, const char* flagsText)
    {
        AvmCore* core = toplevel->core();
        RegExpFlags flags = parseRegExpFlags(str(core, source), flagsText ? str(core, flagsText) : nullptr);
        return Pattern { CompiledRegExp::compile(toplevel, str(core, source), flags.options), flags };
    }
    static bool matches(Toplevel* toplevel, const std::string& source, const std::string& subject)
    {
        Pattern p = compile(toplevel, source, "");
        return regExpSearch(toplevel, *p.re, str(toplevel->core(), subject)) >= 0;
    }
};

TEST_F(RegExpTest, FlagsFromTheFlagsTextOrTheSource)
{
    withToplevel([&](AvmCore* core, Toplevel*) {
        struct Case {
            const char* source;
            const char* flags; // null: none given
            int32_t options;
            bool global;
            bool named;
        } cases[] = {
            { "a/b/i", nullptr, kRegExpUTF8 | kRegExpCaseless, false, false },
            { "a\\/b/g", nullptr, kRegExpUTF8, false, false }, // an escaped slash does not count
            { "/x/gmsx", nullptr, kRegExpUTF8 | kRegExpMultiline | kRegExpDotAll | kRegExpExtended, true, false },
            { "abc", "gimsxq", kRegExpUTF8 | 0xF, true, false },
            { "(?P<y>\\d)", "", kRegExpUTF8, false, true },
            { "a/b/i", "", kRegExpUTF8, false, false }, // a flags text wins
        };
        for (const Case& c : cases) {
            RegExpFlags f = parseRegExpFlags(str(core, c.source), c.flags ? str(core, c.flags) : nullptr);
            EXPECT_EQ(f.options, c.options) << c.source;
            EXPECT_EQ(f.global, c.global) << c.source;
            EXPECT_EQ(f.hasNamedGroups, c.named) << c.source;
        }
    });
}

TEST_F(RegExpTest, InvalidPatternsNeverMatch)
{
    withToplevel([&](AvmCore* core, Toplevel* toplevel) {
        Pattern p = compile(toplevel, "(", "");
        EXPECT_FALSE(p.re->valid());
        EXPECT_EQ(regExpSearch(toplevel, *p.re, str(core, "((")), -1);
        EXPECT_EQ(text(regExpReplace(toplevel, *p.re, true, str(core, "(("), str(core, "x"))), "((");
        // The slashes and the flag letter stay in the pattern.
        Pattern q = compile(toplevel, "a/b/i", nullptr);
        EXPECT_EQ(regExpSearch(toplevel, *q.re, str(core, "xA/B/I")), 1);
    });
}

// node runs String.prototype.replace and search on the same cases.
TEST_F(RegExpTest, ReplaceAndSearchAgreeWithNode)
{
    struct Case {
        std::string pattern, flags, subject, replacement;
    };
    std::string forty;
    for (int i = 1; i <= 40; i++)
        forty += "(" + std::string(1, char('a' + i % 26)) + ")";
    std::string fortySubject;
    for (int i = 1; i <= 40; i++)
        fortySubject += char('a' + i % 26);
    std::vector<Case> cases = {
        { "o", "g", "foo boo", "0" },
        { "(\\w+)\\s(\\w+)", "", "John Smith", "$2, $1" },
        { "x*", "g", "abc", "-" },
        { "", "g", "a\xC3\xB1" "b", "|" },
        { "b", "", "abc", "[$`|$&|$']" },
        { "a", "g", "aaa", "$$" },
        { "(a)", "g", "aXa", "$2$1$01$" },
        { "\xC3\xA9", "g", "caf\xC3\xA9 \xC3\xA9t\xC3\xA9", "e" },
        { "a", "", "abc", "$1" },
        { "(b)?c", "g", "ac bc", "[$1]" },
        { "B", "gi", "abcb", "$&$&" },
        { "^\\w", "gm", "one\ntwo", "#" },
        { "(x)(y)?", "", "xz", "$2|$10|$1" },
        { forty, "", fortySubject + "!", "$40$39$1$41" },
        { "\xF0\x9F\x98\x80", "g", "a\xF0\x9F\x98\x80" "b", "_" },
    };
    std::string json = "[";
    for (const Case& c : cases)
        json += (json.size() > 1 ? "," : "") + std::string("[") + jsonQuote(c.pattern) + "," + jsonQuote(c.flags) + ","
            + jsonQuote(c.subject) + "," + jsonQuote(c.replacement) + "]";
    json += "]";
    std::vector<std::string> expected = splitAtNul(runNode(
        "const cs = JSON.parse(require(\"fs\").readFileSync(0, \"utf8\")); let o = \"\";"
        "for (const [p, f, s, r] of cs) o += s.replace(new RegExp(p, f), r) + \"\\0\";"
        "process.stdout.write(o);",
        std::vector<uint8_t>(json.begin(), json.end())));
    ASSERT_EQ(expected.size(), cases.size());

    withToplevel([&](AvmCore* core, Toplevel* toplevel) {
        for (size_t i = 0; i < cases.size(); i++) {
            const Case& c = cases[i];
            Pattern p = compile(toplevel, c.pattern, c.flags.c_str());
            ASSERT_TRUE(p.re->valid()) << c.pattern;
            String* out = regExpReplace(toplevel, *p.re, p.flags.global, str(core, c.subject), str(core, c.replacement));
            EXPECT_EQ(text(out), expected[i]) << "case " << i << ": " << c.pattern;
        }
        // A character index, not a byte offset, after non-ASCII text.
        Pattern x = compile(toplevel, "x", "");
        EXPECT_EQ(regExpSearch(toplevel, *x.re, str(core, "\xC3\xB1" "and\xC3\xBA x")), 6);
        EXPECT_EQ(regExpSearch(toplevel, *x.re, str(core, "abc")), -1);
    });
}

TEST_F(RegExpTest, NamedGroupsAndManyGroups)
{
    withToplevel([&](AvmCore*, Toplevel* toplevel) {
        Pattern p = compile(toplevel, "(?P<year>\\d+)-(x)?(?P<month>\\d+)", "");
        ASSERT_EQ(p.re->groupCount(), 3);
        ASSERT_EQ(p.re->nameCount(), 2);
        // The table is sorted by name.
        EXPECT_STREQ(p.re->nameText(0), "month");
        EXPECT_EQ(p.re->nameGroup(0), 3);
        EXPECT_STREQ(p.re->nameText(1), "year");
        EXPECT_EQ(p.re->nameGroup(1), 1);

        std::string many;
        for (int i = 0; i < 50; i++)
            many += "(.)";
        Pattern m = compile(toplevel, many, "");
        EXPECT_EQ(m.re->groupCount(), 50);
        EXPECT_EQ(m.re->ovectorSize(), 153);
        std::string subject(60, 'q');
        std::vector<int32_t> ov(size_t(m.re->ovectorSize()));
        bool validated = false;
        EXPECT_EQ(m.re->exec(toplevel, subject.data(), int32_t(subject.size()), 0, ov.data(), &validated), 51);
        EXPECT_EQ(ov[100], 49);
        EXPECT_EQ(m.re->exec(toplevel, subject.data(), 5, 6, ov.data(), &validated), CompiledRegExp::kNoMatch);
    });
}

TEST_F(RegExpTest, WhiteSpaceAboveLatin1)
{
    struct Case {
        const char* pattern;
        const char* subject;
        bool matches;
    } cases[] = {
        { "\\s", "\xE3\x80\x80", true },      // U+3000
        { "\\s", "\xEF\xBB\xBF", true },      // U+FEFF
        { "\\s", "\xE2\x80\x8B", true },      // U+200B
        { "\\s", "\xE2\x81\xA0", true },      // U+2060
        { "\\s", "\xE2\x80\xA8", false },     // U+2028
        { "\\s", "\xE2\x80\x80", false },     // U+2000
        { "\\S", "\xE3\x80\x80", false },
        { "\\S", "\xE2\x80\xA8", true },
        { "[\\s]", "\xE3\x80\x80", true },
        { "[^\\s]", "\xE3\x80\x80", false },
        { "[a\\s]", "\xEF\xBB\xBF", true },
        { "[]\\s]", "]", true },
        { "[[:alpha:]\\s]", "\xE3\x80\x80", true },
        { "\\Q\\s\\E", "\\s", true },         // literal text stays literal
        { "\\\\s", "\\s", true },             // an escaped backslash, then s
        { "\\s", " ", true },
        { "a\\sb", "a\tb", true },
    };
    withToplevel([&](AvmCore*, Toplevel* toplevel) {
        for (const Case& c : cases)
            EXPECT_EQ(matches(toplevel, c.pattern, c.subject), c.matches) << c.pattern << " on " << c.subject;
    });
}

TEST_F(RegExpTest, LimitsRaiseErrorsInsteadOfFailingToMatch)
{
    withToplevel([&](AvmCore* core, Toplevel* toplevel) {
        auto* testCore = static_cast<TestCore*>(core);
        int overflows = 0;
        testCore->onStackOverflow = [&](Toplevel*) { overflows++; };

        // Catastrophic backtracking runs into the step limit.
        // (Script errors unwind past C++ destructors: the strings are made
        // before the calls that throw.)
        Pattern p = compile(toplevel, "(a+)+$", "");
        String* subject = str(core, std::string(40, 'a') + "!");
        String* empty = str(core, "");
        EXPECT_EQ(catchScriptError(core, [&] { regExpSearch(toplevel, *p.re, subject); }).errorID, 1502);
        EXPECT_EQ(catchScriptError(core, [&] { regExpReplace(toplevel, *p.re, true, subject, empty); }).errorID, 1502);

        // With little stack left, deep matching stops at the recursion limit.
        Pattern q = compile(toplevel, "(a|b)*c", "");
        uintptr_t saved = core->stackCheckLimit;
        core->stackCheckLimit = uintptr_t(__builtin_frame_address(0)) - 16 * 1024;
        String* longSubject = str(core, std::string(5000, 'a'));
        Thrown deep = catchScriptError(core, [&] { regExpSearch(toplevel, *q.re, longSubject); });
        EXPECT_EQ(deep.errorID, 1023);
        EXPECT_EQ(overflows, 1);

        // Compiling with the stack already past the limit is refused (every
        // stack address is below this limit).
        core->stackCheckLimit = UINTPTR_MAX;
        Thrown nested = catchScriptError(core, [&] { compile(toplevel, "((((a))))", ""); });
        core->stackCheckLimit = saved;
        EXPECT_EQ(nested.errorID, 1023);
        EXPECT_EQ(overflows, 2);
    });
}

} // namespace

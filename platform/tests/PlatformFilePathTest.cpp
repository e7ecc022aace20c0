#include "platform/PlatformFilePath.h"

#include "platform/PlatformCodePage.h"
#include "platform/StringHelpers.h"
#include "platform/TextConversion.h"
#include "platform/VireoString.h"
#include "vmpi/tests/ScopedEnv.h"
#include "vxgc/VXAlloc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

std::string Native(PlatformFilePath& p)
{
    const char* s = p.GetNativePath();
    return s ? s : "<null>";
}

std::string Utf8(PlatformFilePath& p)
{
    const char* s = p.GetUTF8Path();
    return s ? s : "<null>";
}

TEST(PlatformFilePath, EmptyPathUsesTheSentinelAndCopiesGetTheirOwnText)
{
    PlatformFilePath empty;
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_TRUE(empty.HasSentinelNative());
    EXPECT_EQ(empty.m_isNative, 1);
    EXPECT_EQ(Native(empty), "");
    EXPECT_EQ(Utf8(empty), "");

    // The copy's "" is its own; destroying it (and the original) must free
    // exactly that and never the sentinel (the sanitizers check).
    {
        PlatformFilePath copy(empty);
        EXPECT_FALSE(copy.HasSentinelNative());
        EXPECT_TRUE(copy.IsEmpty());
        PlatformFilePath assigned("x");
        assigned = copy;
        EXPECT_TRUE(assigned.IsEmpty());
    }
    PlatformFilePath fromEmptyText("");
    EXPECT_TRUE(fromEmptyText.HasSentinelNative());
    fromEmptyText = fromEmptyText; // self-assignment changes nothing
    EXPECT_TRUE(fromEmptyText.HasSentinelNative());
}

TEST(PlatformFilePath, AppendComponentAddsOneSeparator)
{
    struct Case {
        const char* base;
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        {"a", "b", "a/b"}, {"a/", "b", "a/b"}, {"", "b", "/b"}, {"a", "", "a/"}, {"a", nullptr, "a/"},
        {"/x/y", "z.txt", "/x/y/z.txt"},
    };
    for (const Case& c : cases) {
        PlatformFilePath p(c.base);
        p.AppendComponent(c.name);
        EXPECT_EQ(Native(p), c.expected) << c.base << " + " << (c.name ? c.name : "null");
        EXPECT_EQ(p.m_isNative, 1);
    }

    PlatformFilePath list("a");
    list.AppendWithComma("b");
    list.AppendWithSpace("c");
    EXPECT_EQ(Native(list), "a,b c");

    PlatformFilePath self("a");
    self.AppendPath(self);
    EXPECT_EQ(Native(self), "a/a");
}

TEST(PlatformFilePath, UTF8FormStaysAuthoritativeThroughComposition)
{
    PlatformFilePath p;
    p.SetUTF8Path("dir");
    p.AppendComponent("f\xC3\xA9.txt");
    EXPECT_EQ(p.m_isNative, 0);
    EXPECT_EQ(p.m_nativePath, nullptr); // left to be derived
    EXPECT_STREQ(p.m_utf8Path, "dir/f\xC3\xA9.txt");
    // Linux file names are UTF-8: the native form is the same bytes.
    EXPECT_EQ(Native(p), "dir/f\xC3\xA9.txt");

    PlatformFilePath native("dir/f\xC3\xA9.txt");
    EXPECT_TRUE(native.Equals(p));
    EXPECT_TRUE(p.Equals(native));
    EXPECT_TRUE(native == p);

    // Concat follows its first argument's form, Prepend keeps the receiver's.
    PlatformFilePath joined = PlatformFilePath::Concat(native, p);
    EXPECT_EQ(joined.m_isNative, 1);
    p.Prepend(native);
    EXPECT_EQ(p.m_isNative, 0);
    EXPECT_STREQ(p.m_utf8Path, "dir/f\xC3\xA9.txtdir/f\xC3\xA9.txt");
    EXPECT_TRUE(joined.Equals(p));
}

TEST(PlatformFilePath, SplitLeafName)
{
    struct Case {
        const char* path;
        bool split;
        const char* folder;
        const char* leaf;
    };
    const Case cases[] = {
        {"/a/b.txt", true, "/a", "b.txt"},
        {"/file", true, "", "file"},
        {"a/", true, "a", ""},
        {"plain", false, "plain", "plain"},
        {"", false, "", ""},
    };
    for (const Case& c : cases) {
        PlatformFilePath p(c.path);
        PlatformFilePath leaf("stale");
        EXPECT_EQ(p.SplitLeafName(&leaf), c.split) << c.path;
        EXPECT_EQ(Native(p), c.folder) << c.path;
        EXPECT_EQ(Native(leaf), c.leaf) << c.path;
        EXPECT_EQ(leaf.m_isNative, 1);
    }

    PlatformFilePath utf8;
    utf8.SetUTF8Path("/x/y");
    PlatformFilePath leaf;
    ASSERT_TRUE(utf8.SplitLeafName(&leaf));
    EXPECT_EQ(leaf.m_isNative, 0);
    EXPECT_STREQ(leaf.m_utf8Path, "y");
    EXPECT_STREQ(utf8.m_utf8Path, "/x");

    PlatformFilePath same("/a/b");
    EXPECT_TRUE(same.SplitLeafName(&same)); // the path as its own leaf keeps the folder
    EXPECT_EQ(Native(same), "/a");
    EXPECT_TRUE(same.SplitLeafName(nullptr));
    EXPECT_EQ(Native(same), "");
}

TEST(PlatformFilePath, RemoveTrailingCharAndSeparatorGuards)
{
    struct Case {
        const char* path;
        char c;
        bool removed;
        const char* after;
    };
    const Case cases[] = {
        {"a/", '/', true, "a"}, {"a", '/', false, "a"}, {"", '/', false, ""},
        {"a/", '\0', false, "a/"}, {"a\xC3", '\xC3', false, "a\xC3"}, // bytes at or above 0x80 never match
    };
    for (const Case& c : cases) {
        PlatformFilePath p(c.path);
        EXPECT_EQ(p.RemoveTrailingChar(c.c), c.removed) << c.path;
        EXPECT_EQ(Native(p), c.after) << c.path;
    }
    PlatformFilePath root("/");
    EXPECT_TRUE(root.RemoveTrailingChar('/'));
    EXPECT_TRUE(root.HasSentinelNative());

    PlatformFilePath p("a");
    EXPECT_FALSE(p.AppendSeparatorIfMissing('\0'));
    EXPECT_FALSE(p.AppendSeparatorIfMissing('\x80'));
    EXPECT_TRUE(p.AppendSeparatorIfMissing('/'));
    EXPECT_FALSE(p.AppendSeparatorIfMissing('/'));
    EXPECT_EQ(Native(p), "a/");

    PlatformFilePath q("a b");
    q.Quote();
    EXPECT_EQ(Native(q), "\"a b\"");
}

TEST(PlatformFilePath, UTF16Forms)
{
    const uint16_t units[] = {'d', 0xE9, '/', 0xD83D, 0xDE00, 0};
    PlatformFilePath counted;
    counted.SetFromUTF16(units, 5);
    EXPECT_EQ(counted.m_isNative, 1);
    EXPECT_EQ(Native(counted), "d\xC3\xA9/\xF0\x9F\x98\x80");
    ASSERT_NE(counted.m_utf16Path, nullptr);
    EXPECT_EQ(WideStrLen(counted.GetUTF16Path()), 5u);

    PlatformFilePath terminated;
    terminated.SetFromUTF16(units);
    EXPECT_EQ(terminated.m_utf16Path, nullptr);
    EXPECT_TRUE(terminated.Equals(counted));
    const uint16_t* derived = terminated.GetUTF16Path();
    ASSERT_NE(derived, nullptr);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(derived[i], units[i]) << i;

    PlatformFilePath none("x");
    none.SetFromUTF16(units, 0);
    EXPECT_TRUE(none.IsEmpty());
    EXPECT_TRUE(none.HasSentinelNative());
}

TEST(PlatformFilePath, NativeRefHandsOutAnOwnedTextAndDropsStaleForms)
{
    PlatformFilePath empty;
    char*& ref = empty.GetNativePathRef();
    EXPECT_FALSE(empty.HasSentinelNative());
    EXPECT_STREQ(ref, "");

    PlatformFilePath p;
    p.SetUTF8Path("old");
    ASSERT_NE(p.GetUTF16Path(), nullptr);
    char*& native = p.GetNativePathRef();
    vxFree(native);
    native = StrDup("new");
    // The cached UTF-8 and UTF-16 forms of "old" must not survive the change.
    EXPECT_EQ(Utf8(p), "new");
    EXPECT_EQ(p.GetUTF16Path()[0], 'n');
}

TEST(PlatformFilePath, LegacyNativeNameReadsAsValidUTF8)
{
    PlatformFilePath legacy("caf\xE9");
    const char* utf8 = legacy.GetUTF8Path();
    ASSERT_NE(utf8, nullptr);
    EXPECT_TRUE(IsValidUTF8(utf8));
    EXPECT_STREQ(legacy.GetNativePath(), "caf\xE9"); // the native bytes stay as they were

    VireoString text("v/w");
    PlatformFilePath fromString(text);
    EXPECT_EQ(Native(fromString), "v/w");
}

} // namespace

// The native form follows the locale's codeset: UTF-8 (or none named) keeps
// the bytes; a legacy codeset gets the language's code page.
TEST(PlatformFilePath, NativeFormFollowsTheLocaleCodeset)
{
    testsupport::ScopedEnv all("LC_ALL", nullptr);
    testsupport::ScopedEnv messages("LC_MESSAGES", nullptr);
    testsupport::ScopedEnv lang("LANG", nullptr);
    struct Case {
        const char* lang;
        const char* native;
    } const cases[] = {
        {"de_DE.UTF-8", "dir/f\xC3\xA9.txt"},
        {"de_DE", "dir/f\xC3\xA9.txt"},
        {"de_DE.iso885915", "dir/f\xE9.txt"},
    };
    for (const Case& c : cases) {
        lang.Set(c.lang);
        PlatformResetLocaleCaches();
        PlatformFilePath p;
        p.SetUTF8Path("dir/f\xC3\xA9.txt");
        EXPECT_EQ(Native(p), c.native) << c.lang;
    }
    // Forget this test's locale; the restored environment is read next time.
    PlatformResetLocaleCaches();
}

#include "tervinx/runtime/ErrorMessages.h"

#include "tervinx/runtime/Multiname.h"
#include "tervinx/runtime/StUTF8String.h"
#include "tervinx/runtime/String.h"
#include "VMTestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace tervinx;
using namespace tervinx::ErrorMessages;

namespace {

class ErrorMessageTest : public tervinxTest::VMTest {};

std::string utf8(String* s)
{
    StUTF8String copy(s);
    return copy.c_str();
}

// A core whose language is chosen by the test.
class LanguageCore : public tervinxTest::TestCore {
public:
    LanguageCore(VXgc::GC* gc, int32_t language)
        : TestCore(gc)
        , language(language)
    {
    }
    int32_t determineLanguage() override { return language; }
    int32_t language;
};

TEST(ErrorIdMap, HoldsTheVMIdsSortedWithAPermutationOfTextIndexes)
{
    std::set<int32_t> indexes;
    int below2000 = 0;
    for (int32_t i = 0; i < kVMErrorCount; i++) {
        if (i > 0) {
            EXPECT_LT(kVMErrorIds[i - 1].errorID, kVMErrorIds[i].errorID);
        }
        indexes.insert(kVMErrorIds[i].textIndex);
        below2000 += kVMErrorIds[i].errorID < 2000;
        EXPECT_EQ(findErrorRecord(kVMErrorIds[i].errorID, kVMErrorIds, kVMErrorCount), i);
    }
    EXPECT_EQ(below2000, 135);
    ASSERT_EQ(indexes.size(), size_t(kVMErrorCount));
    EXPECT_EQ(*indexes.begin(), 0);
    EXPECT_EQ(*indexes.rbegin(), kVMErrorCount - 1);
    EXPECT_EQ(kVMErrorIds[0].errorID, 1000);
    EXPECT_EQ(kVMErrorIds[kVMErrorCount - 1].errorID, 2107);

    // The gaps of the id list, and both sides of its ends.
    for (int32_t missing : { 999, 1036, 1048, 1055, 1062, 1099, 1105, 1106, 1130, 1133, 1499, 1509, 1511, 2005,
                             2009, 2094, 2104, 2108, -1, INT32_MIN, INT32_MAX })
        EXPECT_EQ(findErrorRecord(missing, kVMErrorIds, kVMErrorCount), -1) << missing;
}

TEST(ErrorIdMap, SearchNeverReadsPastTheMap)
{
    // Exactly sized heap copies, so that a read past the end is caught.
    for (int32_t n = 0; n <= 4; n++) {
        std::vector<ErrorIdRecord> map(static_cast<size_t>(n)); // capacity == n
        for (int32_t i = 0; i < n; i++)
            map[size_t(i)] = { 10 * (i + 1), i };
        for (int32_t id = 0; id <= 10 * n + 11; id++) {
            const int32_t expected = id % 10 == 0 && id > 0 && id <= 10 * n ? id / 10 - 1 : -1;
            EXPECT_EQ(findErrorRecord(id, map.data(), n), expected) << n << " " << id;
        }
    }
    EXPECT_EQ(findErrorRecord(1000, nullptr, 5), -1);
}

TEST_F(ErrorMessageTest, LookupInAnyTableOfTheMapShape)
{
    withCore([](AvmCore* core) {
        // A table like the player's own: indexes out of id order, one
        // record without text and one whose text is not UTF-8.
        const ErrorIdRecord map[] = { { 2000, 3 }, { 2001, 0 }, { 2005, 1 }, { 2010, 2 } };
        const char* const texts[] = { "first %1", nullptr, "bad \xFF text", "z\xC3\xA9ro" };
        EXPECT_EQ(utf8(lookupErrorMessage(core, 2000, map, texts, 4)), "z\xC3\xA9ro");
        EXPECT_EQ(utf8(lookupErrorMessage(core, 2001, map, texts, 4)), "first %1");
        EXPECT_EQ(lookupErrorMessage(core, 2005, map, texts, 4), nullptr);
        EXPECT_EQ(lookupErrorMessage(core, 2010, map, texts, 4), nullptr);
        EXPECT_EQ(lookupErrorMessage(core, 2002, map, texts, 4), nullptr);
        EXPECT_EQ(lookupErrorMessage(core, 2011, map, texts, 4), nullptr);
        EXPECT_EQ(lookupErrorMessage(core, 2000, map, nullptr, 4), nullptr);
    });
}

TEST_F(ErrorMessageTest, WithoutADebuggerOnlyTheIdShows)
{
    withCore([](AvmCore* core) {
        for (int32_t id : { 1009, 1036, 1, 0, -5, 2107 }) {
            String* m = getErrorMessage(core, id, false);
            EXPECT_EQ(utf8(m), "Error #" + std::to_string(id));
            EXPECT_EQ(utf8(formatErrorMessage(core, m, core->newStringLatin1("a"), core->newStringLatin1("b"))),
                      "Error #" + std::to_string(id));
        }
        EXPECT_EQ(core->languageIndex, -1); // no text wanted, no language asked
    });
}

TEST_F(ErrorMessageTest, WithADebuggerTheEnglishTextFollows)
{
    withCore([](AvmCore* core) {
        String* m1034 = getErrorMessage(core, 1034, true);
        EXPECT_EQ(core->languageIndex, 0); // never set: read as English and kept
        if (!hasVMErrorTexts()) {
            EXPECT_EQ(utf8(m1034), "Error #1034");
            return;
        }
        EXPECT_EQ(utf8(m1034), "Error #1034: Type Coercion failed: cannot convert %1 to %2.");
        EXPECT_EQ(utf8(formatErrorMessage(core, m1034, core->newStringLatin1("abc"), core->newStringLatin1("Number"))),
                  "Error #1034: Type Coercion failed: cannot convert abc to Number.");
        EXPECT_EQ(utf8(formatErrorMessage(core, getErrorMessage(core, 1063, true), core->newStringLatin1("f"),
                                          core->newStringLatin1("2"))),
                  "Error #1063: Argument count mismatch on f. Expected 2, got .");
        EXPECT_EQ(utf8(getErrorMessage(core, 1000, true)), "Error #1000: The system is out of memory.");
        EXPECT_EQ(utf8(getErrorMessage(core, 2088, true)),
                  "Error #2088: The Proxy class does not implement getProperty. It must be overridden by a subclass.");
        // Not a VM id, and a VM id whose text is not known: the bare form.
        EXPECT_EQ(utf8(getErrorMessage(core, 1036, true)), "Error #1036");
        EXPECT_EQ(utf8(getErrorMessage(core, 1505, true)), "Error #1505");
        EXPECT_EQ(utf8(getErrorMessage(core, 1112, true)),
                  "Error #1112: Argument count mismatch on class coercion.  Expected 1, got %1.");
    });
}

TEST_F(ErrorMessageTest, LanguageOutsideTheTableReadsAsEnglish)
{
    tervinxTest::inGC(gc, [&] {
        for (int32_t language : { int32_t(ErrorMessages::kJapanese), 16, -3 }) {
            LanguageCore* core = new LanguageCore(gc, language);
            const std::string m = utf8(getErrorMessage(core, 1009, true));
            if (language == ErrorMessages::kJapanese || !hasVMErrorTexts())
                EXPECT_EQ(m, "Error #1009") << language; // no Japanese texts yet
            else
                EXPECT_EQ(m, "Error #1009: Cannot access a property or method of a null object reference.");
            delete core;
        }
    });
}

TEST_F(ErrorMessageTest, FormattingAndAtoms)
{
    withCore([](AvmCore* core) {
        EXPECT_EQ(formatErrorMessage(core, nullptr), core->constant(kstr_empty));
        const uint16_t wide[] = { '%', '1', ' ', 0x263A, ' ', '%', '2' };
        EXPECT_EQ(utf8(formatErrorMessage(core, core->newStringUTF16(wide, 7), core->newStringLatin1("x"))),
                  "x \xE2\x98\xBA ");
        Atom s = Atom(reinterpret_cast<uintptr_t>(core->newStringLatin1("ab"))) | kStringType;
        EXPECT_EQ(utf8(formatAtom(core, s)), "\"ab\"");
        EXPECT_EQ(utf8(formatAtom(core, intToAtom(core, 42))), "42");
        EXPECT_EQ(utf8(formatAtom(core, nullObjectAtom)), "null");

        // Names reach messages through the writer: non-ASCII URIs and names
        // come out as UTF-8, and a null name is empty.
        EXPECT_EQ(toErrorStringMultiname(core, nullptr), core->constant(kstr_empty));
        const uint16_t uri[] = { 'n', 0xE9 };
        Namespace* ns = core->newNamespaceOfKind(core->newStringUTF16(uri, 2), Namespace::NS_Public);
        Multiname qualified(ns, core->newStringLatin1("f"), true);
        EXPECT_EQ(utf8(toErrorStringMultiname(core, &qualified)), "n\xC3\xA9::f");
        Multiname publicName(core->publicNamespace, core->newStringLatin1("g"), true);
        EXPECT_EQ(utf8(toErrorStringMultiname(core, &publicName)), "g");
    });
}

} // namespace

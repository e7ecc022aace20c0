#include "tervinx/runtime/TextWriter.h"

#include "tervinx/runtime/Namespace.h"
#include "tervinx/runtime/StUTF8String.h"
#include "tervinx/runtime/String.h"
#include "VMTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

using namespace tervinx;

namespace {

class TextWriterTest : public tervinxTest::VMTest {};

struct RecordingSink : TextSink {
    void write(const char* text) override
    {
        out += text;
        calls++;
    }
    void write(const void* bytes, size_t length) override
    {
        out.append(static_cast<const char*>(bytes), length);
        calls++;
    }
    std::string out;
    int calls = 0;
};

// Never collected: lives on the test's stack.
struct RecordingGCSink : GCTextSink {
    void write(const char* text) override { out += text; }
    void write(const void* bytes, size_t length) override { out.append(static_cast<const char*>(bytes), length); }
    std::string out;
};

std::string written(const std::function<void(TextWriter&)>& body)
{
    RecordingSink sink;
    TextWriter writer(&sink);
    body(writer);
    return sink.out;
}

std::string utf8(String* s)
{
    StUTF8String copy(s);
    return copy.c_str();
}

Atom stringAtom(String* s) { return Atom(reinterpret_cast<uintptr_t>(s)) | kStringType; }

TEST(TextWriter, NumbersInTheirFixedForms)
{
    struct Case {
        const char* name;
        std::function<void(TextWriter&)> write;
        const char* expected;
    } cases[] = {
        { "int min", [](TextWriter& w) { w.writeInt(INT32_MIN); }, "-2147483648" },
        { "int -1", [](TextWriter& w) { w.writeInt(-1); }, "-1" },
        { "int 0 1", [](TextWriter& w) { w.writeInt(0).writeInt(1); }, "01" },
        { "uint max", [](TextWriter& w) { w.writeUInt(4294967295u); }, "4294967295" },
        { "int64 min32", [](TextWriter& w) { w.writeInt64(INT32_MIN); }, "-2147483648" },
        { "int64 wide", [](TextWriter& w) { w.writeInt64(INT64_MIN); }, "-9223372036854775808" },
        { "uint64 wide", [](TextWriter& w) { w.writeUInt64(UINT64_MAX); }, "18446744073709551615" },
        { "hexint 255", [](TextWriter& w) { w.writeHexInt(255); }, "ff" },
        { "hexint 0", [](TextWriter& w) { w.writeHexInt(0); }, "0" },
        { "hexint max", [](TextWriter& w) { w.writeHexInt(0xFFFFFFFFu); }, "ffffffff" },
        { "hexbyte 10", [](TextWriter& w) { w.writeHexByte(10); }, "0A" },
        { "hex16", [](TextWriter& w) { w.writeHex16(0xBEE); }, "0BEE" },
        { "hexdigit", [](TextWriter& w) { w.writeHexDigit(9); w.writeHexDigit(15); }, "9F" },
        { "hex32 31", [](TextWriter& w) { w.writeHex32(31u); }, "0000001F" },
        { "hex32 ptr", [](TextWriter& w) { uint32_t v = 0xDEADBEEF; w.writeHex32(&v).writeChar('!'); }, "DEADBEEF!" },
        { "booleans", [](TextWriter& w) { w.writeBoolean(true).writeBoolean(false); }, "truefalse" },
        { "char zero", [](TextWriter& w) { w.writeChar('a').writeChar(0).writeChar('b'); }, "ab" },
        { "double", [](TextWriter& w) { w.writeDouble(0.1).writeChar(' ').writeDouble(1e21); }, "0.1 1e+21" },
        { "double non-finite", [](TextWriter& w) { w.writeDouble(NAN).writeChar(' ').writeDouble(-INFINITY); },
          "NaN -Infinity" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(written(c.write), c.expected) << c.name;
}

TEST(TextWriter, CodePointsBecomeUtf8OneUnitAtATime)
{
    EXPECT_EQ(written([](TextWriter& w) { w.writeCodePoint(0); }), "");
    EXPECT_EQ(written([](TextWriter& w) { w.writeCodePoint('A'); }), "A");
    EXPECT_EQ(written([](TextWriter& w) { w.writeCodePoint(0xE9); }), "\xC3\xA9");
    EXPECT_EQ(written([](TextWriter& w) { w.writeCodePoint(0x20AC); }), "\xE2\x82\xAC");
    // A surrogate pair is two three-byte sequences, and zero units vanish.
    const uint16_t units[] = { 0xD83D, 0, 0xDE00, 'x' };
    EXPECT_EQ(written([&](TextWriter& w) { w.writeUTF16(units, 4); }), "\xED\xA0\xBD\xED\xB8\x80x");
}

TEST(TextWriter, Utf8SequenceLengthFromLeadByte)
{
    const struct {
        uint8_t lead;
        int32_t length;
    } cases[] = { { 0x00, 1 }, { 0x7F, 1 }, { 0x80, 1 }, { 0xBF, 1 }, { 0xC0, 2 }, { 0xDF, 2 },
                  { 0xE0, 3 }, { 0xEF, 3 }, { 0xF0, 4 }, { 0xFF, 4 } };
    for (const auto& c : cases)
        EXPECT_EQ(utf8SequenceLength(c.lead), c.length) << int(c.lead);
}

TEST(TextWriter, StreamChoiceIsMadeOnEveryWrite)
{
    // Neither stream: everything is dropped, nothing crashes.
    TextWriter none;
    none.writeChars("x").writeInt(5).writeString(nullptr).writeAtom(undefinedAtom).writeDouble(1.5);
    none.writeFormatted("%1", nullptr);
    none.writeHex32(1u);

    RecordingSink plain;
    RecordingGCSink collected;
    TextWriter writer(&plain);
    writer.writeChars("a");
    writer.collectedStream = &collected;
    writer.writeChars("b").writeInt(7);
    writer.collectedStream = nullptr;
    writer.writeChars("c");
    EXPECT_EQ(plain.out, "ac");
    EXPECT_EQ(collected.out, "b7");
}

TEST_F(TextWriterTest, FormattedFillsPlaceholders)
{
    withCore([](AvmCore* core) {
        String* A = core->newStringLatin1("A");
        String* e = core->newStringUTF8(reinterpret_cast<const uint8_t*>("\xC3\xA9"));
        const struct {
            const char* format;
            String* a1;
            String* a2;
            String* a3;
            const char* expected;
        } cases[] = {
            { "x%1y%2z", A, nullptr, nullptr, "xAyz" },
            { "100%%", A, A, A, "100" },
            { "%3%2%1", A, e, nullptr, "\xC3\xA9" "A" },
            { "%4%x!", A, A, A, "!" },
            { "ends%", A, nullptr, nullptr, "ends" },
            { "%1 and %2", core->newStringLatin1("x"), nullptr, nullptr, "x and " },
            { "", A, nullptr, nullptr, "" },
        };
        for (const auto& c : cases) {
            EXPECT_EQ(written([&](TextWriter& w) { w.writeFormatted(c.format, c.a1, c.a2, c.a3); }), c.expected)
                << c.format;
        }
    });
}

TEST_F(TextWriterTest, StringsAtomsAndNamespacesInDebugForm)
{
    withCore([](AvmCore* core) {
        const uint16_t wide[] = { 'h', 0xE9, 0x263A };
        String* s16 = core->newStringUTF16(wide, 3);
        EXPECT_EQ(written([&](TextWriter& w) { w.writeString(s16).writeString(nullptr); }),
                  "h\xC3\xA9\xE2\x98\xBA(null)");

        Namespace* ns = core->newNamespaceOfKind(core->newStringLatin1("sample.x"), Namespace::NS_Public);
        const struct {
            Atom atom;
            const char* expected;
        } cases[] = {
            { stringAtom(core->newStringLatin1("ab")), "\"ab\"" },
            { stringAtom(core->constant(kstr_empty)), "\"\"" },
            { intToAtom(core, -3), "-3" },
            { intToAtom(core, INT32_MIN), "-2147483648" },
            { doubleToAtom(core, 2.5), "2.5" },
            { trueAtom, "true" },
            { falseAtom, "false" },
            { undefinedAtom, "undefined" },
            { nullObjectAtom, "null" },
            { nullStringAtom, "null" },
            { nullNsAtom, "null" },
            { Atom(reinterpret_cast<uintptr_t>(ns)) | kNamespaceType, "sample.x" },
        };
        for (const auto& c : cases)
            EXPECT_EQ(written([&](TextWriter& w) { w.writeAtomValue(c.atom); }), c.expected) << c.expected;

        NamespaceSet* set = NamespaceSet::create(core->gc, 2);
        set->setNsAt(0, ns);
        set->setNsAt(1, core->publicNamespace);
        EXPECT_EQ(written([&](TextWriter& w) {
                      w.writeNamespaceSet(set).writeNamespaceSet(nullptr).writeNamespace(nullptr);
                  }),
                  "{sample.x,public}nullnull");
    });
}

TEST_F(TextWriterTest, BufferBecomesAString)
{
    withCore([](AvmCore* core) {
        TextBuffer empty;
        EXPECT_EQ(empty.toString(core), core->constant(kstr_empty));

        TextBuffer buffer;
        TextWriter writer(&buffer);
        for (int i = 0; i < 100; i++) // grows past its first block
            writer.writeChars("0123456789");
        writer.writeCodePoint(0xE9);
        String* s = buffer.toString(core);
        ASSERT_EQ(s->length(), 1001);
        EXPECT_EQ(s->charAt(999), '9');
        EXPECT_EQ(s->charAt(1000), 0xE9);
        EXPECT_EQ(utf8(s).substr(0, 12), "012345678901");
    });
}

} // namespace

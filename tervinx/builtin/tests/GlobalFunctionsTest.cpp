#include "BuiltinTestSupport.h"
#include "tervinx/builtin/GlobalFunctions.h"
#include "tervinx/runtime/AvmCore.h"
#include "tervinx/runtime/StUTF8String.h"

#include <cmath>
#include <string>

using namespace tervinx;
using namespace tervinxTest;

namespace {

class GlobalFunctionsTest : public ObjectTest {};

// UTF-16 units written as JavaScript escapes, so that lone surrogates reach
// both sides unchanged.
std::string jsUnits(const std::u16string& s)
{
    std::string out = "\"";
    for (char16_t c : s) {
        char buffer[8];
        std::snprintf(buffer, sizeof(buffer), "\\u%04x", unsigned(c));
        out += buffer;
    }
    return out + "\"";
}

// What a function gave, as node prints it: the text's units in hex, the
// number, or the name of the error thrown.
std::string unitsText(String* s)
{
    std::string out;
    for (int32_t i = 0; i < s->length(); i++) {
        char buffer[8];
        std::snprintf(buffer, sizeof(buffer), "%04x.", unsigned(s->charAt(i)));
        out += buffer;
    }
    return out;
}

const std::u16string kTexts[] = {
    u"", u"abc", u"a b#c;d/e?f:g@h&i=j+k$l,m", u"-_.!~*'()", u"\u00e9\u0100\uffff",
    u"%", u"%4", u"%41", u"%G0", u"%80", u"%C3%A9", u"%23%2f%3B", u"%E2%82%AC", u"%C3",
    u"%C3%41", u"%u0100", u"%u12", u"%zz", u"%u00e9x", u"%F4%90%80%80", std::u16string(1, char16_t(0xD800)), std::u16string({ char16_t(0xDC00), u'x' }),
    u"12px", u"  -0x1F", u"0x", u"1e3", u"-.5e-2z", u"077", u"null", u"%u", u"%u1", u"%u123", u"%uzzzz",
};

TEST_F(GlobalFunctionsTest, AgreeWithNode)
{
    std::string list;
    for (const std::u16string& t : kTexts)
        list += (list.empty() ? "" : ",") + jsUnits(t);
    std::string program = "const fs = [escape, unescape, encodeURI, encodeURIComponent, decodeURI,"
        "decodeURIComponent, (s) => parseInt(s), (s) => parseInt(s, 16), (s) => parseInt(s, 36), parseFloat];"
        "const hex = (s) => Array.from({length: s.length}, (_, i) => s.charCodeAt(i).toString(16).padStart(4, \"0\") + \".\").join(\"\");"
        "const out = []; for (const s of [" + list + "]) for (const f of fs) {"
        "try { const r = f(s); out.push(typeof r === \"string\" ? hex(r) : String(r)); } catch (e) { out.push(e.name); } }"
        "process.stdout.write(out.join(\"\\0\") + \"\\0\");";
    std::vector<std::string> expected = splitAtNul(runNode(program, {}));
    ASSERT_EQ(expected.size(), std::size(kTexts) * 10);

    withToplevel([&](AvmCore* core, Toplevel* toplevel) {
        using Fn = String* (*)(Toplevel*, String*);
        const Fn texts[] = { GlobalFunctions::escape, GlobalFunctions::unescape, GlobalFunctions::encodeURI,
            GlobalFunctions::encodeURIComponent, GlobalFunctions::decodeURI, GlobalFunctions::decodeURIComponent };
        size_t k = 0;
        for (const std::u16string& t : kTexts) {
            String* s = core->newStringUTF16(reinterpret_cast<const uint16_t*>(t.data()), int32_t(t.size()));
            for (Fn f : texts) {
                String* result = nullptr;
                Thrown thrown = catchScriptError(core, [&] { result = f(toplevel, s); });
                std::string ours = thrown.threw ? (thrown.errorID == 1052 ? "URIError" : "error") : unitsText(result);
                EXPECT_EQ(ours, expected[k]) << "function " << k % 10 << " text " << k / 10;
                k++;
            }
            // Numbers compare as values (node prints the shortest form).
            auto sameNumber = [&](double ours, const std::string& theirs) {
                double d = theirs == "NaN" ? NAN : std::strtod(theirs.c_str(), nullptr);
                return std::isnan(ours) ? std::isnan(d) : ours == d;
            };
            for (int32_t radix : { 0, 16, 36 }) {
                double got = GlobalFunctions::parseInt(toplevel, s, radix);
                EXPECT_TRUE(sameNumber(got, expected[k])) << got << " radix " << radix << " text " << k / 10;
                k++;
            }
            double f = GlobalFunctions::parseFloat(toplevel, s);
            EXPECT_TRUE(sameNumber(f, expected[k])) << f << " parseFloat text " << k / 10;
            k++;
        }
    });
}

// Where older content's rules differ from node's on purpose: without
// compatibility bit 14, surrogate pairs combine the old way and four-byte sequences do not decode; the codec
// decodes a three-byte surrogate form.
TEST_F(GlobalFunctionsTest, OlderContentsRules)
{
    withToplevel([&](AvmCore* core, Toplevel* toplevel) {
        const uint16_t pair[] = { 0xD83D, 0xDE00 };
        String* emoji = core->newStringUTF16(pair, 2);
        // (0xDE00 x 64 + 0xD83D - 0x37D800) x 1024 = 0x200F400: five bytes.
        EXPECT_EQ(text(GlobalFunctions::encodeURIComponent(toplevel, emoji)), "%FA%80%8F%90%80");
        String* fourBytes = core->newStringLatin1("%F0%9F%98%80");
        EXPECT_EQ(catchScriptError(core, [&] { GlobalFunctions::decodeURI(toplevel, fourBytes); }).errorID, 1052);
        EXPECT_EQ(unitsText(GlobalFunctions::decodeURI(toplevel, core->newStringLatin1("%ED%A0%80"))), "d800.");
    });
}

TEST_F(GlobalFunctionsTest, NullTextAndNumbers)
{
    withToplevel([&](AvmCore*, Toplevel* toplevel) {
        EXPECT_EQ(text(GlobalFunctions::escape(toplevel, nullptr)), "null");
        EXPECT_TRUE(std::isnan(GlobalFunctions::parseInt(toplevel, nullptr, 0)));
        EXPECT_FALSE(GlobalFunctions::isFinite(NAN));
        EXPECT_FALSE(GlobalFunctions::isFinite(-INFINITY));
        EXPECT_TRUE(GlobalFunctions::isFinite(0));
        EXPECT_TRUE(GlobalFunctions::isNaN(NAN));
        EXPECT_FALSE(GlobalFunctions::vaviruro(toplevel, 1));
        Thrown t = catchScriptError(toplevel->core(), [&] { GlobalFunctions::decodeURI(toplevel, nullptr); });
        EXPECT_FALSE(t.threw);
    });
}

} // namespace

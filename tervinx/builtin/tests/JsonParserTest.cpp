#include "BuiltinTestSupport.h"
#include "tervinx/builtin/JsonParser.h"
#include "tervinx/runtime/AtomConversions.h"
#include "tervinx/runtime/AvmCore.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

using namespace tervinx;
using namespace tervinxTest;

namespace {

// Arrays and objects as C++ nodes, named by small integer atoms, so that
// the parse can be printed in node's canonical form (keys sorted).
class TreeBuilder : public JsonValueBuilder {
public:
    explicit TreeBuilder(AvmCore* core)
        : m_core(core)
    {
    }
    Atom newArray() override { return newNode(true); }
    void arrayAppend(Atom array, Atom value) override { m_nodes[id(array)].items.push_back(value); }
    Atom newObject() override { return newNode(false); }
    void objectPut(Atom object, String* key, Atom value) override { m_nodes[id(object)].members[text(key)] = value; }

    // The value in node's JSON.stringify form, object keys sorted.
    std::string print(Atom v)
    {
        if (atomIsIntptr(v) && atomGetIntptr(v) >= kNodeBase)
            return printNode(m_nodes[id(v)]);
        if (v == trueAtom)
            return "true";
        if (v == falseAtom)
            return "false";
        if (v == nullObjectAtom)
            return "null";
        if (isStringPtr(v))
            return quote(atomToString(v));
        double d = number(v);
        if (!std::isfinite(d))
            return "null";
        return text(string(m_core, v));
    }

private:
    static constexpr intptr_t kNodeBase = 1 << 20;
    struct Node {
        bool isArray;
        std::vector<Atom> items;
        std::map<std::string, Atom> members;
    };
    Atom newNode(bool isArray)
    {
        m_nodes.push_back(Node { isArray, {}, {} });
        return intToAtom(m_core, int32_t(kNodeBase + intptr_t(m_nodes.size()) - 1));
    }
    size_t id(Atom a) const { return size_t(atomGetIntptr(a) - kNodeBase); }
    std::string printNode(const Node& n)
    {
        std::string out = n.isArray ? "[" : "{";
        bool first = true;
        if (n.isArray) {
            for (Atom a : n.items) {
                out += (first ? "" : ",") + print(a);
                first = false;
            }
        } else {
            for (const auto& [key, value] : n.members) {
                out += (first ? "" : ",") + quote(m_core->newStringUTF8(reinterpret_cast<const uint8_t*>(key.data()), int32_t(key.size()))) + ":" + print(value);
                first = false;
            }
        }
        return out + (n.isArray ? "]" : "}");
    }
    // Every unit outside printable ASCII as \uXXXX, as node is asked to.
    static std::string quote(String* s)
    {
        std::string out = "\"";
        for (int32_t i = 0; i < s->length(); i++) {
            uint16_t c = s->charAt(i);
            if (c == '"' || c == '\\') {
                out += '\\';
                out += char(c);
            } else if (c == 8 || c == 9 || c == 10 || c == 12 || c == 13) {
                out += '\\';
                out += "btn?fr"[c - 8];
            } else if (c < 0x20 || c > 0x7E) {
                char buffer[8];
                std::snprintf(buffer, sizeof(buffer), "\\u%04x", c);
                out += buffer;
            } else {
                out += char(c);
            }
        }
        return out + "\"";
    }

    AvmCore* m_core;
    std::vector<Node> m_nodes;
};

class JsonParserTest : public ObjectTest {};

const char* const kTexts[] = {
    " 42 ", "-0", "[]", "{}", "[1,2,[3,{\"a\":null}]]", "{\"b\":1,\"a\":[true,false],\"b\":2}",
    "\"\\u00e9\\n\\t\\\"\\\\\\/\\b\\f\\r\"", "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 x\\u0041\"", "1.5e3", "-2.25E-2",
    "{\"1\":\"one\",\"k\\u00e9y\":{}}", "[1,]", "{\"a\":1,}", "{1:2}", "\"\\x41\"", "\"a\tb\"", "true false", "",
    "nul", "truex", ".5", "-.5", "1.", "1e", "[1 2]", "{\"a\" 1}", "\"abc", "\"\\u12\"", "[\"\\ud800\"]",
    "1e400", "\r\n\t[\r\n]",
};

// node's JSON.parse on the same texts, printed the same way.
TEST_F(JsonParserTest, AgreesWithNode)
{
    std::string list;
    for (const char* t : kTexts)
        list += (list.empty() ? "" : ",") + jsonQuote(t);
    std::string program = "const sorted = (k, v) => (v && typeof v === \"object\" && !Array.isArray(v))"
        " ? Object.fromEntries(Object.keys(v).sort().map((n) => [n, v[n]])) : v;"
        "const out = []; for (const t of [" + list + "]) { try {"
        " out.push(JSON.stringify(JSON.parse(t), sorted).replace(/[\\u007f-\\uffff]/g,"
        " (c) => \"\\\\u\" + c.charCodeAt(0).toString(16).padStart(4, \"0\")));"
        " } catch (e) { out.push(e.name); } }"
        "process.stdout.write(out.join(\"\\0\") + \"\\0\");";
    std::vector<std::string> expected = splitAtNul(runNode(program, {}));
    ASSERT_EQ(expected.size(), std::size(kTexts));
    withToplevel([&](AvmCore* core, Toplevel* toplevel) {
        for (size_t i = 0; i < std::size(kTexts); i++) {
            TreeBuilder builder(core);
            String* s = core->newStringUTF8(reinterpret_cast<const uint8_t*>(kTexts[i]));
            Atom result = undefinedAtom;
            Thrown t = catchScriptError(core, [&] { result = parseJson(toplevel, s, builder); });
            std::string ours = t.threw ? (t.errorID == 1132 ? "SyntaxError" : "other") : builder.print(result);
            EXPECT_EQ(ours, expected[i]) << kTexts[i];
        }
    });
}

TEST_F(JsonParserTest, ValuesAndErrors)
{
    withToplevel([&](AvmCore* core, Toplevel* toplevel) {
        TreeBuilder builder(core);
        Atom n = parseJson(toplevel, core->newStringLatin1(" 42 "), builder);
        EXPECT_TRUE(atomIsIntptr(n));
        EXPECT_EQ(atomGetIntptr(n), 42);
        Atom z = parseJson(toplevel, core->newStringLatin1("-0"), builder);
        EXPECT_TRUE(std::signbit(number(z)));
        EXPECT_EQ(catchScriptError(core, [&] { parseJson(toplevel, nullptr, builder); }).errorID, 1132);
        // Leading zeros are accepted, unlike node's parser.
        EXPECT_EQ(atomGetIntptr(parseJson(toplevel, core->newStringLatin1("007"), builder)), 7);
        // Long digit runs convert with the VM's number conversion.
        Atom big = parseJson(toplevel, core->newStringLatin1("123456789012345678901234567890"), builder);
        EXPECT_EQ(number(big), 123456789012345678901234567890.0);
    });
}

// Nesting past the stack limit raises the stack-overflow error.
TEST_F(JsonParserTest, DeepNestingHitsTheStackCheck)
{
    withToplevel([&](AvmCore* core, Toplevel* toplevel) {
        auto* testCore = static_cast<TestCore*>(core);
        int overflows = 0;
        testCore->onStackOverflow = [&](Toplevel*) { overflows++; };
        std::string deep(200000, '[');
        String* text = core->newStringLatin1(deep.c_str());
        TreeBuilder builder(core);
        uintptr_t saved = core->stackCheckLimit;
        core->stackCheckLimit = uintptr_t(__builtin_frame_address(0)) - 256 * 1024;
        Thrown t = catchScriptError(core, [&] { parseJson(toplevel, text, builder); });
        core->stackCheckLimit = saved;
        EXPECT_EQ(t.errorID, 1023);
        EXPECT_EQ(overflows, 1);
    });
}

} // namespace

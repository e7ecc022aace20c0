// Conversions of atoms: every primitive case against the table an
// independent engine writes (tests/conversion_oracle.js), then the edge
// cases of the VM's own forms (integer atoms, boxed doubles, namespaces,
// increments) and of objects, whose valueOf and toString run.
//
// Deliberate differences of the VM from the language as the engine answers
// it, each named where it is applied:
// 1. Signed hexadecimal text reads as a number: "-0x1F" is -31 and "+0x1F"
//    31 (the engine: NaN).
// 2. White space around numbers is the VM's set: U+00A0, U+FEFF and U+1680
//    are not white space (so "\u00a012" is NaN), U+200B is.
// 3. An exponent marker without digits ends the number: "1e" is 1.
// 4. No binary or octal literal text: "0b11" and "0o7" are NaN.
// 5. ToString of numbers at 1e21 and above keeps at most 15 significant
//    digits, cut: 2^70 is "1.18059162071741e+21".
// 6. NaN is the VM's one bit pattern, not the engine's.
// Comparisons of a differently read string with a number, boolean or null
// follow from its number and are checked in NamedDifferences instead.
// The 29-bit integer atom of the 32-bit build is no difference: it changes
// the representation, never an answer.

#include "tervinx/runtime/AtomConversions.h"

#include "tervinx/runtime/AvmCore.h"
#include "tervinx/base/MathUtils.h"
#include "tervinx/runtime/Namespace.h"
#include "tervinx/base/NumericUtils.h"
#include "tervinx/runtime/String.h"
#include "vxgc/GC.h"
#include "ConversionTestObjects.h"
#include "ObjectTestSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace tervinx;
using tervinxTest::ObjectTest;
using tervinxTest::ValueObject;
using tervinxTest::VMTest;

namespace {

std::u16string unitsFromHex(const std::string& hex)
{
    std::u16string s;
    for (size_t i = 0; i + 4 <= hex.size(); i += 4)
        s.push_back(char16_t(std::strtoul(hex.substr(i, 4).c_str(), nullptr, 16)));
    return s;
}

double doubleFromHex(const std::string& hex)
{
    return std::bit_cast<double>(uint64_t(std::strtoull(hex.c_str(), nullptr, 16)));
}

std::string utf8(const String* s)
{
    std::string out;
    for (int32_t i = 0; i < s->length(); i++) {
        const uint16_t c = s->charAt(i);
        if (c < 0x80 && c >= 0x20)
            out.push_back(char(c));
        else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        }
    }
    return out;
}

bool sameDouble(double got, double want)
{
    if (std::isnan(want))
        return std::isnan(got);
    return std::bit_cast<uint64_t>(got) == std::bit_cast<uint64_t>(want);
}

String* str(AvmCore* core, const char* latin1) { return core->newStringLatin1(latin1); }
Atom strAtom(AvmCore* core, const char* latin1) { return str(core, latin1)->toAtom(); }

struct OracleTable {
    std::vector<std::string> values;            // encodings by index
    std::vector<std::vector<std::string>> rows; // op, operands..., expected
    bool loaded = false;
};

const OracleTable& oracle()
{
    static OracleTable table = [] {
        OracleTable t;
        std::ifstream in(VIREO_CONVERSION_ORACLE_TABLE);
        if (!in)
            return t;
        std::string line;
        while (std::getline(in, line)) {
            std::vector<std::string> fields;
            std::stringstream ss(line);
            std::string f;
            while (std::getline(ss, f, '\t'))
                fields.push_back(f);
            if (fields.size() < 3)
                continue;
            if (fields[0] == "v") {
                const size_t index = std::stoul(fields[1]);
                if (t.values.size() <= index)
                    t.values.resize(index + 1);
                t.values[index] = fields[2];
            } else {
                t.rows.push_back(std::move(fields));
            }
        }
        t.loaded = !t.values.empty() && !t.rows.empty();
        return t;
    }();
    return table;
}

// The strings the VM reads as a different number than the engine, with the
// VM's number (differences 1 to 4).
const std::map<std::u16string, double>& numberReadDifferences()
{
    static const std::map<std::u16string, double> m = {
        {u"-0x1F", -31}, {u"+0x1F", 31},    {u"\u00a012", kVMNaN}, {u"\ufeff12", kVMNaN},
        {u"\u200b12", 12}, {u"1e", 1},      {u"0b11", kVMNaN},     {u"0o7", kVMNaN},
    };
    return m;
}

// ToString of numbers (difference 5).
const std::map<double, std::string>& numberTextDifferences()
{
    static const std::map<double, std::string> m = {
        {std::ldexp(1.0, 70), "1.18059162071741e+21"},
    };
    return m;
}

class ConversionTest : public VMTest {};

// ---- the engine's table

TEST_F(ConversionTest, PrimitivesAgreeWithTheEngine)
{
    const OracleTable& table = oracle();
    if (!table.loaded)
        GTEST_SKIP() << "no table at " << VIREO_CONVERSION_ORACLE_TABLE << " (node missing at build time)";

    withCore([&](AvmCore* core) {
        const size_t n = table.values.size();
        // Counted references from a collected array keep the strings alive
        // whatever the collector does meanwhile.
        Atom* atoms = static_cast<Atom*>(gc->alloc(n * sizeof(Atom), VXgc::kZero | VXgc::kContainsPointers));
        std::vector<bool> readDiffers(n, false);
        for (size_t i = 0; i < n; i++) {
            const std::string& v = table.values[i];
            Atom a = undefinedAtom;
            if (v == "n")
                a = nullObjectAtom;
            else if (v == "b0" || v == "b1")
                a = boolToAtom(v == "b1");
            else if (v[0] == 'd')
                a = doubleToAtom(core, doubleFromHex(v.substr(1)));
            else if (v[0] == 's') {
                const std::u16string u = unitsFromHex(v.substr(1));
                a = core->newStringUTF16(reinterpret_cast<const uint16_t*>(u.data()), int32_t(u.size()))->toAtom();
                readDiffers[i] = numberReadDifferences().count(u) != 0;
            }
            atomWriteBarrier(gc, atoms, &atoms[i], a);
        }

        int checked = 0;
        for (const std::vector<std::string>& row : table.rows) {
            const std::string& op = row[0];
            const size_t i = std::stoul(row[1]);
            ASSERT_LT(i, n);
            const Atom a = atoms[i];
            const std::string& what = table.values[i];
            if (op == "num") {
                double want = doubleFromHex(row[2]);
                if (readDiffers[i]) {
                    const std::u16string u = unitsFromHex(what.substr(1));
                    want = numberReadDifferences().at(u);
                }
                EXPECT_TRUE(sameDouble(number(a), want)) << "ToNumber of " << what << ": " << number(a);
                // The number atom holds the same value.
                EXPECT_TRUE(sameDouble(number(core->numberAtom(a)), want)) << "numberAtom of " << what;
            } else if (op == "i32" || op == "u32") {
                int64_t want = std::stoll(row[2]);
                if (readDiffers[i]) {
                    const double d = numberReadDifferences().at(unitsFromHex(what.substr(1)));
                    want = op == "i32" ? int64_t(NumericUtils::toInt32(d)) : int64_t(NumericUtils::toUint32(d));
                }
                const int32_t got = integer(a);
                if (op == "i32") {
                    EXPECT_EQ(got, want) << "ToInt32 of " << what;
                    // Every path of ToInt32 of a double answers alike.
                    const double d = number(a);
                    EXPECT_EQ(integer_d(d), got) << what;
                    EXPECT_EQ(integer_d_sse2(d), got) << what;
                    EXPECT_EQ(doubleToInt32(d), got) << what;
                } else {
                    EXPECT_EQ(int64_t(uint32_t(got)), want) << "ToUint32 of " << what;
                }
            } else if (op == "bool") {
                EXPECT_EQ(boolean(a), row[2] == "1") << "ToBoolean of " << what;
                EXPECT_EQ(AvmCore::booleanAtom(a), boolToAtom(row[2] == "1")) << what;
            } else if (op == "str") {
                std::u16string want = unitsFromHex(row[2]);
                if ((atomIsIntptr(a) || atomIsDouble(a)) && !std::isnan(number(a))) {
                    auto it = numberTextDifferences().find(number(a));
                    if (it != numberTextDifferences().end())
                        want = std::u16string(it->second.begin(), it->second.end());
                }
                String* got = string(core, a);
                ASSERT_NE(got, nullptr);
                EXPECT_TRUE(got->equalsUTF16(reinterpret_cast<const uint16_t*>(want.data()), int32_t(want.size())))
                    << "ToString of " << what << ": " << utf8(got);
            } else {
                ASSERT_EQ(row.size(), 4u);
                const size_t j = std::stoul(row[2]);
                ASSERT_LT(j, n);
                const Atom b = atoms[j];
                // Differences 1 to 4 carry over to every comparison that
                // reads such a string as a number.
                if ((readDiffers[i] && !isStringPtr(b)) || (readDiffers[j] && !isStringPtr(a)))
                    continue;
                const std::string& whatB = table.values[j];
                if (op == "eq") {
                    EXPECT_EQ(equals(core, a, b), boolToAtom(row[3] == "1")) << what << " == " << whatB;
                } else if (op == "seq") {
                    EXPECT_EQ(stricteq(core, a, b), boolToAtom(row[3] == "1")) << what << " === " << whatB;
                } else if (op == "lt") {
                    const Atom want = row[3] == "u" ? undefinedAtom : boolToAtom(row[3] == "1");
                    EXPECT_EQ(compare(core, a, b), want) << what << " < " << whatB;
                }
            }
            checked++;
        }
        EXPECT_GT(checked, 1000);
        atomRangeClear(atoms, uint32_t(n));
    });
}

TEST_F(ConversionTest, NamedDifferences)
{
    withCore([&](AvmCore* core) {
        for (const auto& [text, value] : numberReadDifferences()) {
            String* s = core->newStringUTF16(reinterpret_cast<const uint16_t*>(text.data()), int32_t(text.size()));
            EXPECT_TRUE(sameDouble(number(s->toAtom()), value));
            // Equality reads the string the same way.
            if (!std::isnan(value))
                EXPECT_EQ(equals(core, doubleToAtom(core, value), s->toAtom()), trueAtom);
            else
                EXPECT_EQ(compare(core, s->toAtom(), zeroIntAtom), undefinedAtom);
        }
        for (const auto& [value, text] : numberTextDifferences())
            EXPECT_TRUE(doubleToString(core, value)->equalsLatin1(text.c_str()));
    });
}

// ---- the VM's own forms

TEST_F(ConversionTest, NumberOfEveryKind)
{
    withCore([&](AvmCore* core) {
        for (Atom null : {nullObjectAtom, nullStringAtom, nullNsAtom}) {
            EXPECT_TRUE(sameDouble(number(null), 0.0));
            EXPECT_EQ(core->numberAtom(null), zeroIntAtom);
        }
        EXPECT_TRUE(std::isnan(number(undefinedAtom)));
        EXPECT_EQ(number(trueAtom), 1);
        Namespace* ns = core->newNamespace(strAtom(core, "12"));
        EXPECT_EQ(number(ns->toAtom()), 12);
        EXPECT_EQ(core->numberAtom(ns->toAtom()), intptrToAtomUnchecked(12));
        EXPECT_TRUE(boolean(ns->toAtom()));
        EXPECT_TRUE(string(core, ns->toAtom())->equalsLatin1("12"));

        // The one NaN atom of the core, never a new box.
        EXPECT_EQ(core->numberAtom(undefinedAtom), core->nanAtom);
        EXPECT_EQ(core->numberAtom(undefinedAtom), core->numberAtom(undefinedAtom));
        EXPECT_EQ(core->numberAtom(falseAtom), zeroIntAtom);
        EXPECT_EQ(core->numberAtom(trueAtom), intptrToAtomUnchecked(1));
        // Strings fold to integer atoms as doubleToAtom does: -0 stays boxed.
        EXPECT_EQ(core->numberAtom(strAtom(core, " 12 ")), intptrToAtomUnchecked(12));
        const Atom minusZero = core->numberAtom(strAtom(core, "-0"));
        ASSERT_TRUE(atomIsDouble(minusZero));
        EXPECT_TRUE(std::signbit(atomGetDouble(minusZero)));
        const Atom half = core->numberAtom(strAtom(core, "1.5"));
        ASSERT_TRUE(atomIsDouble(half));
        EXPECT_EQ(atomGetDouble(half), 1.5);
        // Number atoms are answered as they are.
        const Atom boxed = allocDoubleAtom(gc, 2.0);
        EXPECT_EQ(core->numberAtom(boxed), boxed);
    });
}

TEST_F(ConversionTest, ToInt32OfDoubles)
{
    const struct {
        double d;
        int32_t want;
    } cases[] = {
        {std::nan(""), 0},
        {INFINITY, 0},
        {-INFINITY, 0},
        {-0.5, 0},
        {-0.0, 0},
        {4294967295.0, -1},
        {2147483648.0, INT32_MIN},
        {-2147483648.0, INT32_MIN},
        {-2147483649.0, INT32_MAX},
        {1e20, 1661992960},
        {-1e20, -1661992960},
        // Truncation comes before the reduction modulo 2^32.
        {-2147483648.5, INT32_MIN},
        {4294967295.5, -1},
        {2147483647.5, INT32_MAX},
        {-4294967296.5, 0},
        // The largest exponent with a bit below 2^32, and the first without.
        {std::ldexp(1.0, 83) + std::ldexp(1.0, 31), INT32_MIN},
        {std::ldexp(1.0, 84), 0},
        {std::ldexp(1.0, 53) + 2, 2},
        {-(std::ldexp(1.0, 52) + 3), -3},
        {std::ldexp(1.0, 1023), 0},
        {4.9406564584124654e-324, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(doubleToInt32(c.d), c.want) << c.d;
        EXPECT_EQ(integer_d(c.d), c.want) << c.d;
        EXPECT_EQ(integer_d_sse2(c.d), c.want) << c.d;
        EXPECT_EQ(NumericUtils::toInt32(c.d), c.want) << c.d;
    }
}

TEST_F(ConversionTest, IntegerOfAtoms)
{
    withCore([&](AvmCore* core) {
        EXPECT_EQ(integer(trueAtom), 1);
        EXPECT_EQ(integer(falseAtom), 0);
        EXPECT_EQ(integer(intToAtom(core, -7)), -7);
        // Past 2^31 (boxed on the 32-bit word, an integer atom on the 64-bit
        // one): the same modular answer.
        EXPECT_EQ(integer(uintToAtom(core, 4294967295u)), -1);
        EXPECT_EQ(integer(uintToAtom(core, 3000000000u)), int32_t(3000000000u - 4294967296.0));
        EXPECT_EQ(integer(strAtom(core, "4294967297")), 1);
        EXPECT_EQ(integer(undefinedAtom), 0);
        EXPECT_EQ(integer(nullStringAtom), 0);
    });
}

TEST_F(ConversionTest, BooleanEdgeCases)
{
    withCore([&](AvmCore* core) {
        const struct {
            Atom a;
            bool want;
        } cases[] = {
            {allocDoubleAtom(gc, -0.0), false},
            {allocDoubleAtom(gc, std::nan("")), false},
            {allocDoubleAtom(gc, 0.5), true},
            {strAtom(core, ""), false},
            {strAtom(core, "0"), true},
            {strAtom(core, "false"), true},
            {nullObjectAtom, false},
            {nullStringAtom, false},
            {nullNsAtom, false},
            {undefinedAtom, false},
            {zeroIntAtom, false},
            {intToAtom(core, -1), true},
            {core->publicNamespace->toAtom(), true},
        };
        for (const auto& c : cases) {
            EXPECT_EQ(boolean(c.a), c.want) << c.a;
            EXPECT_EQ(AvmCore::booleanAtom(c.a), c.want ? trueAtom : falseAtom);
        }
    });
}

TEST_F(ConversionTest, StringsOfNullsAndNumbers)
{
    withCore([&](AvmCore* core) {
        EXPECT_EQ(string(core, nullStringAtom), core->constant(kstr_null));
        EXPECT_EQ(coerce_s(core, nullStringAtom), nullptr);
        EXPECT_EQ(coerce_s(core, nullObjectAtom), nullptr);
        EXPECT_EQ(coerce_s(core, undefinedAtom), nullptr);
        EXPECT_EQ(string(core, undefinedAtom), core->constant(kstr_undefined));
        EXPECT_EQ(string(core, trueAtom), core->constant(kstr_true));
        EXPECT_EQ(coerce_s(core, falseAtom), core->constant(kstr_false));
        String* s = str(core, "same");
        EXPECT_EQ(string(core, s->toAtom()), s);
        EXPECT_EQ(coerce_s(core, s->toAtom()), s);
        EXPECT_TRUE(string(core, uintToAtom(core, 4294967295u))->equalsLatin1("4294967295"));
        EXPECT_TRUE(string(core, intToAtom(core, INT32_MIN))->equalsLatin1("-2147483648"));
        EXPECT_TRUE(string(core, intToAtom(core, -268435456))->equalsLatin1("-268435456"));
        EXPECT_TRUE(intToString(core, -5)->equalsLatin1("-5"));
        EXPECT_TRUE(uintToString(core, 4000000000u)->equalsLatin1("4000000000"));
        EXPECT_TRUE(doubleToString(core, -0.0)->equalsLatin1("0"));
        EXPECT_TRUE(doubleToString(core, 1e21)->equalsLatin1("1e+21"));
    });
}

TEST_F(ConversionTest, ConcatenationReadsNullAsText)
{
    withCore([&](AvmCore* core) {
        EXPECT_TRUE(concatStrings(core, nullptr, nullptr)->equalsLatin1("nullnull"));
        EXPECT_TRUE(concatStrings(core, str(core, "a"), nullptr)->equalsLatin1("anull"));
        EXPECT_TRUE(concatStrings(core, nullptr, str(core, "b"))->equalsLatin1("nullb"));
        String* a = str(core, "left");
        EXPECT_TRUE(concatStrings(core, a, str(core, "right"))->equalsLatin1("leftright"));
        EXPECT_TRUE(a->equalsLatin1("left")); // operands are never changed
        EXPECT_TRUE(concatStrings(core, core->constant(kstr_empty), str(core, "x"))->equalsLatin1("x"));
    });
}

TEST_F(ConversionTest, IncrementInteger)
{
    withCore([&](AvmCore* core) {
        // The full ToInt32 of the old value, then 32-bit arithmetic.
        Atom slot = allocDoubleAtom(gc, 3000000000.0);
        core->incrementAtomInt(&slot, 1);
        EXPECT_EQ(number(slot), 3000000000.0 - 4294967296.0 + 1);
        EXPECT_EQ(atomIsDouble(slot), kIntAtomMax < INT32_MAX); // boxed where atoms hold 29 bits

        slot = intToAtom(core, 268435455);
        core->incrementAtomInt(&slot, 1);
        EXPECT_EQ(number(slot), 268435456.0);
        EXPECT_EQ(atomIsDouble(slot), kIntAtomMax < 268435456);

        slot = intToAtom(core, INT32_MAX);
        core->incrementAtomInt(&slot, 1);
        EXPECT_EQ(number(slot), double(INT32_MIN));

        slot = intToAtom(core, -268435456);
        core->incrementAtomInt(&slot, -1);
        EXPECT_EQ(number(slot), -268435457.0);

        slot = trueAtom;
        core->incrementAtomInt(&slot, 1);
        EXPECT_EQ(slot, intptrToAtomUnchecked(2));

        slot = strAtom(core, "5");
        core->incrementAtomInt(&slot, -1);
        EXPECT_EQ(slot, intptrToAtomUnchecked(4));

        slot = undefinedAtom;
        core->incrementAtomInt(&slot, 1);
        EXPECT_EQ(slot, intptrToAtomUnchecked(1));
    });
}

TEST_F(ConversionTest, IncrementNumber)
{
    withCore([&](AvmCore* core) {
        Atom slot = intToAtom(core, 268435455);
        core->incrementAtomNumber(&slot, 1);
        EXPECT_EQ(number(slot), 268435456.0);
        EXPECT_EQ(atomIsDouble(slot), kIntAtomMax < 268435456);

        // A boxed -1 plus one is the integer 0, not -0.
        slot = allocDoubleAtom(gc, -1.0);
        core->incrementAtomNumber(&slot, 1);
        EXPECT_EQ(slot, zeroIntAtom);

        slot = allocDoubleAtom(gc, 0.5);
        core->incrementAtomNumber(&slot, -1);
        ASSERT_TRUE(atomIsDouble(slot));
        EXPECT_EQ(atomGetDouble(slot), -0.5);

        // No 32-bit wrap for numbers.
        slot = uintToAtom(core, 4294967295u);
        core->incrementAtomNumber(&slot, 1);
        EXPECT_EQ(number(slot), 4294967296.0);
        slot = intToAtom(core, INT32_MIN);
        core->incrementAtomNumber(&slot, -1);
        EXPECT_EQ(number(slot), -2147483649.0);

        slot = core->nanAtom;
        core->incrementAtomNumber(&slot, 1);
        EXPECT_TRUE(std::isnan(number(slot)));
    });
}

// ---- objects

class ObjectConversionTest : public ObjectTest {};

TEST_F(ObjectConversionTest, ObjectsConvertThroughTheirPrimitive)
{
    withToplevel([&](AvmCore* core, Toplevel* toplevel) {
        VTable* vt = tervinxTest::makeInstanceVTable(core, toplevel, "Valued", sizeof(ValueObject), BUILTIN_none);
        std::string log;
        ValueObject* seven = ValueObject::create(vt, 'a', intToAtom(core, 7), str(core, "seven"), &log);
        const Atom a = seven->toAtom();
        EXPECT_EQ(number(a), 7);
        EXPECT_EQ(integer(a), 7);
        EXPECT_EQ(core->numberAtom(a), intptrToAtomUnchecked(7));
        EXPECT_EQ(AvmCore::primitive(a), intToAtom(core, 7));
        EXPECT_EQ(log, "avavavav");
        log.clear();
        // Strings come from toString, not from the primitive.
        EXPECT_TRUE(string(core, a)->equalsLatin1("seven"));
        EXPECT_TRUE(coerce_s(core, a)->equalsLatin1("seven"));
        // Objects are true without being asked.
        EXPECT_TRUE(boolean(a));
        EXPECT_EQ(log, "asas");

        ValueObject* text = ValueObject::create(vt, 'b', strAtom(core, " 0x10 "), nullptr, nullptr);
        EXPECT_EQ(number(text->toAtom()), 16);
        // A toString that answers nothing reads as "null".
        EXPECT_EQ(string(core, text->toAtom()), core->constant(kstr_null));

        // Null objects are not objects.
        EXPECT_EQ(AvmCore::primitive(nullObjectAtom), nullObjectAtom);
        EXPECT_EQ(AvmCore::primitive(strAtom(core, "x")) & 7, kStringType);
    });
}

TEST_F(ObjectConversionTest, PlainObjectsUseValueOfThenToString)
{
    withToplevel([&](AvmCore* core, Toplevel* toplevel) {
        ScriptObject* plain = ClassClosure::createPlainInstance(toplevel->objectClass());
        ASSERT_NE(plain, nullptr);
        // Object's valueOf answers the object itself, so its toString decides.
        EXPECT_TRUE(std::isnan(number(plain->toAtom())));
        EXPECT_TRUE(string(core, plain->toAtom())->equalsLatin1("[object Object]"));
        EXPECT_TRUE(core->internAtom(plain->toAtom())->equalsLatin1("[object Object]"));
        EXPECT_TRUE(core->internAtom(plain->toAtom())->isInterned());
        Namespace* ns = core->newNamespace(plain->toAtom());
        ASSERT_NE(ns, nullptr);
        EXPECT_TRUE(ns->getURI()->equalsLatin1("[object Object]"));
    });
}

} // namespace

// Equality, strict equality, the relational comparison and typeof: the
// cases the engine table cannot reach (the three nulls, boxed forms,
// namespaces, objects with their conversions, QName and XML values).

#include "tervinx/runtime/AtomConversions.h"

#include "tervinx/runtime/AvmCore.h"
#include "tervinx/runtime/BuiltinClasses.h"
#include "tervinx/runtime/ClassClosure.h"
#include "tervinx/runtime/Namespace.h"
#include "tervinx/runtime/RCRelease.h"
#include "tervinx/runtime/String.h"
#include "vxgc/GC.h"
#include "vxgc/WriteBarrier.h"
#include "ConversionTestObjects.h"
#include "ObjectTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

using namespace tervinx;
using tervinxTest::ObjectTest;
using tervinxTest::ValueObject;
using tervinxTest::VMTest;

namespace {

Atom strAtom(AvmCore* core, const char* latin1) { return core->newStringLatin1(latin1)->toAtom(); }

const char* name(Atom a)
{
    switch (a) {
    case trueAtom:
        return "true";
    case falseAtom:
        return "false";
    case undefinedAtom:
        return "undefined";
    default:
        return "other";
    }
}

class EqualityTest : public VMTest {};

TEST_F(EqualityTest, NullsAndUndefined)
{
    withCore([&](AvmCore* core) {
        const Atom nulls[] = {nullObjectAtom, nullStringAtom, nullNsAtom};
        for (Atom x : nulls) {
            for (Atom y : nulls) {
                EXPECT_EQ(equals(core, x, y), trueAtom);
                EXPECT_EQ(stricteq(core, x, y), trueAtom);
            }
            EXPECT_EQ(equals(core, x, undefinedAtom), trueAtom);
            EXPECT_EQ(equals(core, undefinedAtom, x), trueAtom);
            EXPECT_EQ(stricteq(core, x, undefinedAtom), falseAtom);
            EXPECT_EQ(stricteq(core, undefinedAtom, x), falseAtom);
            EXPECT_EQ(equals(core, x, zeroIntAtom), falseAtom);
            EXPECT_EQ(equals(core, x, falseAtom), falseAtom);
            EXPECT_EQ(equals(core, x, strAtom(core, "null")), falseAtom);
            EXPECT_EQ(compare(core, x, intToAtom(core, 1)), trueAtom); // null reads as 0
        }
        EXPECT_EQ(stricteq(core, undefinedAtom, undefinedAtom), trueAtom);
        EXPECT_EQ(compare(core, undefinedAtom, intToAtom(core, 1)), undefinedAtom);
        EXPECT_EQ(compare(core, undefinedAtom, undefinedAtom), undefinedAtom);
        EXPECT_EQ(compare(core, nullObjectAtom, nullStringAtom), falseAtom);
    });
}

TEST_F(EqualityTest, NumbersStringsAndBooleans)
{
    withCore([&](AvmCore* core) {
        const Atom nan = allocDoubleAtom(gc, std::nan(""));
        const Atom minusZero = allocDoubleAtom(gc, -0.0);
        const Atom boxedOne = allocDoubleAtom(gc, 1.0); // not folded: what natives may hand over
        const struct {
            const char* what;
            Atom a, b;
            Atom eq, seq;
        } cases[] = {
            {"1 == \"1\"", intToAtom(core, 1), strAtom(core, "1"), trueAtom, falseAtom},
            {"\"1.0\" == 1", strAtom(core, "1.0"), intToAtom(core, 1), trueAtom, falseAtom},
            {"true == \"1\"", trueAtom, strAtom(core, "1"), trueAtom, falseAtom},
            {"\"1\" == true", strAtom(core, "1"), trueAtom, trueAtom, falseAtom},
            {"false == \"\"", falseAtom, strAtom(core, ""), trueAtom, falseAtom},
            {"true == 2", trueAtom, intToAtom(core, 2), falseAtom, falseAtom},
            {"NaN == NaN", nan, nan, falseAtom, falseAtom},
            {"0 == -0", zeroIntAtom, minusZero, trueAtom, trueAtom},
            {"-0 == 0", minusZero, zeroIntAtom, trueAtom, trueAtom},
            {"1 == boxed 1", intToAtom(core, 1), boxedOne, trueAtom, trueAtom},
            {"boxed 1 == \"1\"", boxedOne, strAtom(core, "1"), trueAtom, falseAtom},
            {"\"abc\" == \"abc\"", strAtom(core, "abc"), strAtom(core, "abc"), trueAtom, trueAtom},
            {"\"abc\" == \"abd\"", strAtom(core, "abc"), strAtom(core, "abd"), falseAtom, falseAtom},
            {"\"\" == 0", strAtom(core, ""), zeroIntAtom, trueAtom, falseAtom},
            {"\"x\" == NaN", strAtom(core, "x"), nan, falseAtom, falseAtom},
            {"undefined == NaN", undefinedAtom, nan, falseAtom, falseAtom},
            {"true == true", trueAtom, trueAtom, trueAtom, trueAtom},
            {"\"true\" == true", strAtom(core, "true"), trueAtom, falseAtom, falseAtom},
            {"4294967295 == \"4294967295\"", uintToAtom(core, 4294967295u), strAtom(core, "4294967295"), trueAtom,
             falseAtom},
            {"4294967295 == -1", uintToAtom(core, 4294967295u), intToAtom(core, -1), falseAtom, falseAtom},
            {"4294967295 == boxed", uintToAtom(core, 4294967295u), allocDoubleAtom(gc, 4294967295.0), trueAtom,
             trueAtom},
        };
        for (const auto& c : cases) {
            EXPECT_EQ(equals(core, c.a, c.b), c.eq) << c.what;
            EXPECT_EQ(equals(core, c.b, c.a), c.eq) << c.what << " (swapped)";
            EXPECT_EQ(stricteq(core, c.a, c.b), c.seq) << c.what;
            EXPECT_EQ(stricteq(core, c.b, c.a), c.seq) << c.what << " (swapped)";
        }
        EXPECT_EQ(stricteq(core, 8, 8), falseAtom); // tag 0 is no value
    });
}

TEST_F(EqualityTest, RelationalComparison)
{
    withCore([&](AvmCore* core) {
        const Atom nan = allocDoubleAtom(gc, std::nan(""));
        const struct {
            Atom a, b, want;
        } cases[] = {
            {strAtom(core, "a"), strAtom(core, "b"), trueAtom},
            {strAtom(core, "b"), strAtom(core, "a"), falseAtom},
            {strAtom(core, "ab"), strAtom(core, "a"), falseAtom},
            {strAtom(core, "a"), strAtom(core, "ab"), trueAtom},
            {strAtom(core, "a"), strAtom(core, "a"), falseAtom},
            {strAtom(core, ""), strAtom(core, ""), falseAtom},
            {strAtom(core, ""), strAtom(core, "a"), trueAtom},
            {strAtom(core, "10"), strAtom(core, "9"), trueAtom},
            {intToAtom(core, 10), strAtom(core, "9"), falseAtom},
            {strAtom(core, "Z"), strAtom(core, "a"), trueAtom},
            {strAtom(core, "x"), intToAtom(core, 1), undefinedAtom},
            {nan, intToAtom(core, 1), undefinedAtom},
            {intToAtom(core, 1), nan, undefinedAtom},
            {intToAtom(core, -5), intToAtom(core, 3), trueAtom},
            {intToAtom(core, 3), intToAtom(core, -5), falseAtom},
            {intToAtom(core, -268435456), intToAtom(core, 268435455), trueAtom},
            {intToAtom(core, -1), uintToAtom(core, 4294967295u), trueAtom},
            {uintToAtom(core, 3000000000u), uintToAtom(core, 4000000000u), trueAtom},
            {uintToAtom(core, 4000000000u), intToAtom(core, 7), falseAtom},
            {allocDoubleAtom(gc, -0.0), zeroIntAtom, falseAtom},
            {falseAtom, trueAtom, trueAtom},
            {core->publicNamespace->toAtom(), intToAtom(core, 1), trueAtom}, // URI "" reads as 0
        };
        for (const auto& c : cases)
            EXPECT_EQ(compare(core, c.a, c.b), c.want) << name(c.want);

        // Units above Latin-1 order by value, not by any locale.
        const uint16_t high[] = {0x0100};
        const uint16_t low[] = {0x00E9};
        const Atom h = core->newStringUTF16(high, 1)->toAtom();
        const Atom l = core->newStringUTF16(low, 1)->toAtom();
        EXPECT_EQ(compare(core, l, h), trueAtom);
        EXPECT_EQ(compare(core, h, l), falseAtom);
        // The same text in 8-bit and 16-bit strings.
        const uint16_t wide[] = {'a', 'b'};
        EXPECT_EQ(compare(core, core->newStringUTF16(wide, 2, false)->toAtom(), strAtom(core, "ab")), falseAtom);
        EXPECT_EQ(equals(core, core->newStringUTF16(wide, 2, false)->toAtom(), strAtom(core, "ab")), trueAtom);
    });
}

TEST_F(EqualityTest, Namespaces)
{
    withCore([&](AvmCore* core) {
        String* uri = core->internStringLatin1("urn:a");
        Namespace* a = Namespace::create(gc, undefinedAtom, uri, Namespace::NS_Public, 0);
        Namespace* b = Namespace::create(gc, strAtom(core, "p"), uri, Namespace::NS_Public, 0);
        Namespace* privateOne = Namespace::create(gc, undefinedAtom, uri, Namespace::NS_Private, 0);
        Namespace* otherVersion = Namespace::create(gc, undefinedAtom, uri, Namespace::NS_Public, 3);
        Namespace* nullPrefix = Namespace::create(gc, nullStringAtom, uri, Namespace::NS_Public, 0);
        Namespace* twelve = core->newNamespace(strAtom(core, "12"));
        using Op = Atom (*)(AvmCore*, Atom, Atom);
        const struct {
            const char* what;
            Op op;
            Atom x, y, want;
        } cases[] = {
            // The prefix takes no part, the kind and the version do.
            { "other prefix", equals, a->toAtom(), b->toAtom(), trueAtom },
            { "other kind", equals, a->toAtom(), privateOne->toAtom(), falseAtom },
            { "other version", equals, a->toAtom(), otherVersion->toAtom(), falseAtom },
            // A namespace without a prefix equals only itself.
            { "no prefix, another", equals, a->toAtom(), nullPrefix->toAtom(), falseAtom },
            { "no prefix, itself", equals, nullPrefix->toAtom(), nullPrefix->toAtom(), trueAtom },
            // Strict equality is identity.
            { "strict, equal", stricteq, a->toAtom(), b->toAtom(), falseAtom },
            { "strict, itself", stricteq, a->toAtom(), a->toAtom(), trueAtom },
            // A namespace is never equal to its URI text or a number.
            { "its URI text", equals, a->toAtom(), uri->toAtom(), falseAtom },
            { "a number", equals, twelve->toAtom(), intToAtom(core, 12), falseAtom },
            { "compared with a number", compare, twelve->toAtom(), intToAtom(core, 13), trueAtom },
        };
        for (const auto& c : cases)
            EXPECT_EQ(c.op(core, c.x, c.y), c.want) << c.what;
    });
}

TEST_F(EqualityTest, TypeNamesOfPrimitives)
{
    withCore([&](AvmCore* core) {
        const struct {
            Atom a;
            CoreString want;
        } cases[] = {
            {nullObjectAtom, kstr_object},
            {nullStringAtom, kstr_object},
            {nullNsAtom, kstr_object},
            {core->publicNamespace->toAtom(), kstr_object},
            {undefinedAtom, kstr_undefined},
            {trueAtom, kstr_boolean},
            {zeroIntAtom, kstr_number},
            {allocDoubleAtom(gc, 0.5), kstr_number},
            {strAtom(core, ""), kstr_string},
        };
        for (const auto& c : cases)
            EXPECT_EQ(typeOf(core, c.a), core->constant(c.want)) << c.a;
    });
}

// ---- objects

class ObjectEqualityTest : public ObjectTest {};

TEST_F(ObjectEqualityTest, ObjectsAgainstPrimitivesUseTheirPrimitive)
{
    withToplevel([&](AvmCore* core, Toplevel* toplevel) {
        VTable* vt = tervinxTest::makeInstanceVTable(core, toplevel, "Valued", sizeof(ValueObject), BUILTIN_none);
        std::string log;
        ValueObject* seven = ValueObject::create(vt, 'a', intToAtom(core, 7), nullptr, &log);
        ValueObject* also = ValueObject::create(vt, 'b', intToAtom(core, 7), nullptr, &log);
        const Atom a = seven->toAtom();
        const struct {
            Atom other;
            Atom want;
            const char* log;
        } cases[] = {
            {intToAtom(core, 7), trueAtom, "av"},
            {strAtom(core, "7"), trueAtom, "av"},
            {allocDoubleAtom(gc, 7.0), trueAtom, "av"},
            {trueAtom, falseAtom, "av"}, // true becomes 1 first
            {intToAtom(core, 8), falseAtom, "av"},
            // No conversion against null, undefined or another object.
            {nullObjectAtom, falseAtom, ""},
            {undefinedAtom, falseAtom, ""},
            {also->toAtom(), falseAtom, ""},
            {a, trueAtom, ""},
        };
        for (const auto& c : cases) {
            log.clear();
            EXPECT_EQ(equals(core, a, c.other), c.want);
            EXPECT_EQ(log, c.log);
            log.clear();
            EXPECT_EQ(equals(core, c.other, a), c.want);
            EXPECT_EQ(log, c.log);
        }
        EXPECT_EQ(stricteq(core, a, intToAtom(core, 7)), falseAtom);

        ValueObject* one = ValueObject::create(vt, 'c', intToAtom(core, 1), nullptr, &log);
        EXPECT_EQ(equals(core, one->toAtom(), trueAtom), trueAtom);
    });
}

TEST_F(ObjectEqualityTest, CompareConvertsLeftThenRight)
{
    withToplevel([&](AvmCore* core, Toplevel* toplevel) {
        VTable* vt = tervinxTest::makeInstanceVTable(core, toplevel, "Valued", sizeof(ValueObject), BUILTIN_none);
        std::string log;
        ValueObject* ten = ValueObject::create(vt, 'a', strAtom(core, "10"), nullptr, &log);
        ValueObject* nine = ValueObject::create(vt, 'b', strAtom(core, "9"), nullptr, &log);
        ValueObject* nineNumber = ValueObject::create(vt, 'c', intToAtom(core, 9), nullptr, &log);
        // Two strings compare as text, a number makes it numeric.
        EXPECT_EQ(compare(core, ten->toAtom(), nine->toAtom()), trueAtom);
        EXPECT_EQ(log, "avbv");
        log.clear();
        EXPECT_EQ(compare(core, ten->toAtom(), nineNumber->toAtom()), falseAtom);
        EXPECT_EQ(log, "avcv");
        log.clear();
        EXPECT_EQ(compare(core, nineNumber->toAtom(), strAtom(core, "10")), trueAtom);
        EXPECT_EQ(compare(core, strAtom(core, "x"), nineNumber->toAtom()), undefinedAtom);
        EXPECT_EQ(log, "cvcv");

        // Plain objects: valueOf answers the object, toString the text.
        ScriptObject* p = ClassClosure::createPlainInstance(toplevel->objectClass());
        ScriptObject* q = ClassClosure::createPlainInstance(toplevel->objectClass());
        EXPECT_EQ(compare(core, p->toAtom(), q->toAtom()), falseAtom);
        EXPECT_EQ(equals(core, p->toAtom(), strAtom(core, "[object Object]")), trueAtom);
        EXPECT_EQ(equals(core, p->toAtom(), q->toAtom()), falseAtom);
        EXPECT_EQ(compare(core, p->toAtom(), intToAtom(core, 1)), undefinedAtom);
    });
}

// A toString that answers the object itself, as Object's valueOf does.
Atom selfToString(MethodEnv*, int32_t, Atom* args) { return args[0]; }

TEST_F(ObjectEqualityTest, NoPrimitiveRaisesTypeError1050)
{
    withToplevel([&](AvmCore* core, Toplevel* toplevel) {
        VTable* vt = tervinxTest::makeInstanceVTable(core, toplevel, "Stubborn", sizeof(ScriptObject), BUILTIN_none,
                                                     selfToString);
        ScriptObject* stubborn = new (gc, vt->traits->getExtraSize()) ScriptObject(vt, nullptr);
        const Atom s = stubborn->toAtom();
        const std::function<void()> uses[] = {
            [&] { equals(core, s, intToAtom(core, 1)); },
            [&] { equals(core, strAtom(core, "x"), s); },
            [&] { compare(core, s, intToAtom(core, 1)); },
            [&] { compare(core, intToAtom(core, 1), s); },
            [&] { number(s); },
            [&] { string(core, s); },
            [&] { AvmCore::primitive(s); },
        };
        for (const auto& use : uses) {
            const tervinxTest::Thrown t = tervinxTest::catchScriptError(core, use);
            EXPECT_TRUE(t.threw);
            EXPECT_EQ(t.errorID, 1050);
            EXPECT_EQ(t.classIndex, abcclass_TypeError);
        }
        // Nothing is asked where no conversion happens.
        EXPECT_FALSE(tervinxTest::catchScriptError(core, [&] { equals(core, s, nullObjectAtom); }).threw);
        EXPECT_FALSE(tervinxTest::catchScriptError(core, [&] { boolean(s); }).threw);
    });
}

TEST_F(ObjectEqualityTest, QNamesCompareUriAndLocalName)
{
    withToplevel([&](AvmCore* core, Toplevel* toplevel) {
        Namespace* ns = core->newNamespace(strAtom(core, "urn:q"));
        Namespace* sameUri = core->newNamespace(strAtom(core, "urn:q"));
        Namespace* other = core->newNamespace(strAtom(core, "urn:r"));
        String* local = core->internStringLatin1("n");
        const Atom q1 = QNameObject::create(toplevel, ns, local, false)->toAtom();
        const Atom q2 = QNameObject::create(toplevel, sameUri, core->newStringLatin1("n"), true)->toAtom();
        const Atom q3 = QNameObject::create(toplevel, other, local, false)->toAtom();
        const Atom q4 = QNameObject::create(toplevel, ns, core->internStringLatin1("m"), false)->toAtom();
        const Atom anyNs1 = QNameObject::create(toplevel, nullptr, local, false)->toAtom();
        const Atom anyNs2 = QNameObject::create(toplevel, nullptr, local, false)->toAtom();
        const Atom anyName = QNameObject::create(toplevel, ns, nullptr, false)->toAtom();
        EXPECT_EQ(equals(core, q1, q2), trueAtom);
        EXPECT_EQ(stricteq(core, q1, q2), falseAtom);
        EXPECT_EQ(stricteq(core, q1, q1), trueAtom);
        EXPECT_EQ(equals(core, q1, q3), falseAtom);
        EXPECT_EQ(equals(core, q1, q4), falseAtom);
        EXPECT_EQ(equals(core, anyNs1, anyNs2), trueAtom);
        EXPECT_EQ(equals(core, q1, anyNs1), falseAtom);
        EXPECT_EQ(equals(core, anyName, q1), falseAtom);
        EXPECT_EQ(typeOf(core, q1), core->constant(kstr_object));
    });
}

TEST_F(ObjectEqualityTest, TypeNamesOfObjects)
{
    withToplevel([&](AvmCore* core, Toplevel* toplevel) {
        ScriptObject* plain = ClassClosure::createPlainInstance(toplevel->objectClass());
        EXPECT_EQ(typeOf(core, plain->toAtom()), core->constant(kstr_object));
        MethodEnv* env = toplevel->object_ivtable->methods(0);
        ASSERT_NE(env, nullptr);
        MethodClosure* f = MethodClosure::create(toplevel, env, plain->toAtom());
        EXPECT_EQ(typeOf(core, f->toAtom()), core->constant(kstr_function));
    });
}

// ---- XML values through a registered table

// Stand-ins for XML objects: a node id, the node's kind, whether it has
// simple content, and its text (constant text, never collected).
class FakeXML : public ScriptObject {
public:
    FakeXML(VTable* vt, int node, int kind, bool simple, const char* text)
        : ScriptObject(vt, nullptr)
        , node(node)
        , kind(kind)
        , simple(simple)
        , text(text)
    {
    }
    String* toString() override { return core()->newStringLatin1(text); }
    Atom defaultValue() override { return toString()->toAtom(); }

    int node;
    int kind; // 2 attribute, 4 text, 8 CDATA, 64 element
    bool simple;
    const char* text;
};

// An XMLList of up to four items; an item may be a bare node (held by
// description only) until the first question wraps it.
class FakeXMLList : public ScriptObject {
public:
    static constexpr uint32_t kMax = 4;
    explicit FakeXMLList(VTable* vt)
        : ScriptObject(vt, nullptr)
    {
    }
    ~FakeXMLList() override
    {
        for (FakeXML*& item : items)
            releaseCountedInDestructor(gc(), reinterpret_cast<uintptr_t*>(&item));
    }
    bool gcTrace(VXgc::GC* gc, size_t cursor) override
    {
        const bool more = ScriptObject::gcTrace(gc, cursor);
        if (cursor == 0)
            for (FakeXML* item : items)
                gc->markExactPointer(item);
        return more;
    }
    void add(FakeXML* item)
    {
        VXgc::writeBarrierRC(&items[count], item);
        count++;
    }
    void addBare(int node, int kind, bool simple, const char* text)
    {
        bare[count] = {node, kind, simple, text};
        count++;
    }

    struct Bare {
        int node;
        int kind;
        bool simple;
        const char* text;
    };
    uint32_t count = 0;
    FakeXML* items[kMax] = {};
    Bare bare[kMax] = {};
};

VTable* g_xmlVTable = nullptr;
int g_wraps = 0;

FakeXML* asXML(ScriptObject* o) { return static_cast<FakeXML*>(o); }
FakeXMLList* asList(ScriptObject* o) { return static_cast<FakeXMLList*>(o); }

const E4XEquality kFakeE4X = {
    [](ScriptObject* x) { return asXML(x)->kind == 2 || asXML(x)->kind == 4 || asXML(x)->kind == 8; },
    [](ScriptObject* x) { return asXML(x)->simple; },
    [](ScriptObject* x, ScriptObject* y) {
        return asXML(x)->kind == asXML(y)->kind && std::strcmp(asXML(x)->text, asXML(y)->text) == 0;
    },
    [](ScriptObject* x, ScriptObject* y) { return asXML(x)->node == asXML(y)->node; },
    [](ScriptObject* l) { return asList(l)->count; },
    [](ScriptObject* l, uint32_t i) -> ScriptObject* {
        FakeXMLList* list = asList(l);
        if (!list->items[i]) {
            const FakeXMLList::Bare& b = list->bare[i];
            FakeXML* wrapper = new (VXgc::GC::GetGC(list), g_xmlVTable->traits->getExtraSize())
                FakeXML(g_xmlVTable, b.node, b.kind, b.simple, b.text);
            VXgc::writeBarrierRC(&list->items[i], wrapper);
            g_wraps++;
        }
        return list->items[i];
    },
};

class XMLEqualityTest : public ObjectTest {
protected:
    void SetUp() override
    {
        ObjectTest::SetUp();
        setE4XEquality(&kFakeE4X);
        g_wraps = 0;
    }
    void TearDown() override
    {
        setE4XEquality(nullptr);
        g_xmlVTable = nullptr;
        ObjectTest::TearDown();
    }

    // Runs body with the two fake vtables of a fresh toplevel.
    void withXML(const std::function<void(AvmCore*, VTable*, VTable*)>& body)
    {
        withToplevel([&](AvmCore* core, Toplevel* toplevel) {
            g_xmlVTable =
                tervinxTest::makeInstanceVTable(core, toplevel, "FakeXML", sizeof(FakeXML), BUILTIN_xml_t);
            VTable* listVTable =
                tervinxTest::makeInstanceVTable(core, toplevel, "FakeXMLList", sizeof(FakeXMLList), BUILTIN_xmlList_t);
            body(core, g_xmlVTable, listVTable);
        });
    }
    FakeXML* xml(VTable* vt, int node, int kind, bool simple, const char* text)
    {
        return new (gc, vt->traits->getExtraSize()) FakeXML(vt, node, kind, simple, text);
    }
    FakeXMLList* list(VTable* vt) { return new (gc, vt->traits->getExtraSize()) FakeXMLList(vt); }
};

TEST_F(XMLEqualityTest, XMLAgainstXML)
{
    withXML([&](AvmCore* core, VTable* xv, VTable*) {
        FakeXML* attr = xml(xv, 1, 2, true, "5");
        FakeXML* elemSimple = xml(xv, 2, 64, true, "5");
        FakeXML* elemComplex = xml(xv, 3, 64, false, "5");
        FakeXML* elemComplexCopy = xml(xv, 4, 64, false, "5");
        FakeXML* sameNodeAsAttr = xml(xv, 1, 2, true, "5");
        // An attribute, text or CDATA node against simple content: the texts.
        EXPECT_EQ(equals(core, attr->toAtom(), elemSimple->toAtom()), trueAtom);
        EXPECT_EQ(equals(core, elemSimple->toAtom(), attr->toAtom()), trueAtom);
        // Otherwise the deep equality of the nodes.
        EXPECT_EQ(equals(core, attr->toAtom(), elemComplex->toAtom()), falseAtom);
        EXPECT_EQ(equals(core, elemComplex->toAtom(), elemComplexCopy->toAtom()), trueAtom);
        // Strict equality: the same node, whatever the wrapper.
        EXPECT_EQ(stricteq(core, attr->toAtom(), sameNodeAsAttr->toAtom()), trueAtom);
        EXPECT_EQ(stricteq(core, elemComplex->toAtom(), elemComplexCopy->toAtom()), falseAtom);
        EXPECT_EQ(typeOf(core, attr->toAtom()), core->constant(kstr_xml));
    });
}

TEST_F(XMLEqualityTest, XMLAgainstPrimitives)
{
    withXML([&](AvmCore* core, VTable* xv, VTable*) {
        FakeXML* five = xml(xv, 1, 64, true, "5");
        FakeXML* fivePointZero = xml(xv, 2, 64, true, "5.0");
        FakeXML* complex = xml(xv, 3, 64, false, "5.0");
        // Simple content compares as text, even against numbers.
        EXPECT_EQ(equals(core, five->toAtom(), intToAtom(core, 5)), trueAtom);
        EXPECT_EQ(equals(core, intToAtom(core, 5), five->toAtom()), trueAtom);
        EXPECT_EQ(equals(core, fivePointZero->toAtom(), intToAtom(core, 5)), falseAtom);
        EXPECT_EQ(equals(core, fivePointZero->toAtom(), strAtom(core, "5.0")), trueAtom);
        EXPECT_EQ(equals(core, five->toAtom(), trueAtom), falseAtom); // "5" against "true"
        // Other content goes through its primitive: numbers compare as numbers.
        EXPECT_EQ(equals(core, complex->toAtom(), intToAtom(core, 5)), trueAtom);
        EXPECT_EQ(equals(core, five->toAtom(), undefinedAtom), falseAtom);
    });
}

TEST_F(XMLEqualityTest, Lists)
{
    withXML([&](AvmCore* core, VTable* xv, VTable* lv) {
        FakeXMLList* empty = list(lv);
        FakeXMLList* emptyToo = list(lv);
        FakeXMLList* one = list(lv);
        FakeXML* hi = xml(xv, 1, 64, true, "hi");
        one->add(hi);
        FakeXMLList* two = list(lv);
        two->add(xml(xv, 2, 64, true, "a"));
        two->addBare(3, 64, true, "b");
        FakeXMLList* twoCopy = list(lv);
        twoCopy->addBare(4, 64, true, "a");
        twoCopy->add(xml(xv, 5, 64, true, "b"));
        FakeXMLList* twoOther = list(lv);
        twoOther->add(xml(xv, 6, 64, true, "a"));
        twoOther->add(xml(xv, 7, 64, true, "c"));

        EXPECT_EQ(equals(core, empty->toAtom(), undefinedAtom), trueAtom);
        EXPECT_EQ(equals(core, undefinedAtom, empty->toAtom()), trueAtom);
        EXPECT_EQ(equals(core, empty->toAtom(), nullObjectAtom), falseAtom);
        EXPECT_EQ(equals(core, empty->toAtom(), emptyToo->toAtom()), trueAtom);
        // One item: compared as that item.
        EXPECT_EQ(equals(core, one->toAtom(), strAtom(core, "hi")), trueAtom);
        EXPECT_EQ(equals(core, strAtom(core, "hi"), one->toAtom()), trueAtom);
        EXPECT_EQ(equals(core, one->toAtom(), hi->toAtom()), trueAtom);
        EXPECT_EQ(equals(core, one->toAtom(), undefinedAtom), falseAtom);
        EXPECT_EQ(equals(core, two->toAtom(), strAtom(core, "a")), falseAtom);
        // Lists against lists: item by item.
        EXPECT_EQ(equals(core, two->toAtom(), twoCopy->toAtom()), trueAtom);
        EXPECT_EQ(equals(core, two->toAtom(), twoOther->toAtom()), falseAtom);
        EXPECT_EQ(equals(core, two->toAtom(), one->toAtom()), falseAtom);
        EXPECT_EQ(equals(core, empty->toAtom(), one->toAtom()), falseAtom);
        // Bare nodes were wrapped once and the wrappers kept.
        EXPECT_EQ(g_wraps, 2);
        EXPECT_EQ(equals(core, twoCopy->toAtom(), two->toAtom()), trueAtom);
        EXPECT_EQ(g_wraps, 2);
        EXPECT_EQ(stricteq(core, two->toAtom(), twoCopy->toAtom()), falseAtom);
        EXPECT_EQ(typeOf(core, two->toAtom()), core->constant(kstr_xml));
    });
}

TEST_F(XMLEqualityTest, WithoutRegistrationXMLIsAnObject)
{
    withXML([&](AvmCore* core, VTable* xv, VTable* lv) {
        setE4XEquality(nullptr);
        FakeXML* a = xml(xv, 1, 64, false, "x");
        FakeXML* b = xml(xv, 1, 64, false, "x");
        FakeXMLList* empty = list(lv);
        EXPECT_EQ(equals(core, a->toAtom(), b->toAtom()), falseAtom);
        EXPECT_EQ(stricteq(core, a->toAtom(), b->toAtom()), falseAtom);
        EXPECT_EQ(equals(core, empty->toAtom(), undefinedAtom), falseAtom);
        EXPECT_EQ(equals(core, a->toAtom(), strAtom(core, "x")), trueAtom); // through its primitive
        EXPECT_EQ(g_wraps, 0);
    });
}

} // namespace

// Script objects: dynamic and sealed property access and its key forms,
// typed slots, the conversion to primitives, enumeration with DontEnum
// marks, the default errors, and tracing and teardown under collection.

#include "tervinx/runtime/ScriptObject.h"

#include "tervinx/runtime/AtomConversions.h"
#include "tervinx/runtime/AvmCore.h"
#include "tervinx/runtime/InlineHashtable.h"
#include "tervinx/runtime/Multiname.h"
#include "tervinx/runtime/String.h"
#include "tervinx/runtime/TextWriter.h"
#include "tervinx/runtime/Toplevel.h"
#include "tervinx/runtime/Traits.h"
#include "tervinx/runtime/VTable.h"
#include "vxgc/GCRoot.h"

#include "ObjectTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace tervinx;
using namespace tervinxTest;

namespace {

Atom intAtom(intptr_t v) { return intptrToAtomUnchecked(v); }

// A declared type made in code: name, dynamic or sealed, base, slots.
struct SlotDecl {
    const char* name;
    Traits* type; // null: any
};

Traits* makeTraits(AvmCore* core, Toplevel* toplevel, const char* name, bool dynamic, Traits* base = nullptr,
                   std::vector<SlotDecl> slots = {}, uint16_t extraFlags = 0,
                   uint16_t nativeSize = uint16_t(sizeof(ScriptObject)))
{
    Traits* t = Traits::create(core, nullptr, base, nativeSize, 0, TRAITSTYPE_INSTANCE);
    if (name)
        t->setName(core->publicNamespace, core->internStringLatin1(name));
    for (const SlotDecl& s : slots)
        t->addSlot(core->publicNamespace, core->internStringLatin1(s.name), s.type);
    if (dynamic)
        t->flags |= Traits::kDynamic;
    t->flags |= extraFlags;
    t->resolve(toplevel);
    return t;
}

template <class T = ScriptObject, class... Args> T* newObject(VTable* vt, Args... args)
{
    return new (VXgc::GC::GetGC(vt), vt->traits->getExtraSize()) T(vt, args...);
}

// A function stand-in: calling it answers a fixed value.
class Returner : public ScriptObject {
public:
    Returner(VTable* vt, Atom result)
        : ScriptObject(vt, nullptr)
        , result(result)
    {
    }
    Atom call(int32_t, Atom*) override { return result; }
    Atom result; // immediates, or objects the test keeps alive
};

// Counts destructor runs.
class Counted : public ScriptObject {
public:
    using ScriptObject::ScriptObject;
    ~Counted() override { destroyed++; }
    static int destroyed;
};
int Counted::destroyed = 0;

struct CaptureSink : TextSink {
    void write(const char* text) override { out += text; }
    void write(const void* bytes, size_t length) override { out.append(static_cast<const char*>(bytes), length); }
    std::string out;
};

// Roots are not counted references: an object held only by a root must be
// counted by hand or the zero-count reap frees it.
struct Holder {
    void* slots[16] = {};
};

class ScriptObjectTest : public ObjectTest {
protected:
    // A dynamic and a sealed type without bases (so that no declared
    // valueOf or toString gets in the way), with their vtables.
    struct World {
        AvmCore* core;
        Toplevel* toplevel;
        VTable* dynamicVT;
        VTable* sealedVT;
        VTable* functionVT; // for Returner, whose member follows the header
        ScriptObject* newDynamic(ScriptObject* proto = nullptr) const { return newObject(dynamicVT, proto); }
        ScriptObject* newSealed(ScriptObject* proto = nullptr) const { return newObject(sealedVT, proto); }
        Atom str(const char* s) const { return core->newStringLatin1(s)->toAtom(); }
        Atom interned(const char* s) const { return core->internStringLatin1(s)->toAtom(); }
    };

    void withWorld(const std::function<void(const World&)>& body)
    {
        withToplevel([&](AvmCore* core, Toplevel* toplevel) {
            World w{ core, toplevel, nullptr, nullptr, nullptr };
            w.dynamicVT = VTable::create(core, makeTraits(core, toplevel, "Dyn", true), nullptr, toplevel);
            w.sealedVT = VTable::create(core, makeTraits(core, toplevel, "Sealed", false), nullptr, toplevel);
            w.functionVT = VTable::create(
                core, makeTraits(core, toplevel, "Fn", false, nullptr, {}, 0, uint16_t(sizeof(Returner))), nullptr,
                toplevel);
            body(w);
        });
    }
};

void expectError(AvmCore* core, const std::function<void()>& body, int32_t classIndex, int32_t id,
                 const char* what)
{
    const Thrown t = catchScriptError(core, body);
    EXPECT_TRUE(t.threw) << what;
    EXPECT_EQ(t.classIndex, classIndex) << what;
    EXPECT_EQ(t.errorID, id) << what;
}

} // namespace

TEST_F(ScriptObjectTest, MissingPropertyIsUndefinedWhenDynamicAndReferenceErrorWhenSealed)
{
    withWorld([&](const World& w) {
        ScriptObject* proto = w.newDynamic();
        proto->setAtomProperty(w.str("inherited"), intAtom(3));
        ScriptObject* dyn = w.newDynamic(proto);
        ScriptObject* sealed = w.newSealed(proto);

        EXPECT_EQ(dyn->getAtomProperty(w.str("missing")), undefinedAtom);
        EXPECT_EQ(dyn->getAtomProperty(w.str("inherited")), intAtom(3));
        EXPECT_EQ(sealed->getAtomProperty(w.str("inherited")), intAtom(3));
        expectError(w.core, [&] { sealed->getAtomProperty(w.str("missing")); }, abcclass_ReferenceError, 1069,
                    "sealed read");

        // Own properties shadow the prototype's; deleting uncovers it again.
        dyn->setAtomProperty(w.str("inherited"), intAtom(4));
        EXPECT_EQ(dyn->getAtomProperty(w.interned("inherited")), intAtom(4));
        EXPECT_TRUE(dyn->hasAtomProperty(w.str("inherited")));
        EXPECT_TRUE(dyn->deleteAtomProperty(w.str("inherited")));
        EXPECT_FALSE(dyn->hasAtomProperty(w.str("inherited")));
        EXPECT_EQ(dyn->getAtomProperty(w.str("inherited")), intAtom(3));

        // Public multinames reach the same properties.
        Multiname pub(w.core->publicNamespace, w.core->internStringLatin1("viaName"));
        dyn->setMultinameProperty(&pub, trueAtom);
        EXPECT_EQ(dyn->getAtomProperty(w.str("viaName")), trueAtom);
        EXPECT_TRUE(dyn->hasMultinameProperty(&pub));
        EXPECT_TRUE(dyn->deleteMultinameProperty(&pub));
        EXPECT_EQ(dyn->getMultinameProperty(&pub), undefinedAtom);
    });
}

TEST_F(ScriptObjectTest, StringAndIntegerNamesShareOneKey)
{
    withWorld([&](const World& w) {
        ScriptObject* o = w.newDynamic();
        // obj["5"] and obj[5]: the same property, keyed by the int atom.
        o->setAtomProperty(w.str("5"), intAtom(50));
        EXPECT_EQ(o->getAtomProperty(intAtom(5)), intAtom(50));
        EXPECT_EQ(o->getUintProperty(5), intAtom(50));
        EXPECT_EQ(o->getAtomProperty(doubleToAtom(w.core, 5.0)), intAtom(50));
        o->setUintProperty(6, intAtom(60));
        EXPECT_EQ(o->getAtomProperty(w.str("6")), intAtom(60));
        EXPECT_TRUE(o->getTable()->contains(intAtom(5)));
        EXPECT_TRUE(o->getTable()->contains(intAtom(6)));
        // Non-canonical decimals are plain names.
        o->setAtomProperty(w.str("05"), intAtom(5));
        EXPECT_EQ(o->getUintProperty(5), intAtom(50));

        // 2^28 and above: the interned decimal string, from any name form.
        const uint32_t big = 1u << 28;
        o->setUintProperty(big, intAtom(1));
        String* bigName = w.core->internStringLatin1("268435456");
        EXPECT_TRUE(o->getTable()->contains(bigName->toAtom()));
        EXPECT_EQ(o->getAtomProperty(w.str("268435456")), intAtom(1));
        EXPECT_EQ(o->getAtomProperty(uintToAtom(w.core, big)), intAtom(1));
        EXPECT_EQ(o->getUintProperty(big), intAtom(1));
        EXPECT_TRUE(o->hasUintProperty(big));
        EXPECT_TRUE(o->delUintProperty(big));
        EXPECT_FALSE(o->hasAtomProperty(bigName->toAtom()));
        // Negative integers are names, not indices.
        o->setAtomProperty(intAtom(-1), intAtom(9));
        EXPECT_EQ(o->getAtomProperty(w.str("-1")), intAtom(9));
        // The largest index has a decimal nobody interned before the read.
        EXPECT_EQ(o->getUintProperty(0xFFFFFFFEu), undefinedAtom);
    });
}

TEST_F(ScriptObjectTest, SealedObjectsRefuseNewProperties)
{
    withWorld([&](const World& w) {
        ScriptObject* s = w.newSealed();
        Multiname pub(w.core->publicNamespace, w.core->internStringLatin1("x"));
        expectError(w.core, [&] { s->setAtomProperty(w.str("x"), intAtom(1)); }, abcclass_ReferenceError, 1056,
                    "setAtomProperty");
        expectError(w.core, [&] { s->setMultinameProperty(&pub, intAtom(1)); }, abcclass_ReferenceError, 1056,
                    "setMultinameProperty");
        expectError(w.core, [&] { s->setUintProperty(3, intAtom(1)); }, abcclass_ReferenceError, 1056,
                    "setUintProperty");
        expectError(w.core, [&] { s->setAtomPropertyIsEnumerable(w.str("x"), false); }, abcclass_ReferenceError,
                    1056, "setAtomPropertyIsEnumerable");
        EXPECT_FALSE(s->deleteAtomProperty(w.str("x")));
        EXPECT_FALSE(s->deleteMultinameProperty(&pub));
        EXPECT_FALSE(s->delUintProperty(3));
        EXPECT_FALSE(s->hasAtomProperty(w.str("x")));
        EXPECT_EQ(s->nextNameIndex(0), 0);
        EXPECT_EQ(s->nextValue(1), undefinedAtom);
    });
}

TEST_F(ScriptObjectTest, SealedIndexReadDependsOnWhetherTheDecimalWasInterned)
{
    withWorld([&](const World& w) {
        // An index whose decimal no other code interns.
        const uint32_t index = 7654321;
        String* found = nullptr;
        ASSERT_FALSE(w.core->findInternedUint(index, &found));
        ScriptObject* s = w.newSealed();
        EXPECT_EQ(s->getUintProperty(index), undefinedAtom);

        String* name = w.core->internUint(index);
        expectError(w.core, [&] { s->getUintProperty(index); }, abcclass_ReferenceError, 1069, "interned, absent");

        // Once interned, a prototype that has the index answers.
        ScriptObject* proto = w.newDynamic();
        proto->setUintProperty(index, intAtom(8));
        ScriptObject* s2 = w.newSealed(proto);
        EXPECT_EQ(s2->getUintProperty(index), intAtom(8));
        EXPECT_EQ(s2->getAtomProperty(name->toAtom()), intAtom(8));
    });
}

TEST_F(ScriptObjectTest, NonPublicNamesAreNotFoundOnPlainObjects)
{
    withWorld([&](const World& w) {
        ScriptObject* o = w.newDynamic();
        String* n = w.core->internStringLatin1("p");
        Namespace* priv = w.core->newNamespaceOfKind(w.core->internStringLatin1("private"), Namespace::NS_Private);
        Multiname inPrivate(priv, n);
        NamespaceSet* set = NamespaceSet::create(w.core->gc, 1);
        set->setNsAt(0, priv);
        Multiname inSet(set, n);
        Multiname attr(w.core->publicNamespace, n);
        attr.setAttr();

        expectError(w.core, [&] { o->getMultinameProperty(&inPrivate); }, abcclass_ReferenceError, 1069, "ns");
        expectError(w.core, [&] { o->getMultinameProperty(&inSet); }, abcclass_ReferenceError, 1081, "nsset");
        expectError(w.core, [&] { o->setMultinameProperty(&attr, intAtom(1)); }, abcclass_ReferenceError, 1056,
                    "attr");
        EXPECT_FALSE(o->hasMultinameProperty(&inPrivate));
        EXPECT_FALSE(o->deleteMultinameProperty(&attr));

        // A set with a public member is public.
        NamespaceSet* mixed = NamespaceSet::create(w.core->gc, 2);
        mixed->setNsAt(0, priv);
        mixed->setNsAt(1, w.core->publicNamespace);
        Multiname inMixed(mixed, n);
        o->setMultinameProperty(&inMixed, intAtom(2));
        EXPECT_EQ(o->getMultinameProperty(&inMixed), intAtom(2));
    });
}

TEST_F(ScriptObjectTest, TypedSlotsStoreByKindAndConvert)
{
    withToplevel([&](AvmCore* core, Toplevel* toplevel) {
        const BuiltinTraits& bt = core->traits;
        Traits* thing = makeTraits(core, toplevel, "Thing", false);
        Traits* subThing = makeTraits(core, toplevel, "SubThing", false, thing);
        Traits* other = makeTraits(core, toplevel, "Other", false);
        Traits* holder = makeTraits(core, toplevel, "Slots", false, nullptr,
                                    { { "b", bt.boolean_itraits },
                                      { "i", bt.int_itraits },
                                      { "u", bt.uint_itraits },
                                      { "d", bt.number_itraits },
                                      { "s", bt.string_itraits },
                                      { "t", thing },
                                      { "any", nullptr },
                                      { "obj", bt.object_itraits },
                                      { "ns", bt.namespace_itraits } });
        const SlotStorageType kinds[] = { SST_bool32, SST_int32, SST_uint32,       SST_double, SST_string,
                                          SST_scriptobject, SST_atom, SST_atom, SST_namespace };
        TraitsBindings* tb = holder->getTraitsBindings();
        ASSERT_EQ(tb->slotCount, 9u);
        for (uint32_t i = 0; i < 9; i++)
            ASSERT_EQ(tb->slot(i).kind(), kinds[i]) << i;

        VTable* hv = VTable::create(core, holder, nullptr, toplevel);
        ScriptObject* o = newObject(hv, static_cast<ScriptObject*>(nullptr));
        ScriptObject* aThing = newObject(VTable::create(core, thing, nullptr, toplevel), static_cast<ScriptObject*>(nullptr));
        ScriptObject* aSub = newObject(VTable::create(core, subThing, nullptr, toplevel), static_cast<ScriptObject*>(nullptr));
        ScriptObject* anOther = newObject(VTable::create(core, other, nullptr, toplevel), static_cast<ScriptObject*>(nullptr));
        String* seven = core->newStringLatin1("7");

        // Fresh slots read as their zero values.
        EXPECT_EQ(o->getSlotAtom(0), falseAtom);
        EXPECT_EQ(o->getSlotAtom(1), intAtom(0));
        EXPECT_EQ(o->getSlotAtom(4), nullStringAtom);
        EXPECT_EQ(o->getSlotAtom(5), nullObjectAtom);

        struct Case {
            uint32_t slot;
            Atom in;
            Atom out;
        };
        const Case cases[] = {
            { 0, intAtom(5), trueAtom },
            { 0, intAtom(0), falseAtom },
            { 0, core->newStringLatin1("x")->toAtom(), trueAtom },
            { 1, uintToAtom(core, 0xFFFFFFFFu), intAtom(-1) },
            { 1, doubleToAtom(core, 3.9), intAtom(3) },
            { 1, seven->toAtom(), intAtom(7) },
            { 2, intAtom(-1), uintToAtom(core, 0xFFFFFFFFu) },
            { 4, intAtom(42), 0 }, // a string "42", checked below
            { 4, undefinedAtom, nullStringAtom },
            { 4, nullObjectAtom, nullStringAtom },
            { 5, undefinedAtom, nullObjectAtom },
            { 5, aThing->toAtom(), aThing->toAtom() },
            { 5, aSub->toAtom(), aSub->toAtom() },
            { 6, undefinedAtom, undefinedAtom }, // untyped: undefined stays
            { 7, undefinedAtom, nullObjectAtom }, // typed atom slot: null
            { 7, intAtom(2), intAtom(2) },
            { 8, core->publicNamespace->toAtom(), core->publicNamespace->toAtom() },
            { 8, undefinedAtom, nullNsAtom },
        };
        for (const Case& c : cases) {
            o->coerceAndSetSlot(c.slot, c.in);
            const Atom got = o->getSlotAtom(c.slot);
            if (c.out == 0) {
                ASSERT_TRUE(isStringPtr(got)) << c.slot;
                EXPECT_TRUE(atomToString(got)->equalsLatin1("42"));
            } else if (atomIsDouble(c.out)) {
                ASSERT_TRUE(atomIsDouble(got)) << c.slot;
                EXPECT_EQ(atomGetDouble(got), atomGetDouble(c.out)) << c.slot;
            } else {
                EXPECT_EQ(got, c.out) << "slot " << c.slot << " in " << std::hex << c.in;
            }
        }
        o->coerceAndSetSlot(3, doubleToAtom(core, 0.5));
        ASSERT_TRUE(atomIsDouble(o->getSlotAtom(3)));
        EXPECT_EQ(atomGetDouble(o->getSlotAtom(3)), 0.5);

        // getSlotObject: object slots and atom slots holding objects.
        o->coerceAndSetSlot(5, aThing->toAtom());
        o->coerceAndSetSlot(6, anOther->toAtom());
        EXPECT_EQ(o->getSlotObject(5), aThing);
        EXPECT_EQ(o->getSlotObject(6), anOther);
        EXPECT_EQ(o->getSlotObject(1), nullptr);

        // Counted stores: the slot holds one reference.
        const uint32_t before = aSub->RefCount();
        o->coerceAndSetSlot(5, aSub->toAtom());
        EXPECT_EQ(aSub->RefCount(), before + 1);
        o->coerceAndSetSlot(5, nullObjectAtom);
        EXPECT_EQ(aSub->RefCount(), before);

        // Values of unrelated types are refused and the slot keeps its value.
        o->coerceAndSetSlot(5, aThing->toAtom());
        expectError(core, [&] { o->coerceAndSetSlot(5, anOther->toAtom()); }, abcclass_TypeError, 1034, "class");
        expectError(core, [&] { o->coerceAndSetSlot(5, intAtom(1)); }, abcclass_TypeError, 1034, "int");
        expectError(core, [&] { o->coerceAndSetSlot(8, seven->toAtom()); }, abcclass_TypeError, 1034, "ns");
        EXPECT_EQ(o->getSlotObject(5), aThing);
    });
}

TEST_F(ScriptObjectTest, PrimitiveConversionCallsValueOfAndToStringInOrder)
{
    withWorld([&](const World& w) {
        VTable* fvt = w.functionVT;
        ScriptObject* anObject = w.newDynamic();
        auto fn = [&](Atom result) { return newObject<Returner>(fvt, result)->toAtom(); };

        struct Case {
            const char* what;
            Atom valueOf;  // 0: not defined
            Atom toString; // 0: not defined
            Atom primitive;
            const char* text;
        };
        const Atom str = w.str("text");
        const Case cases[] = {
            { "both primitive", fn(intAtom(1)), fn(str), intAtom(1), "text" },
            { "valueOf gives an object", fn(anObject->toAtom()), fn(str), str, "text" },
            { "toString gives an object", fn(intAtom(2)), fn(anObject->toAtom()), intAtom(2), "2" },
        };
        for (const Case& c : cases) {
            ScriptObject* proto = w.newDynamic();
            proto->setAtomProperty(w.str("valueOf"), c.valueOf);
            proto->setAtomProperty(w.str("toString"), c.toString);
            ScriptObject* o = w.newSealed(proto);
            EXPECT_EQ(o->defaultValue(), c.primitive) << c.what;
            EXPECT_TRUE(o->toString()->equalsLatin1(c.text)) << c.what;
        }

        ScriptObject* proto = w.newDynamic();
        proto->setAtomProperty(w.str("valueOf"), fn(anObject->toAtom()));
        proto->setAtomProperty(w.str("toString"), fn(anObject->toAtom()));
        ScriptObject* o = w.newDynamic(proto);
        expectError(w.core, [&] { o->defaultValue(); }, abcclass_TypeError, 1050, "defaultValue");
        expectError(w.core, [&] { o->toString(); }, abcclass_TypeError, 1050, "toString");

        // A name whose value cannot be called.
        proto->setAtomProperty(w.str("valueOf"), intAtom(3));
        expectError(w.core, [&] { o->defaultValue(); }, abcclass_TypeError, 1006, "not a function");
    });
}

TEST_F(ScriptObjectTest, EnumerationSkipsDontEnumAndListsIndicesFirst)
{
    withWorld([&](const World& w) {
        ScriptObject* o = w.newDynamic();
        o->setAtomProperty(w.str("a"), intAtom(1));
        o->setAtomProperty(w.str("hidden"), intAtom(2));
        o->setUintProperty(3, intAtom(3));
        o->setAtomProperty(w.str("b"), intAtom(4));
        o->setAtomPropertyIsEnumerable(w.str("hidden"), false);
        EXPECT_FALSE(o->getAtomPropertyIsEnumerable(w.str("hidden")));
        EXPECT_TRUE(o->getAtomPropertyIsEnumerable(w.str("a")));
        // Hidden from enumeration, not from reads.
        EXPECT_EQ(o->getAtomProperty(w.str("hidden")), intAtom(2));
        EXPECT_TRUE(o->hasAtomProperty(w.str("hidden")));

        std::vector<std::pair<Atom, Atom>> seen;
        int32_t last = 0;
        for (int32_t i = o->nextNameIndex(0); i; i = o->nextNameIndex(i)) {
            seen.emplace_back(o->nextName(i), o->nextValue(i));
            last = i;
        }
        ASSERT_EQ(seen.size(), 3u);
        EXPECT_EQ(seen[0], std::make_pair(intAtom(3), intAtom(3)));
        std::vector<std::pair<Atom, Atom>> rest(seen.begin() + 1, seen.end());
        EXPECT_NE(std::find(rest.begin(), rest.end(), std::make_pair(w.interned("a"), intAtom(1))), rest.end());
        EXPECT_NE(std::find(rest.begin(), rest.end(), std::make_pair(w.interned("b"), intAtom(4))), rest.end());

        // Past the last entry: null name and null value.
        EXPECT_EQ(o->nextValue(last + 1), nullObjectAtom);
        EXPECT_EQ(o->nextName(last + 1), nullStringAtom);
        EXPECT_EQ(o->nextValue(1000), nullObjectAtom);

        o->setAtomPropertyIsEnumerable(w.str("hidden"), true);
        int32_t count = 0;
        for (int32_t i = o->nextNameIndex(0); i; i = o->nextNameIndex(i))
            count++;
        EXPECT_EQ(count, 4);
    });
}

TEST_F(ScriptObjectTest, DefaultOperationsRaiseTheirErrors)
{
    withWorld([&](const World& w) {
        ScriptObject* o = w.newDynamic();
        Multiname pub(w.core->publicNamespace, w.core->internStringLatin1("f"));
        Atom args[2] = { 0, 0 };
        struct Case {
            const char* what;
            std::function<void()> body;
            int32_t classIndex;
            int32_t id;
        };
        const Case cases[] = {
            { "call", [&] { o->call(0, args); }, abcclass_TypeError, 1006 },
            { "construct", [&] { o->construct(0, args); }, abcclass_TypeError, 1007 },
            { "applyTypeArgs", [&] { o->applyTypeArgs(1, args); }, abcclass_TypeError, 1127 },
            { "getDescendants", [&] { o->getDescendants(&pub); }, abcclass_TypeError, 1016 },
            { "callProperty of a missing name", [&] { o->callProperty(&pub, 0, args); }, abcclass_TypeError, 1006 },
            { "throwCantInstantiateError", [&] { o->throwCantInstantiateError(); }, abcclass_ArgumentError, 2012 },
        };
        for (const Case& c : cases)
            expectError(w.core, c.body, c.classIndex, c.id, c.what);

        // callProperty passes the receiver first.
        ScriptObject* f = newObject<Returner>(w.functionVT, intAtom(11));
        o->setAtomProperty(w.str("f"), f->toAtom());
        args[0] = 0;
        EXPECT_EQ(o->callProperty(&pub, 0, args), intAtom(11));
        EXPECT_EQ(args[0], o->toAtom());
    });
}

TEST_F(ScriptObjectTest, DescribesAndPrintsItself)
{
    withWorld([&](const World& w) {
        ScriptObject* o = w.newDynamic();
        EXPECT_TRUE(o->implToString()->equalsLatin1("[object Dyn]"));
        EXPECT_FALSE(o->isScriptGlobal());

        Traits* anon = makeTraits(w.core, w.toplevel, nullptr, false);
        ScriptObject* a = newObject(VTable::create(w.core, anon, nullptr, w.toplevel), static_cast<ScriptObject*>(nullptr));
        CaptureSink sink;
        TextWriter writer(&sink);
        a->debugPrint(writer);
        char expect[64];
        std::snprintf(expect, sizeof(expect), "{}@%llx", static_cast<unsigned long long>(a->toAtom()));
        EXPECT_EQ(sink.out, expect);

        // Size: the instance plus the table's words once it exists.
        const uint64_t sealedSize = w.newSealed()->bytesUsed();
        EXPECT_EQ(sealedSize, w.sealedVT->traits->getTotalSize());
        o->setAtomProperty(w.str("k"), intAtom(1));
        EXPECT_EQ(o->bytesUsed(), w.dynamicVT->traits->getTotalSize() + o->getTable()->bytesUsed());
    });
}

// The text writer prints objects, their types and scope chains through
// their own forms; an object atom is the object's debug print.
TEST_F(ScriptObjectTest, TheTextWriterPrintsObjectsTypesAndScopeChains)
{
    withWorld([&](const World& w) {
        ScriptObject* o = w.newDynamic();
        auto written = [](const std::function<void(TextWriter&)>& body) {
            CaptureSink sink;
            TextWriter writer(&sink);
            body(writer);
            return sink.out;
        };
        const std::string own = written([&](TextWriter& t) { o->debugPrint(t); });
        EXPECT_EQ(own.rfind("Dyn@", 0), 0u) << own;
        EXPECT_EQ(written([&](TextWriter& t) { t.writeAtomValue(o->toAtom()); }), own);
        EXPECT_EQ(written([&](TextWriter& t) { t.writeObject(o); }), own);
        EXPECT_EQ(written([&](TextWriter& t) { t.writeTraits(o->traits()); }),
                  written([&](TextWriter& t) { o->traits()->print(t); }));

        const uintptr_t types[1] = { reinterpret_cast<uintptr_t>(o->traits()) };
        const ScopeTypeChain* typeChain = ScopeTypeChain::create(w.core->gc, o->traits(), nullptr, types, 1, nullptr, nullptr);
        EXPECT_EQ(written([&](TextWriter& t) { t.writeScopeTypeChain(typeChain); }),
                  written([&](TextWriter& t) { typeChain->print(t); }));
        ScopeChain* chain = ScopeChain::create(w.core->gc, o->vtable, nullptr, typeChain, nullptr, nullptr);
        chain->setScope(w.core->gc, 0, o->toAtom());
        EXPECT_EQ(written([&](TextWriter& t) { t.writeScopeChain(chain); }), "SC:{" + own + "}");

        EXPECT_EQ(written([&](TextWriter& t) {
                      t.writeObject(nullptr).writeTraits(nullptr).writeMethod(nullptr).writeScopeTypeChain(nullptr).writeScopeChain(nullptr);
                  }),
                  "null*nullnullnull");
    });
}

TEST_F(ScriptObjectTest, LengthGoesThroughThePublicProperty)
{
    withWorld([&](const World& w) {
        ScriptObject* o = w.newDynamic();
        o->setLength(7);
        EXPECT_EQ(o->getAtomProperty(w.str("length")), intAtom(7));
        // The read is ToInt32 seen as unsigned.
        o->setAtomProperty(w.str("length"), intAtom(-1));
        EXPECT_EQ(o->getLength(), 0xFFFFFFFFu);
        o->setAtomProperty(w.str("length"), w.str("12"));
        EXPECT_EQ(o->getLength(), 12u);
        // A sealed object without the property cannot take it.
        ScriptObject* s = w.newSealed();
        expectError(w.core, [&] { s->setLength(1); }, abcclass_ReferenceError, 1056, "sealed length");
    });
}

TEST_F(ScriptObjectTest, TableIsMadeOnFirstUseWithRoomForTwoPairs)
{
    withWorld([&](const World& w) {
        ScriptObject* o = w.newDynamic();
        // A read makes it too.
        EXPECT_EQ(o->getAtomProperty(w.str("x")), undefinedAtom);
        InlineHashtable* t = o->getTable();
        EXPECT_EQ(t->pairCount(), 2u);
        EXPECT_TRUE(t->hasDontEnumSupport());

        // The sized constructor makes it at once.
        ScriptObject* sized = newObject(w.dynamicVT, static_cast<ScriptObject*>(nullptr), int32_t(16));
        EXPECT_EQ(sized->getTable()->pairCount(), 16u);

        // A holder when the traits keep their table by reference.
        Traits* byRef = makeTraits(w.core, w.toplevel, "ByRef", true, nullptr, {}, Traits::kTableByReference);
        ScriptObject* r = newObject(VTable::create(w.core, byRef, nullptr, w.toplevel), static_cast<ScriptObject*>(nullptr));
        r->setAtomProperty(w.str("y"), intAtom(5));
        EXPECT_EQ(r->getAtomProperty(w.str("y")), intAtom(5));
        EXPECT_FALSE(r->getTable()->hasDontEnumSupport());
    });
}

namespace {

// Builds the graph root -> {delegate, slot object, slot string, dynamic
// value, by-reference table value} in a frame of its own so that no stale
// stack word keeps any of it alive.
__attribute__((noinline)) void buildGraph(Holder* h, VTable* nodeVT, VTable* byRefVT, String* text)
{
    Counted* proto = newObject<Counted>(nodeVT, static_cast<ScriptObject*>(nullptr));
    Counted* root = newObject<Counted>(nodeVT, static_cast<ScriptObject*>(proto));
    root->IncrementRef(); // the root holder does not count
    h->slots[0] = root;
    root->coerceAndSetSlot(0, newObject<Counted>(nodeVT, static_cast<ScriptObject*>(nullptr))->toAtom());
    root->coerceAndSetSlot(1, text->toAtom());
    root->setAtomProperty(intAtom(1), newObject<Counted>(nodeVT, static_cast<ScriptObject*>(nullptr))->toAtom());
    Counted* r = newObject<Counted>(byRefVT, static_cast<ScriptObject*>(nullptr));
    r->setAtomProperty(intAtom(2), newObject<Counted>(nodeVT, static_cast<ScriptObject*>(nullptr))->toAtom());
    root->setAtomProperty(intAtom(3), r->toAtom());
}

__attribute__((noinline)) void dropRoot(Holder* h)
{
    Counted* root = static_cast<Counted*>(h->slots[0]);
    h->slots[0] = nullptr;
    root->DecrementRef();
}

} // namespace

TEST_F(ScriptObjectTest, ReachableGraphSurvivesCollectionAndUnreachableOneIsTornDown)
{
    withToplevel([&](AvmCore* core, Toplevel* toplevel) {
        Holder h;
        VXgc::GCRoot root(gc, &h, sizeof(h));
        h.slots[1] = toplevel;
        Traits* node = makeTraits(core, toplevel, "Node", true, nullptr,
                                  { { "child", nullptr }, { "label", core->traits.string_itraits } });
        Traits* byRef = makeTraits(core, toplevel, "Holder", true, nullptr, {}, Traits::kTableByReference);
        h.slots[2] = node;
        h.slots[3] = byRef;
        VTable* nodeVT = VTable::create(core, node, nullptr, toplevel);
        VTable* byRefVT = VTable::create(core, byRef, nullptr, toplevel);
        h.slots[4] = nodeVT;
        h.slots[5] = byRefVT;
        String* text = core->newStringLatin1("label text");
        text->IncrementRef();
        h.slots[6] = text;
        const uint32_t textCount = text->RefCount();

        Counted::destroyed = 0;
        buildGraph(&h, nodeVT, byRefVT, text);
        EXPECT_EQ(text->RefCount(), textCount + 1);
        gc->collect(false, true);
        gc->collect(false, true);
        EXPECT_EQ(Counted::destroyed, 0);
        ScriptObject* r = static_cast<ScriptObject*>(h.slots[0]);
        EXPECT_TRUE(isObjectPtr(r->getSlotAtom(0)));
        EXPECT_TRUE(atomToString(r->getSlotAtom(1))->equalsLatin1("label text"));
        ASSERT_TRUE(isObjectPtr(r->getAtomProperty(intAtom(3))));
        EXPECT_TRUE(isObjectPtr(atomToScriptObject(r->getAtomProperty(intAtom(3)))->getAtomProperty(intAtom(2))));
        EXPECT_TRUE(isObjectPtr(r->getAtomProperty(intAtom(1))));
        r = nullptr;

        dropRoot(&h);
        gc->collect(false, true);
        gc->collect(false, true);
        EXPECT_EQ(Counted::destroyed, 6);
        EXPECT_EQ(text->RefCount(), textCount);
        text->DecrementRef();
    });
}

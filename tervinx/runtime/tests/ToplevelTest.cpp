#include "tervinx/runtime/Toplevel.h"

#include "ObjectTestSupport.h"
#include "tervinx/runtime/AvmCore.h"
#include "tervinx/runtime/AtomConversions.h"
#include "tervinx/runtime/ClassClosure.h"
#include "tervinx/runtime/GCList.h"
#include "tervinx/runtime/MethodInfo.h"
#include "tervinx/base/ScriptLimits.h"
#include "tervinx/runtime/Multiname.h"
#include "tervinx/runtime/ScriptObject.h"
#include "tervinx/runtime/String.h"
#include "tervinx/runtime/Traits.h"
#include "tervinx/runtime/VTable.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <vector>

using namespace tervinx;
using namespace tervinxTest;

namespace {

class ToplevelTest : public ObjectTest {};

// A sealed class Probe with a constant "k" (42), a variable "v", a method
// "m" that answers its receiver, a getter "g" (7), a setter-only "w" that
// stores into "v", and nothing dynamic.
struct Probe {
    VTable* vtable;
    ScriptObject* object;
};

Atom probeMethod(MethodEnv*, int32_t, Atom* args) { return args[0]; }
Atom probeGetter(MethodEnv*, int32_t, Atom*) { return intptrToAtomUnchecked(7); }
Atom probeSetter(MethodEnv* env, int32_t argc, Atom* args)
{
    if (argc == 1 && isObjectPtr(args[0])) {
        AvmCore* core = env->core();
        const Multiname v(core->publicNamespace, core->internConstantStringLatin1("v"));
        ScriptObject* self = atomToScriptObject(args[0]);
        env->toplevel()->setproperty(args[0], &v, args[1], self->vtable);
    }
    return undefinedAtom;
}

Probe makeProbe(AvmCore* core, Toplevel* toplevel)
{
    AbcPool* pool = builtinPool(core);
    Namespace* ns = core->publicNamespace;
    Traits* t = Traits::create(core, pool, core->traits.object_itraits, sizeof(ScriptObject), 0, TRAITSTYPE_INSTANCE);
    t->setName(ns, core->internConstantStringLatin1("Probe"));
    t->addSlot(ns, core->internConstantStringLatin1("k"), core->traits.int_itraits, true);
    t->addSlot(ns, core->internConstantStringLatin1("v"), nullptr);
    String* m = core->internConstantStringLatin1("m");
    String* g = core->internConstantStringLatin1("g");
    String* w = core->internConstantStringLatin1("w");
    t->addMethod(ns, m, MethodInfo::create(pool, 100, m, probeMethod));
    t->addMethod(ns, g, MethodInfo::create(pool, 101, g, probeGetter), TRAIT_Getter);
    t->addMethod(ns, w, MethodInfo::create(pool, 102, w, probeSetter), TRAIT_Setter);
    t->resolve(toplevel);
    VTable* vt = VTable::create(core, t, toplevel->object_ivtable, toplevel);
    vt->linkMethods(ScopeChain::create(core->gc, vt, toplevel->abcEnv(),
                                             ScopeTypeChain::createEmpty(core->gc, t), nullptr, ns));
    ScriptObject* obj = new (core->gc, t->getExtraSize()) ScriptObject(vt, nullptr);
    const Multiname k(ns, core->internConstantStringLatin1("k"));
    const Binding kb = toplevel->getBinding(t, &k);
    obj->coerceAndSetSlot(uint32_t(bindingIndex(kb)), intptrToAtomUnchecked(42));
    return { vt, obj };
}

Multiname publicName(AvmCore* core, const char* text)
{
    return Multiname(core->publicNamespace, core->internConstantStringLatin1(text));
}

Atom str(AvmCore* core, const char* text) { return core->internConstantStringLatin1(text)->toAtom(); }

TEST_F(ToplevelTest, ToTraitsOfEveryKind)
{
    withToplevel([](AvmCore* core, Toplevel* toplevel) {
        const BuiltinTraits& bt = core->traits;
        EXPECT_EQ(toplevel->toTraits(str(core, "s")), bt.string_itraits);
        EXPECT_EQ(toplevel->toTraits(intptrToAtomUnchecked(5)), bt.number_itraits);
        EXPECT_EQ(toplevel->toTraits(doubleToAtom(core, 0.5)), bt.number_itraits);
        EXPECT_EQ(toplevel->toTraits(trueAtom), bt.boolean_itraits);
        EXPECT_EQ(toplevel->toTraits(core->publicNamespace->toAtom()), bt.namespace_itraits);
        ClassClosure* object = toplevel->objectClass();
        EXPECT_EQ(toplevel->toTraits(object->prototypePtr()->toAtom()), bt.object_itraits);

        struct Case {
            Atom value;
            int32_t id;
        };
        for (const Case& c : { Case{ undefinedAtom, 1010 }, Case{ nullObjectAtom, 1009 },
                               Case{ nullStringAtom, 1009 }, Case{ nullNsAtom, 1009 } }) {
            const Thrown t = catchScriptError(core, [&] { toplevel->toTraits(c.value); });
            EXPECT_TRUE(t.threw);
            EXPECT_EQ(t.classIndex, abcclass_TypeError);
            EXPECT_EQ(t.errorID, c.id);
            const Thrown p = catchScriptError(core, [&] { toplevel->toPrototype(c.value); });
            EXPECT_EQ(p.errorID, c.id);
        }
    });
}

TEST_F(ToplevelTest, ToPrototypeOfPrimitivesIsTheirClassPrototype)
{
    withToplevel([](AvmCore* core, Toplevel* toplevel) {
        EXPECT_EQ(toplevel->toPrototype(str(core, "s")), toplevel->getBuiltinClass(abcclass_String)->prototypePtr());
        EXPECT_EQ(toplevel->toPrototype(intptrToAtomUnchecked(1)),
                  toplevel->getBuiltinClass(abcclass_Number)->prototypePtr());
        EXPECT_EQ(toplevel->toPrototype(falseAtom), toplevel->getBuiltinClass(abcclass_Boolean)->prototypePtr());
        EXPECT_EQ(toplevel->toPrototype(core->publicNamespace->toAtom()),
                  toplevel->getBuiltinClass(abcclass_Namespace)->prototypePtr());
        // Object.prototype ends every chain.
        EXPECT_EQ(toplevel->objectClass()->prototypePtr()->getDelegate(), nullptr);
    });
}

TEST_F(ToplevelTest, ToClassITraits)
{
    withToplevel([](AvmCore* core, Toplevel* toplevel) {
        ClassClosure* number = toplevel->getBuiltinClass(abcclass_Number);
        EXPECT_EQ(toplevel->toClassITraits(number->toAtom()), core->traits.number_itraits);
        EXPECT_EQ(catchScriptError(core, [&] { toplevel->toClassITraits(undefinedAtom); }).errorID, 1010);
        EXPECT_EQ(catchScriptError(core, [&] { toplevel->toClassITraits(intptrToAtomUnchecked(3)); }).errorID, 1009);
        const Atom plain = toplevel->objectClass()->prototypePtr()->toAtom();
        EXPECT_EQ(catchScriptError(core, [&] { toplevel->toClassITraits(plain); }).errorID, 1041);
    });
}

TEST_F(ToplevelTest, ErrorRaisersUseTheirClasses)
{
    withToplevel([](AvmCore* core, Toplevel* toplevel) {
        const Multiname name = publicName(core, "x");
        struct Case {
            std::function<void()> raise;
            int32_t classIndex;
            int32_t id;
        };
        const std::vector<Case> cases = {
            { [&] { toplevel->throwError(1000); }, abcclass_Error, 1000 },
            { [&] { toplevel->throwRangeError(1506); }, abcclass_RangeError, 1506 },
            { [&] { toplevel->throwTypeError(1006); }, abcclass_TypeError, 1006 },
            { [&] { toplevel->throwTypeErrorWithName(1115, "Foo"); }, abcclass_TypeError, 1115 },
            { [&] { toplevel->throwNullArgumentError("p"); }, abcclass_TypeError, 2007 },
            { [&] { toplevel->throwReferenceError(1069, &name, core->traits.object_itraits); },
              abcclass_ReferenceError, 1069 },
            { [&] { toplevel->throwArgumentError(2008, "mode"); }, abcclass_ArgumentError, 2008 },
            { [&] { toplevel->throwIOError(2058); }, abcclass_IOError, 2058 },
            { [&] { toplevel->throwMemoryError(1000); }, abcclass_MemoryError, 1000 },
            { [&] { toplevel->throwEOFError(2030); }, abcclass_EOFError, 2030 },
            { [&] { toplevel->throwVerifyError(1107); }, abcclass_VerifyError, 1107 },
            { [&] { toplevel->readObject(3, nullptr); }, abcclass_ArgumentError, 1508 },
            { [&] { toplevel->writeObject(3, nullptr, undefinedAtom); }, abcclass_ArgumentError, 1508 },
        };
        for (size_t i = 0; i < cases.size(); i++) {
            const Thrown t = catchScriptError(core, cases[i].raise);
            EXPECT_TRUE(t.threw) << i;
            EXPECT_EQ(t.classIndex, cases[i].classIndex) << i;
            EXPECT_EQ(t.errorID, cases[i].id) << i;
        }
    });
}

TEST_F(ToplevelTest, AMethodOfOtherTraitsIsRefusedWhenLinked)
{
    withToplevel([](AvmCore* core, Toplevel* toplevel) {
        const Probe probe = makeProbe(core, toplevel);
        AbcPool* pool = builtinPool(core);
        Traits* other = Traits::create(core, pool, core->traits.object_itraits, sizeof(ScriptObject), 0,
                                       TRAITSTYPE_INSTANCE);
        other->setName(core->publicNamespace, core->internConstantStringLatin1("Other"));
        other->resolve(toplevel);
        VTable* vt = VTable::create(core, other, toplevel->object_ivtable, toplevel);
        ScopeChain* scope = ScopeChain::create(core->gc, vt, toplevel->abcEnv(),
                                               ScopeTypeChain::createEmpty(core->gc, other), nullptr, nullptr);
        MethodInfo* foreign = nullptr;
        for (uint32_t i = 0; i < probe.vtable->methodCount(); i++) {
            MethodEnv* env = probe.vtable->methods(i);
            if (env && env->method->declaringTraits == probe.vtable->traits)
                foreign = env->method;
        }
        ASSERT_NE(foreign, nullptr);
        const Thrown t = catchScriptError(core, [&] { VTable::createMethodEnv(foreign, scope); });
        EXPECT_TRUE(t.threw);
        EXPECT_EQ(t.classIndex, abcclass_VerifyError);
        EXPECT_EQ(t.errorID, 1107);
    });
}

TEST_F(ToplevelTest, PropertyAccessThroughBindings)
{
    withToplevel([](AvmCore* core, Toplevel* toplevel) {
        Probe p = makeProbe(core, toplevel);
        const Atom obj = p.object->toAtom();
        const Multiname k = publicName(core, "k"), v = publicName(core, "v"), m = publicName(core, "m"),
                        g = publicName(core, "g"), w = publicName(core, "w"), none = publicName(core, "none");

        EXPECT_EQ(toplevel->getproperty(obj, &k, p.vtable), intptrToAtomUnchecked(42));
        EXPECT_EQ(toplevel->getproperty(obj, &g, p.vtable), intptrToAtomUnchecked(7));
        EXPECT_TRUE(toplevel->hasMultinameProperty(obj, &w, p.vtable));
        EXPECT_FALSE(toplevel->hasMultinameProperty(obj, &none, p.vtable));

        // The setter writes v through the slot.
        toplevel->setproperty(obj, &w, intptrToAtomUnchecked(9), p.vtable);
        EXPECT_EQ(toplevel->getproperty(obj, &v, p.vtable), intptrToAtomUnchecked(9));

        // A method read is a closure bound to the object.
        const Atom closure = toplevel->getproperty(obj, &m, p.vtable);
        ASSERT_TRUE(isObjectPtr(closure));
        ScriptObject* mc = atomToScriptObject(closure);
        EXPECT_EQ(mc->asMethodClosure(), mc);
        EXPECT_EQ(mc->traits(), core->traits.methodClosure_itraits);
        Atom args[1] = { str(core, "someone else") };
        EXPECT_EQ(mc->call(0, args), obj);

        struct Case {
            std::function<void()> op;
            int32_t id;
        };
        const std::vector<Case> errors = {
            { [&] { toplevel->getproperty(obj, &w, p.vtable); }, 1077 },
            { [&] { toplevel->setproperty(obj, &m, undefinedAtom, p.vtable); }, 1037 },
            { [&] { toplevel->setproperty(obj, &k, undefinedAtom, p.vtable); }, 1074 },
            { [&] { toplevel->setproperty(obj, &g, undefinedAtom, p.vtable); }, 1074 },
            { [&] { toplevel->setproperty(obj, &none, undefinedAtom, p.vtable); }, 1056 },
        };
        for (const Case& c : errors) {
            const Thrown t = catchScriptError(core, c.op);
            EXPECT_EQ(t.classIndex, abcclass_ReferenceError) << c.id;
            EXPECT_EQ(t.errorID, c.id);
        }

        // A binding whose method the vtable does not have is no function,
        // not a read past the vtable.
        const Thrown stray = catchScriptError(core, [&] {
            Atom callArgs[1] = { obj };
            toplevel->callBinding(obj, p.vtable, makeBinding(999, BKIND_METHOD), 0, callArgs);
        });
        EXPECT_EQ(stray.classIndex, abcclass_TypeError);
        EXPECT_EQ(stray.errorID, 1006);
        Atom callArgs[1] = { undefinedAtom };
        EXPECT_EQ(toplevel->callBinding(obj, p.vtable, toplevel->getBinding(p.vtable->traits, &m), 0, callArgs), obj);
    });
}

TEST_F(ToplevelTest, PrimitivesReadThroughTheirPrototype)
{
    withToplevel([](AvmCore* core, Toplevel* toplevel) {
        const Atom five = intptrToAtomUnchecked(5);
        VTable* numberVTable = toplevel->toVTable(five);
        const Multiname toString = publicName(core, "toString");
        const Multiname tag = publicName(core, "tag");
        const Multiname missing = publicName(core, "missing");

        // Number.prototype.tag = "n"
        ScriptObject* proto = toplevel->toPrototype(five);
        toplevel->setproperty(proto->toAtom(), &tag, str(core, "n"), proto->vtable);
        EXPECT_EQ(toplevel->getproperty(five, &tag, numberVTable), str(core, "n"));
        EXPECT_TRUE(toplevel->hasMultinameProperty(five, &tag, numberVTable));

        // Object's natives are bound for every value.
        const Atom fn = toplevel->getproperty(five, &toString, numberVTable);
        ASSERT_TRUE(isObjectPtr(fn));
        Atom args[1] = { undefinedAtom };
        EXPECT_TRUE(atomToString(atomToScriptObject(fn)->call(0, args))->equalsLatin1("[object Number]"));

        const Thrown read = catchScriptError(core, [&] { toplevel->getproperty(five, &missing, numberVTable); });
        EXPECT_EQ(read.classIndex, abcclass_ReferenceError);
        EXPECT_EQ(read.errorID, 1069);
        // Nothing can be created on a primitive.
        const Thrown write =
            catchScriptError(core, [&] { toplevel->setproperty(five, &missing, trueAtom, numberVTable); });
        EXPECT_EQ(write.classIndex, abcclass_ReferenceError);
        EXPECT_EQ(write.errorID, 1056);
    });
}

TEST_F(ToplevelTest, Instanceof)
{
    withToplevel([](AvmCore* core, Toplevel* toplevel) {
        const Atom objectClass = toplevel->objectClass()->toAtom();
        const Atom numberClass = toplevel->getBuiltinClass(abcclass_Number)->toAtom();
        const Atom errorClass = toplevel->getBuiltinClass(abcclass_Error)->toAtom();
        ScriptObject* error = toplevel->getBuiltinClass(abcclass_Error)->constructObject();
        struct Case {
            Atom value;
            Atom type;
            Atom expected;
        };
        const Case cases[] = {
            { intptrToAtomUnchecked(5), numberClass, trueAtom },
            { intptrToAtomUnchecked(5), objectClass, trueAtom },
            { str(core, "s"), numberClass, falseAtom },
            { nullObjectAtom, objectClass, falseAtom },
            { error->toAtom(), errorClass, trueAtom },
            { error->toAtom(), objectClass, trueAtom },
            { error->toAtom(), numberClass, falseAtom },
            // A class object is an Object too.
            { numberClass, objectClass, trueAtom },
        };
        for (const Case& c : cases)
            EXPECT_EQ(toplevel->instanceof(c.value, c.type), c.expected);

        EXPECT_EQ(catchScriptError(core, [&] { toplevel->instanceof(undefinedAtom, objectClass); }).errorID, 1010);
        for (Atom notAClass : { intptrToAtomUnchecked(5), error->toAtom(), nullObjectAtom }) {
            const Thrown t = catchScriptError(core, [&] { toplevel->instanceof(error->toAtom(), notAClass); });
            EXPECT_EQ(t.classIndex, abcclass_TypeError);
            EXPECT_EQ(t.errorID, 1040);
        }
    });
}

TEST_F(ToplevelTest, InAsksIndexesTraitsThenPrototypes)
{
    withToplevel([](AvmCore* core, Toplevel* toplevel) {
        ClassClosure* object = toplevel->objectClass();
        ScriptObject* obj = object->constructObject();
        const Atom o = obj->toAtom();
        obj->setAtomProperty(intptrToAtomUnchecked(3), trueAtom);
        object->prototypePtr()->setAtomProperty(str(core, "inherited"), trueAtom);

        EXPECT_EQ(toplevel->in(intptrToAtomUnchecked(3), o), trueAtom);
        EXPECT_EQ(toplevel->in(intptrToAtomUnchecked(4), o), falseAtom);
        EXPECT_EQ(toplevel->in(str(core, "3"), o), trueAtom);
        EXPECT_EQ(toplevel->in(str(core, "toString"), o), trueAtom); // a binding
        EXPECT_EQ(toplevel->in(str(core, "inherited"), o), trueAtom);
        EXPECT_EQ(toplevel->in(str(core, "absent"), o), falseAtom);
        // A primitive asks its class's prototype chain.
        EXPECT_EQ(toplevel->in(str(core, "inherited"), str(core, "text")), trueAtom);
        EXPECT_EQ(toplevel->in(str(core, "valueOf"), intptrToAtomUnchecked(1)), trueAtom);

        EXPECT_EQ(catchScriptError(core, [&] { toplevel->in(str(core, "x"), undefinedAtom); }).errorID, 1010);
        EXPECT_EQ(catchScriptError(core, [&] { toplevel->in(str(core, "x"), nullObjectAtom); }).errorID, 1009);
    });
}

TEST_F(ToplevelTest, ReadU30)
{
    withToplevel([](AvmCore* core, Toplevel* toplevel) {
        struct Case {
            std::vector<uint8_t> bytes;
            int32_t value;
            size_t length;
        };
        const Case cases[] = {
            { { 0x00 }, 0, 1 },
            { { 0x7F, 0xFF }, 127, 1 },
            { { 0x80, 0x01 }, 128, 2 },
            { { 0xFF, 0xFF, 0xFF, 0xFF, 0x03 }, (1 << 30) - 1, 5 },
            // A fifth byte always ends the number, whatever its top bit says.
            { { 0x81, 0x80, 0x80, 0x80, 0x00, 0x7F }, 1, 5 },
        };
        for (const Case& c : cases) {
            const uint8_t* p = c.bytes.data();
            EXPECT_EQ(toplevel->readU30(p), c.value);
            EXPECT_EQ(size_t(p - c.bytes.data()), c.length);
        }
        for (std::vector<uint8_t> bytes : { std::vector<uint8_t>{ 0xFF, 0xFF, 0xFF, 0xFF, 0x04 },
                                            std::vector<uint8_t>{ 0xFF, 0xFF, 0xFF, 0xFF, 0xFF } }) {
            const uint8_t* p = bytes.data();
            const Thrown t = catchScriptError(core, [&] { toplevel->readU30(p); });
            EXPECT_EQ(t.classIndex, abcclass_VerifyError);
            EXPECT_EQ(t.errorID, 1107);
        }
    });
}

TEST_F(ToplevelTest, ReadU30StopsAtTheEndOfItsBlock)
{
    withToplevel([](AvmCore* core, Toplevel* toplevel) {
        // The block ends inside the number: nothing past it is read.
        const uint8_t bytes[] = { 0x80, 0x80, 0x01 };
        for (size_t length : { size_t(0), size_t(1), size_t(2) }) {
            const uint8_t* p = bytes;
            const Thrown t = catchScriptError(core, [&] { toplevel->readU30(p, bytes + length); });
            EXPECT_EQ(t.classIndex, abcclass_VerifyError);
            EXPECT_EQ(t.errorID, 1107);
            EXPECT_LE(p, bytes + length);
        }
        const uint8_t* p = bytes;
        EXPECT_EQ(toplevel->readU30(p, bytes + sizeof bytes), 1 << 14);
        EXPECT_EQ(p, bytes + sizeof bytes);
    });
}

class StderrSink : public TextSink {
public:
    void write(const char* text) override { std::fputs(text, stderr); }
    void write(const void* bytes, size_t length) override { std::fwrite(bytes, 1, length, stderr); }
};

TEST_F(ToplevelTest, VerifyOnlyModeExitsOnTheFirstVerifyError)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    withToplevel([](AvmCore* core, Toplevel* toplevel) {
        StderrSink sink;
        core->console().plainStream = &sink;
        core->config.trailing[2] = 1;
        EXPECT_EXIT(toplevel->throwVerifyError(1107), ::testing::ExitedWithCode(1),
                    "^VERIFY FAILED: Error #1107\n$");
        core->config.trailing[2] = 0;
        core->console().plainStream = nullptr;
    });
}

TEST_F(ToplevelTest, E4XNames)
{
    withToplevel([](AvmCore* core, Toplevel* toplevel) {
        Multiname out;
        toplevel->ToXMLName(str(core, "@id"), out);
        EXPECT_TRUE(out.isAttr());
        EXPECT_EQ(out.getName(), core->internConstantStringLatin1("id"));
        toplevel->ToXMLName(str(core, "*"), out);
        EXPECT_FALSE(out.isAttr());
        EXPECT_TRUE(out.isAnyName());
        EXPECT_EQ(catchScriptError(core, [&] { toplevel->ToXMLName(nullObjectAtom, out); }).errorID, 1010);

        // A QName carries its own namespace and attribute mark.
        Namespace* ns = core->newNamespaceOfKind(core->internConstantStringLatin1("urn:a"), Namespace::NS_Public);
        QNameObject* q = QNameObject::create(toplevel, ns, core->internConstantStringLatin1("x"), true);
        toplevel->ToXMLName(q->toAtom(), out);
        EXPECT_TRUE(out.isAttr());
        ASSERT_NE(out.getNamespace(), nullptr);
        EXPECT_TRUE(out.getNamespace()->getURI()->equalsLatin1("urn:a"));
        EXPECT_EQ(out.getName(), core->internConstantStringLatin1("x"));

        // "@" on a plain name makes an attribute name; "@*" any attribute.
        Multiname at(core->publicNamespace, core->internConstantStringLatin1("@*"), true);
        Multiname coerced;
        toplevel->CoerceE4XMultiname(&at, coerced);
        EXPECT_TRUE(coerced.isAttr());
        EXPECT_TRUE(coerced.isAnyName());
        Multiname plain(core->publicNamespace, core->internConstantStringLatin1("@b"), true);
        toplevel->CoerceE4XMultiname(&plain, coerced);
        EXPECT_TRUE(coerced.isAttr());
        EXPECT_EQ(coerced.getName(), core->internConstantStringLatin1("b"));
        EXPECT_EQ(coerced.getNamespace(), core->publicNamespace);

        // An unqualified name searches its namespace and the default one.
        Multiname loose(ns, core->internConstantStringLatin1("c"));
        toplevel->CoerceE4XMultiname(&loose, coerced);
        ASSERT_TRUE(coerced.isNsset());
        EXPECT_EQ(coerced.namespaceCount(), 2u);
        EXPECT_EQ(coerced.getNamespace(0), ns);

        // ToAttributeName: an attribute QName is kept, anything else named.
        EXPECT_EQ(toplevel->ToAttributeName(q->toAtom()), q->toAtom());
        const Atom made = toplevel->ToAttributeName(intptrToAtomUnchecked(12));
        ASSERT_TRUE(AvmCore::atomIsBuiltinType(made, BUILTIN_qName_t));
        QNameObject* mq = static_cast<QNameObject*>(atomToScriptObject(made));
        EXPECT_TRUE(mq->isAttr());
        EXPECT_TRUE(mq->getLocalName()->equalsLatin1("12"));
        EXPECT_EQ(catchScriptError(core, [&] { toplevel->ToAttributeName(undefinedAtom); }).errorID, 1010);
    });
}

TEST_F(ToplevelTest, ErrorStringsOfTypes)
{
    withToplevel([](AvmCore* core, Toplevel* toplevel) {
        EXPECT_TRUE(core->toErrorString(static_cast<const Traits*>(nullptr))->equalsLatin1("*"));
        EXPECT_TRUE(core->toErrorString(core->traits.number_itraits)->equalsLatin1("Number"));
        Traits* numberClass = toplevel->getBuiltinClass(abcclass_Number)->traits();
        EXPECT_TRUE(core->toErrorString(numberClass)->equalsLatin1("class Number"));
        Traits* anonymous = Traits::create(core, builtinPool(core), nullptr, sizeof(ScriptObject), 0,
                                           TRAITSTYPE_INSTANCE);
        EXPECT_TRUE(core->toErrorString(anonymous)->equalsLatin1("(null)"));
    });
}

} // namespace

// A size chosen by content beyond a container's limit is a script error in
// the toplevel that asked, never the heap's abort; without a toplevel the
// container only refuses.
TEST_F(ToplevelTest, ContainerLimitsRaiseScriptErrors)
{
    withToplevel([](AvmCore* core, Toplevel* toplevel) {
        const Thrown list = catchScriptError(core, [&] {
            raiseScriptLimit(ScriptLimit::kListLength, uint64_t(1) << 32, toplevel);
        });
        EXPECT_EQ(list.classIndex, abcclass_RangeError);
        EXPECT_EQ(list.errorID, 1506);
        const Thrown table = catchScriptError(core, [&] {
            raiseScriptLimit(ScriptLimit::kHashtableSize, uint64_t(1) << 28, toplevel);
        });
        EXPECT_EQ(table.classIndex, abcclass_MemoryError);
        EXPECT_EQ(table.errorID, 1000);
        const Thrown none = catchScriptError(core, [&] {
            raiseScriptLimit(ScriptLimit::kListLength, uint64_t(1) << 32, nullptr);
        });
        EXPECT_FALSE(none.threw);
    });
}

// Sizes that script content reaches through strings and lists become the
// script error of the toplevel that asked, never the heap's abort. The long
// string is a static one over a short buffer: the limit is met before a unit
// is read.
TEST_F(ToplevelTest, ContentSizedStringsAndListsRaiseScriptErrors)
{
    withToplevel([](AvmCore* core, Toplevel* toplevel) {
        static const char units[] = "ab";
        String* half = String::createLatin1(core, units, 0x40000000, String::k8, true);
        const uint16_t wide[] = { 0x263A };
        String* wide1 = core->newStringUTF16(wide, 1);
        GCList<ScriptObject> objects(core->gc, 0);
        AtomList atoms(core->gc, 0);
        const struct {
            const char* name;
            std::function<void()> body;
            int32_t classIndex;
            int32_t errorID;
        } cases[] = {
            { "8-bit, 2^31 units", [&] { String::concatStrings(half, half, toplevel); }, abcclass_MemoryError, 1000 },
            { "16-bit, 2^30 + 1 units", [&] { String::concatStrings(half, wide1, toplevel); }, abcclass_MemoryError, 1000 },
            { "script concatenation", [&] { concatStrings(core, half, half, toplevel); }, abcclass_MemoryError, 1000 },
            { "list insert", [&] { objects.insert(0, nullptr, 0xFFFFFFFFu, toplevel); }, abcclass_RangeError, 1506 },
            { "atom list length", [&] { atoms.setLength(0xFFFFFFFFu, toplevel); }, abcclass_RangeError, 1506 },
            { "atom list insert", [&] { atoms.insert(0, nullptr, kListMaxItems + 1, toplevel); }, abcclass_RangeError, 1506 },
        };
        for (const auto& c : cases) {
            const Thrown t = catchScriptError(core, c.body);
            EXPECT_TRUE(t.threw) << c.name;
            EXPECT_EQ(t.classIndex, c.classIndex) << c.name;
            EXPECT_EQ(t.errorID, c.errorID) << c.name;
        }
        // Without a toplevel a list only refuses.
        EXPECT_FALSE(objects.insert(0, nullptr, 0xFFFFFFFFu));
        EXPECT_FALSE(atoms.setLength(0xFFFFFFFFu));
        EXPECT_FALSE(atoms.insert(0, nullptr, kListMaxItems + 1));
        EXPECT_EQ(objects.length(), 0u);
        EXPECT_EQ(atoms.length(), 0u);
        objects.destroy();
        atoms.destroy();
    });
}

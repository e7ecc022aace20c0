#include "tervinx/runtime/ClassClosure.h"

#include "ObjectTestSupport.h"
#include "tervinx/runtime/AtomConversions.h"
#include "tervinx/runtime/AvmCore.h"
#include "tervinx/runtime/MethodInfo.h"
#include "tervinx/runtime/ScriptObject.h"
#include "tervinx/runtime/String.h"
#include "tervinx/runtime/Toplevel.h"
#include "tervinx/runtime/Traits.h"
#include "tervinx/runtime/VTable.h"
#include "vxgc/WriteBarrier.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tervinx;
using namespace tervinxTest;

namespace {

// A core whose every message is its first argument, so that a test sees
// the argument an error was raised with.
class EchoCore : public TestCore {
public:
    using TestCore::TestCore;
    String* getErrorMessage(int32_t) override { return newConstantStringLatin1("%1"); }
};

class ClassClosureTest : public ObjectTest {
protected:
    void withEchoToplevel(const std::function<void(AvmCore*, Toplevel*)>& body)
    {
        inGC(gc, [&] {
            EchoCore* core = new EchoCore(gc);
            body(core, createBuiltinToplevel(core));
            delete core;
        });
    }
};

String* messageOf(const Thrown& t)
{
    if (!isObjectPtr(t.value))
        return nullptr;
    return static_cast<ErrorObject*>(atomToScriptObject(t.value))->message();
}

bool messageNames(const Thrown& t, const char* text)
{
    String* s = messageOf(t);
    return s && s->indexOfLatin1(text, -1, 0, s->length()) >= 0;
}

bool messageIs(const Thrown& t, const char* text)
{
    String* s = messageOf(t);
    return s && s->equalsLatin1(text);
}

// A class Point defined the way script classes are: its own instance and
// class traits, vtables, and the default class factory. pool null: the
// builtin pool.
ClassClosure* makeScriptClass(AvmCore* core, Toplevel* toplevel, const char* name, Traits* base = nullptr,
                              VTable* baseVTable = nullptr, AbcPool* pool = nullptr)
{
    if (!pool)
        pool = builtinPool(core);
    if (!base) {
        base = core->traits.object_itraits;
        baseVTable = toplevel->object_ivtable;
    }
    Namespace* ns = core->publicNamespace;
    Traits* it = Traits::create(core, pool, base, sizeof(ScriptObject), 0, TRAITSTYPE_INSTANCE);
    it->setName(ns, core->internConstantStringLatin1(name));
    it->addSlot(ns, core->internConstantStringLatin1("x"), core->traits.int_itraits);
    it->resolve(toplevel);
    Traits* ct = Traits::create(core, pool, core->traits.class_itraits, sizeof(ClassClosure), sizeof(ClassClosure),
                                TRAITSTYPE_CLASS);
    ct->setName(ns, core->internConstantStringLatin1(name));
    ct->itraits = it;
    ct->resolve(toplevel);
    VTable* ivt = VTable::create(core, it, baseVTable, toplevel);
    VTable* cvt = VTable::create(core, ct, toplevel->class_ivtable, toplevel);
    VXgc::writeBarrier(&cvt->ivtable, ivt);
    ivt->createInstanceProc = ClassClosure::createPlainInstance;
    return ClassClosure::createClassClosure(cvt);
}

TEST_F(ClassClosureTest, FirstInstanceTakesTheObjectPrototype)
{
    withToplevel([](AvmCore* core, Toplevel* toplevel) {
        ClassClosure* point = makeScriptClass(core, toplevel, "Point");
        ScriptObject* objectProto = toplevel->objectClass()->prototypePtr();
        // A script class starts with a prototype of its own.
        ASSERT_NE(point->prototypePtr(), nullptr);
        EXPECT_EQ(point->prototypePtr()->getDelegate(), objectProto);
        EXPECT_EQ(point->constructObject()->getDelegate(), point->prototypePtr());

        // Never set (cleared): the first instance gives it Object's.
        for (int round = 0; round < 2; round++) {
            point->setPrototypePtr(nullptr);
            EXPECT_EQ(point->get_prototype(), undefinedAtom);
            ScriptObject* first = point->constructObject();
            EXPECT_EQ(point->get_prototype(), objectProto->toAtom()) << round;
            EXPECT_EQ(first->getDelegate(), objectProto);
            EXPECT_EQ(point->constructObject()->traits(), point->ivtable()->traits);
        }
        EXPECT_TRUE(point->isType(point->constructObject()->toAtom()));
        EXPECT_FALSE(point->isType(objectProto->toAtom()));
    });
}

TEST_F(ClassClosureTest, CallCoercesOneArgument)
{
    withEchoToplevel([](AvmCore* core, Toplevel* toplevel) {
        ClassClosure* number = toplevel->getBuiltinClass(abcclass_Number);
        ClassClosure* intClass = toplevel->getBuiltinClass(abcclass_int);
        ClassClosure* stringClass = toplevel->getBuiltinClass(abcclass_String);
        ClassClosure* point = makeScriptClass(core, toplevel, "Point");

        Atom args[3] = { nullObjectAtom, core->internConstantStringLatin1("12")->toAtom(), undefinedAtom };
        EXPECT_EQ(number->call(1, args), intptrToAtomUnchecked(12));
        args[1] = doubleToAtom(core, 3.75);
        EXPECT_EQ(intClass->call(1, args), intptrToAtomUnchecked(3));
        EXPECT_TRUE(atomToString(stringClass->call(1, args))->equalsLatin1("3.75"));
        args[1] = nullObjectAtom;
        EXPECT_EQ(point->call(1, args), nullObjectAtom);
        const Atom instance = point->constructObject()->toAtom();
        args[1] = instance;
        EXPECT_EQ(point->call(1, args), instance);
        EXPECT_EQ(point->asType(instance), instance);
        args[1] = intptrToAtomUnchecked(1);
        EXPECT_EQ(point->asType(args[1]), nullObjectAtom);
        const Thrown failed = catchScriptError(core, [&] { point->call(1, args); });
        EXPECT_EQ(failed.classIndex, abcclass_TypeError);
        EXPECT_EQ(failed.errorID, 1034);

        for (int32_t argc : { 0, 2 }) {
            const Thrown t = catchScriptError(core, [&] { number->call(argc, args); });
            EXPECT_EQ(t.classIndex, abcclass_ArgumentError);
            EXPECT_EQ(t.errorID, 1112);
            EXPECT_TRUE(messageIs(t, argc == 0 ? "0" : "2")) << argc;
        }
    });
}

TEST_F(ClassClosureTest, ConstructErrors)
{
    withEchoToplevel([](AvmCore* core, Toplevel* toplevel) {
        // Number's construct gives a number, which is no object.
        ClassClosure* number = toplevel->getBuiltinClass(abcclass_Number);
        const Thrown notObject = catchScriptError(core, [&] { number->constructObject(); });
        EXPECT_EQ(notObject.classIndex, abcclass_ArgumentError);
        EXPECT_EQ(notObject.errorID, 2012);
        EXPECT_TRUE(messageNames(notObject, "Number"));

        ClassClosure* classClass = toplevel->getBuiltinClass(abcclass_Class);
        Atom args[1] = { nullObjectAtom };
        const Thrown classNew = catchScriptError(core, [&] { classClass->construct(0, args); });
        EXPECT_EQ(classNew.classIndex, abcclass_TypeError);
        EXPECT_EQ(classNew.errorID, 1115);
        EXPECT_TRUE(messageIs(classNew, "Class$"));
    });
}

TEST_F(ClassClosureTest, NativeBaseFromAnotherPoolRefusesInstances)
{
    withToplevel([](AvmCore* core, Toplevel* toplevel) {
        ClassClosure* base = makeScriptClass(core, toplevel, "Sealed");
        base->ivtable()->traits->flags |= Traits::kNativeFlag1;
        AbcPool* other = AbcPool::create(core, false, 0);
        ClassClosure* sub =
            makeScriptClass(core, toplevel, "Sub", base->ivtable()->traits, base->ivtable(), other);
        const Thrown t = catchScriptError(core, [&] { sub->constructObject(); });
        EXPECT_EQ(t.classIndex, abcclass_ArgumentError);
        EXPECT_EQ(t.errorID, 2012);
        // The same pool may extend it.
        ClassClosure* own = makeScriptClass(core, toplevel, "Own", base->ivtable()->traits, base->ivtable());
        EXPECT_EQ(own->constructObject()->getDelegate(), own->prototypePtr());
    });
}

TEST_F(ClassClosureTest, BuiltinClassesAndTheirText)
{
    withToplevel([](AvmCore* core, Toplevel* toplevel) {
        ClassClosure* object = toplevel->objectClass();
        ClassClosure* classClass = toplevel->getBuiltinClass(abcclass_Class);
        ASSERT_NE(classClass, nullptr);
        // Every class object delegates to Class.prototype.
        for (int32_t i : { abcclass_Object, abcclass_Class, abcclass_Number, abcclass_Error, abcclass_TypeError,
                           abcclass_QName, abcclass_MethodClosure }) {
            ClassClosure* cls = toplevel->getBuiltinClass(i);
            ASSERT_NE(cls, nullptr) << i;
            EXPECT_EQ(cls->toClassClosure(), cls);
            EXPECT_EQ(cls->getDelegate(), classClass->prototypePtr()) << i;
            EXPECT_EQ(toplevel->getBuiltinClass(i), cls);
        }
        // Classes the core does not make yet.
        EXPECT_EQ(toplevel->getBuiltinClass(abcclass_Vector), nullptr);
        EXPECT_EQ(toplevel->getBuiltinClass(-1), nullptr);
        EXPECT_EQ(toplevel->getBuiltinClass(kBuiltinClassCount), nullptr);

        EXPECT_TRUE(object->implToString()->equalsLatin1("[class Object]"));
        EXPECT_TRUE(toplevel->getBuiltinClass(abcclass_TypeError)->implToString()->equalsLatin1("[class TypeError]"));
        EXPECT_TRUE(string(core, object->constructObject()->toAtom())->equalsLatin1("[object Object]"));

        // new Number(), new String("a"), new Boolean(1): primitives.
        Atom args[2] = { nullObjectAtom, intptrToAtomUnchecked(1) };
        EXPECT_EQ(toplevel->getBuiltinClass(abcclass_Number)->construct(0, args), zeroIntAtom);
        EXPECT_EQ(toplevel->getBuiltinClass(abcclass_Boolean)->construct(1, args), trueAtom);
        EXPECT_TRUE(atomToString(toplevel->getBuiltinClass(abcclass_String)->construct(1, args))->equalsLatin1("1"));
    });
}

TEST_F(ClassClosureTest, ErrorToString)
{
    withToplevel([](AvmCore* core, Toplevel* toplevel) {
        struct Case {
            int32_t classIndex;
            const char* message;
            const char* expected;
        };
        const Case cases[] = {
            { abcclass_Error, "boom", "Error: boom" },
            { abcclass_Error, "", "Error" },
            { abcclass_RangeError, "too far", "RangeError: too far" },
        };
        for (const Case& c : cases) {
            Atom args[2] = { nullObjectAtom, core->newConstantStringLatin1(c.message)->toAtom() };
            const Atom error = toplevel->getBuiltinClass(c.classIndex)->construct(1, args);
            EXPECT_TRUE(string(core, error)->equalsLatin1(c.expected)) << c.expected;
        }
    });
}

TEST_F(ClassClosureTest, PrototypeSurvivesCollection)
{
    withToplevel([this](AvmCore* core, Toplevel* toplevel) {
        ClassClosure* point = makeScriptClass(core, toplevel, "Point");
        point->prototypePtr()->setAtomProperty(core->internConstantStringLatin1("tag")->toAtom(), trueAtom);
        gc->collect();
        gc->collect();
        EXPECT_EQ(point->prototypePtr()->getAtomProperty(core->internConstantStringLatin1("tag")->toAtom()),
                  trueAtom);
    });
}

} // namespace

// The builtin library as the VM loads it: the compiled-in block, the class
// indexes the runtime core uses, the class objects made from the library's
// class traits, and natives that are not written yet.

#include "tervinx/builtin/BuiltinLibrary.h"

#include "tervinx/abc/Domain.h"
#include "tervinx/runtime/ErrorMessages.h"
#include "tervinx/runtime/MethodInfo.h"
#include "tervinx/runtime/Multiname.h"
#include "tervinx/runtime/Traits.h"
#include "tervinx/runtime/VTable.h"
#include "tervinx/runtime/tests/ObjectTestSupport.h"

#include <string>

using namespace tervinx;
using namespace tervinxTest;

namespace {

// Error messages carry their texts, as with a debugger attached.
class TextCore : public TestCore {
public:
    using TestCore::TestCore;
    String* getErrorMessage(int32_t id) override { return ErrorMessages::getErrorMessage(this, id, true); }
};

class BuiltinLibraryTest : public ObjectTest {
protected:
    void withLibrary(const std::function<void(AvmCore*, Toplevel*)>& body)
    {
        inGC(gc, [&] {
            TextCore* core = new TextCore(gc);
            Toplevel* toplevel = createLibraryToplevel(core, Domain::create(core, nullptr));
            EXPECT_NE(toplevel, nullptr);
            if (toplevel)
                body(core, toplevel);
            delete core;
        });
    }
};

std::string className(AvmCore* core, int32_t index)
{
    Traits* ctraits = core->builtinClassTraits[index];
    return ctraits && ctraits->itraits ? text(ctraits->itraits->name) : "<none>";
}

TEST_F(BuiltinLibraryTest, TheCompiledInBlockGivesTheCoreItsBuiltinClassesByIndex)
{
    withLibrary([&](AvmCore* core, Toplevel*) {
        AbcPool* pool = builtinLibraryPool(core);
        ASSERT_NE(pool, nullptr);
        EXPECT_EQ(pool->classCount, uint32_t(kBuiltinClassCount));
        EXPECT_EQ(core->traits.object_itraits->pool, pool);
        const struct {
            int32_t index;
            const char* name;
        } cases[] = {
            { abcclass_Object, "Object" }, { abcclass_Array, "Array" },   { abcclass_Error, "Error" },
            { abcclass_RegExp, "RegExp" }, { abcclass_Date, "Date" },     { abcclass_QName, "QName" },
            { abcclass_JSON, "JSON" },     { abcclass_EOFError, "EOFError" }, { abcclass_ByteArray, "ByteArray" },
        };
        for (const auto& c : cases)
            EXPECT_EQ(className(core, c.index), c.name) << c.index;
        // Loaded once per core: a second request answers the same pool.
        EXPECT_EQ(loadBuiltinLibrary(core, Domain::create(core, nullptr)), pool);
    });
}

TEST_F(BuiltinLibraryTest, ClassObjectsAreMadeFromTheLibrarysClassTraits)
{
    withLibrary([&](AvmCore* core, Toplevel* toplevel) {
        ClassClosure* object = toplevel->requireBuiltinClass(abcclass_Object);
        EXPECT_EQ(object->ivtable()->traits, core->traits.object_itraits);
        ClassClosure* range = toplevel->requireBuiltinClass(abcclass_RangeError);
        EXPECT_EQ(range->ivtable()->traits, core->builtinClassTraits[abcclass_RangeError]->itraits);
        // The error the core raises is an instance of the library's class,
        // its id in the library's errorID slot.
        const Thrown t = catchScriptError(core, [&] { toplevel->throwRangeError(1125); });
        EXPECT_TRUE(t.threw);
        EXPECT_EQ(t.classIndex, abcclass_RangeError);
        EXPECT_EQ(t.errorID, 1125);
    });
}

TEST_F(BuiltinLibraryTest, AClassTheVMCannotMakeYetIsAnErrorNeverNull)
{
    withLibrary([&](AvmCore* core, Toplevel* toplevel) {
        for (int32_t index : { int32_t(abcclass_Date), int32_t(abcclass_ByteArray), int32_t(abcclass_JSON) }) {
            const Thrown t = catchScriptError(core, [&] { toplevel->requireBuiltinClass(index); });
            EXPECT_TRUE(t.threw) << index;
            EXPECT_EQ(t.classIndex, abcclass_TypeError) << index;
            EXPECT_EQ(t.errorID, 1014) << index;
        }
        const Thrown past = catchScriptError(core, [&] { toplevel->requireBuiltinClass(kBuiltinClassCount); });
        EXPECT_EQ(past.errorID, 1014);
    });
}

TEST_F(BuiltinLibraryTest, ANativeNotWrittenYetRaisesErrorNamingIt)
{
    withLibrary([&](AvmCore* core, Toplevel* toplevel) {
        AbcPool* pool = builtinLibraryPool(core);
        // Math.abs: a static native of the library.
        MethodInfo* abs = nullptr;
        for (uint32_t i = 0; i < pool->methodCount && !abs; i++) {
            MethodInfo* m = pool->methods[i];
            if (m->isNative() && text(m->getMethodName()).find("abs") != std::string::npos)
                abs = m;
        }
        ASSERT_NE(abs, nullptr);
        ASSERT_NE(abs->invoker, nullptr);
        Traits* mathClass = core->builtinClassTraits[abcclass_Math];
        VTable* vtable = VTable::create(core, mathClass, nullptr, toplevel);
        ScopeChain* scope = ScopeChain::create(core->gc, vtable, toplevel->abcEnv(),
                                               ScopeTypeChain::createEmpty(core->gc, mathClass), nullptr, nullptr);
        MethodEnv* env = MethodEnv::create(core->gc, abs, scope);
        Atom argv[2] = { undefinedAtom, intToAtom(core, -3) };
        const Thrown t = catchScriptError(core, [&] { abs->invoker(env, 1, argv); });
        ASSERT_TRUE(t.threw);
        EXPECT_EQ(t.classIndex, abcclass_Error);
        EXPECT_EQ(t.errorID, 1001);
        ErrorObject* e = static_cast<ErrorObject*>(atomToScriptObject(t.value));
        EXPECT_NE(text(e->message()).find("abs"), std::string::npos) << text(e->message());
    });
}

} // namespace

// Interface dispatch through the vtables' slots, on the classes of the
// runner's Classes program: Rect implements Shape, Square extends Rect and
// overrides without listing Shape, Oops implements nothing.

#include "tervinx/exec/InterfaceDispatch.h"

#include "tervinx/abc/AbcParser.h"
#include "tervinx/abc/Domain.h"
#include "tervinx/builtin/BuiltinLibrary.h"
#include "tervinx/exec/DomainEnv.h"
#include "tervinx/exec/ExecutionManager.h"
#include "tervinx/runner/Runner.h"
#include "tervinx/runtime/ClassClosure.h"
#include "tervinx/runtime/MultinameHashtable.h"
#include "tervinx/runtime/Traits.h"
#include "tervinx/runtime/tests/ObjectTestSupport.h"

#include <string>
#include <vector>

using namespace tervinx;
using namespace tervinxTest;

namespace {

MethodEnv* g_called = nullptr;

ArgWord recordCall(MethodEnv* env, int32_t, ArgWord*)
{
    g_called = env;
    return 1;
}

// The binding of the name (any namespace) in the traits' own table.
Binding bindingNamed(Traits* t, const char* name)
{
    MultinameHashtable* names = t->getTraitsBindings()->names;
    for (int32_t p = names->next(0); p != 0; p = names->next(p))
        if (names->keyAt(p) && text(names->keyAt(p)) == name)
            return Binding(names->valueAt(p));
    return BKIND_NONE;
}

class InterfaceDispatchTest : public ObjectTest {
protected:
    std::vector<uint8_t> block = readFileBytes(VIREO_RUNNER_TESTS_DIR "/Classes.abc");
};

TEST_F(InterfaceDispatchTest, SlotsReachTheImplementingMethodOrRaiseAnError)
{
    ASSERT_FALSE(block.empty());
    withCore([&](AvmCore* core) {
        ExecutionManager exec(core, RunMode::Mixed);
        core->exec = &exec;
        Domain* builtinDomain = Domain::create(core, nullptr);
        Toplevel* toplevel = createLibraryToplevel(core, builtinDomain);
        ASSERT_NE(toplevel, nullptr);
        Domain* domain = Domain::create(core, builtinDomain);
        DomainEnv* env = DomainEnv::create(toplevel, domain, createBuiltinDomainEnv(toplevel, builtinDomain));
        MethodEnv* script = nullptr;
        Thrown t = catchScriptError(core, [&] {
            env->addScripts(loadShellLibrary(core, domain));
            AbcPool* pool = AbcParser::decodeAbc(core, block.data(), uint32_t(block.size()), toplevel, domain,
                                                 nullptr, 0);
            script = env->addScripts(pool);
            env->initScript(script); // prints the program's output
        });
        ASSERT_FALSE(t.threw) << t.errorID;

        ScriptObject* global = atomToScriptObject(DomainEnv::globalOf(script));
        auto classNamed = [&](const char* name) {
            const Binding b = bindingNamed(global->traits(), name);
            return atomToScriptObject(global->getSlotAtom(uint32_t(bindingIndex(b))))->toClassClosure();
        };
        ClassClosure* rect = classNamed("Rect");
        ClassClosure* square = classNamed("Square");
        ClassClosure* oops = classNamed("Oops");
        ASSERT_TRUE(rect && square && oops);
        Traits* shape = nullptr;
        for (Traits** s = rect->ivtable()->traits->secondarySupertypes(); *s; s++)
            if ((*s)->isInterface())
                shape = *s;
        ASSERT_NE(shape, nullptr);

        // The interface's methods and the classes' implementations, all
        // given the recording typed entry.
        const Binding area = bindingNamed(shape, "area");
        const Binding name = bindingNamed(shape, "name");
        const uintptr_t areaId = interfaceMethodId(&exec, shape->getTraitsBindings()->method(uint32_t(bindingIndex(area))));
        const uintptr_t nameId = interfaceMethodId(&exec, shape->getTraitsBindings()->method(uint32_t(bindingIndex(name))));
        for (ClassClosure* cls : { rect, square })
            for (const char* n : { "area", "name" }) {
                VTable* vt = cls->ivtable();
                const Binding b = vt->traits->getTraitsBindings()->findBinding(core->internStringLatin1(n));
                vt->methods(uint32_t(bindingIndex(b)))->method->typedEntry = recordCall;
            }

        auto expectCall = [&](ClassClosure* cls, uintptr_t iid, const char* member) {
            VTable* vt = cls->ivtable();
            const Binding b = vt->traits->getTraitsBindings()->findBinding(core->internStringLatin1(member));
            g_called = nullptr;
            // The receiver's object pointer first, as compiled code passes it.
            ArgWord args[1] = { reinterpret_cast<ArgWord>(ClassClosure::createPlainInstance(cls)) };
            const Thrown r = catchScriptError(core, [&] { callInterfaceMethod(vt, iid, 0, args); });
            EXPECT_FALSE(r.threw) << member << ": " << r.errorID;
            EXPECT_EQ(g_called, vt->methods(uint32_t(bindingIndex(b)))) << member;
        };
        expectCall(rect, areaId, "area");
        expectCall(rect, nameId, "name");
        // Square's overrides, through its own slot or the one inherited from
        // Rect; twice, the second time through the filled slot.
        expectCall(square, areaId, "area");
        expectCall(square, areaId, "area");
        expectCall(square, nameId, "name");

        // A class that implements nothing there: an error, not a walk past
        // the end of its chain.
        ArgWord args[1] = { reinterpret_cast<ArgWord>(ClassClosure::createPlainInstance(oops)) };
        t = catchScriptError(core, [&] { callInterfaceMethod(oops->ivtable(), areaId, 0, args); });
        EXPECT_EQ(t.classIndex, abcclass_ReferenceError);
        EXPECT_EQ(t.errorID, 1070);
        core->exec = nullptr;
    });
}

} // namespace

// The generic coercing invoker: the argument count, each argument coerced
// and unboxed into the block a typed entry reads, the result boxed.

#include "tervinx/exec/Invokers.h"

#include "tervinx/runtime/AtomConversions.h"
#include "tervinx/runtime/BuiltinClasses.h"
#include "tervinx/runtime/String.h"
#include "tervinx/runtime/Traits.h"
#include "tervinx/runtime/VTable.h"
#include "tervinx/runtime/tests/ObjectTestSupport.h"

#include <cmath>
#include <cstring>

using namespace tervinx;
using namespace tervinxTest;

namespace {

// What the typed entry last received.
struct Received {
    int32_t argc = -1;
    int32_t i = 0;
    uint32_t u = 0;
    double d = 0;
    ArgWord s = 0;
    Atom lastExtra = 0;
} g_received;

template <typename T>
T at(const ArgWord* block, size_t offset)
{
    T v;
    std::memcpy(&v, reinterpret_cast<const char*>(block) + offset, sizeof v);
    return v;
}

// (int, uint, Number, String = ...):Number, one word for the receiver.
double typedEntry(MethodEnv*, int32_t argc, ArgWord* block)
{
    constexpr size_t w = sizeof(ArgWord);
    g_received = Received{};
    g_received.argc = argc;
    g_received.i = int32_t(at<ArgWord>(block, w));
    g_received.u = uint32_t(at<ArgWord>(block, 2 * w));
    g_received.d = at<double>(block, 3 * w);
    if (argc >= 4)
        g_received.s = at<ArgWord>(block, 3 * w + sizeof(double));
    if (argc > 4)
        g_received.lastExtra = at<Atom>(block, 4 * w + sizeof(double) + size_t(argc - 5) * w);
    return g_received.d + g_received.i;
}

class InvokerTest : public ObjectTest {
protected:
    MethodEnv* makeMethod(AvmCore* core, Toplevel* toplevel, uint32_t abcFlags)
    {
        const BuiltinTraits& bt = core->traits;
        MethodSignature* sig = MethodSignature::create(core->gc, 4, 1, abcFlags);
        sig->setParamTraits(1, bt.int_itraits);
        sig->setParamTraits(2, bt.uint_itraits);
        sig->setParamTraits(3, bt.number_itraits);
        sig->setParamTraits(4, bt.string_itraits);
        sig->setReturnTraits(bt.number_itraits);
        MethodInfo* m = MethodInfo::create(builtinPool(core), 9999, core->newStringLatin1("typed"), coercingInvoker,
                                           abcFlags);
        m->setSignature(sig);
        m->typedEntry = reinterpret_cast<TypedEntry>(reinterpret_cast<void (*)()>(typedEntry));
        VTable* vt = toplevel->object_ivtable;
        ScopeChain* scope = ScopeChain::create(core->gc, vt, toplevel->abcEnv(),
                                               ScopeTypeChain::createEmpty(core->gc, vt->traits), nullptr, nullptr);
        return MethodEnv::create(core->gc, m, scope);
    }
};

TEST_F(InvokerTest, ArgumentsAreCoercedAndUnboxedAndTheResultBoxed)
{
    withToplevel([&](AvmCore* core, Toplevel* toplevel) {
        MethodEnv* env = makeMethod(core, toplevel, 0);
        Atom args[5] = { undefinedAtom, doubleToAtom(core, 3.9), intToAtom(core, -1), intToAtom(core, 5),
                         undefinedAtom };
        Atom result = 0;
        Thrown t = catchScriptError(core, [&] { result = env->coerceEnter(4, args); });
        ASSERT_FALSE(t.threw) << t.errorID;
        EXPECT_EQ(g_received.i, 3);             // int given 3.9
        EXPECT_EQ(g_received.u, 0xFFFFFFFFu);   // uint given -1
        EXPECT_EQ(g_received.d, 5.0);           // Number given the int 5
        EXPECT_EQ(g_received.s, ArgWord(0));    // String given undefined
        EXPECT_EQ(number(result), 8.0);

        // The optional String may be left out.
        t = catchScriptError(core, [&] { env->coerceEnter(3, args); });
        EXPECT_FALSE(t.threw);
        EXPECT_EQ(g_received.argc, 3);
    });
}

TEST_F(InvokerTest, WrongCountsRaiseArgumentErrorUnlessExtrasAreAllowed)
{
    withToplevel([&](AvmCore* core, Toplevel* toplevel) {
        Atom args[1200];
        args[0] = undefinedAtom;
        for (int32_t i = 1; i < 1200; i++)
            args[i] = intToAtom(core, i);
        MethodEnv* fixed = makeMethod(core, toplevel, 0);
        for (int32_t argc : { 0, 2, 5 }) {
            const Thrown t = catchScriptError(core, [&] { fixed->coerceEnter(argc, args); });
            EXPECT_EQ(t.classIndex, abcclass_ArgumentError) << argc;
            EXPECT_EQ(t.errorID, 1063) << argc;
        }
        // With rest (or arguments, or ignore-rest): extra arguments, here
        // enough for a block larger than the stack's share.
        for (uint32_t flags : { MethodInfo::NEED_REST, MethodInfo::NEED_ARGUMENTS, MethodInfo::IGNORE_REST }) {
            MethodEnv* open = makeMethod(core, toplevel, flags);
            const Thrown t = catchScriptError(core, [&] { open->coerceEnter(1104, args); });
            EXPECT_FALSE(t.threw) << flags << ": " << t.errorID;
            EXPECT_EQ(g_received.argc, 1104);
            EXPECT_EQ(g_received.lastExtra, intToAtom(core, 1104));
        }
    });
}

TEST_F(InvokerTest, ArgumentsOfTheWrongClassAreTypeErrors)
{
    withToplevel([&](AvmCore* core, Toplevel* toplevel) {
        MethodEnv* env = makeMethod(core, toplevel, 0);
        const BuiltinTraits& bt = core->traits;
        uint8_t block[16];
        // Namespace: only namespaces (null or undefined give 0).
        Thrown t = catchScriptError(core, [&] { coerceAndUnboxArg(env, intToAtom(core, 1), bt.namespace_itraits, block); });
        EXPECT_EQ(t.errorID, 1034);
        t = catchScriptError(core, [&] { coerceAndUnboxArg(env, undefinedAtom, bt.namespace_itraits, block); });
        EXPECT_FALSE(t.threw);
        // A final class (QName) takes exactly its own instances; Object takes
        // anything, undefined as null.
        ScriptObject* plain = toplevel->objectClass()->newScriptObjectInstance();
        t = catchScriptError(core, [&] { coerceAndUnboxArg(env, plain->toAtom(), bt.qName_itraits, block); });
        EXPECT_EQ(t.errorID, 1034);
        coerceAndUnboxArg(env, undefinedAtom, bt.object_itraits, block);
        ArgWord word;
        std::memcpy(&word, block, sizeof word);
        EXPECT_EQ(Atom(word), nullObjectAtom);
    });
}

} // namespace

#include "ObjectTestSupport.h"

#include "tervinx/runtime/AvmCore.h"
#include "tervinx/runtime/MethodInfo.h"
#include "tervinx/runtime/Namespace.h"
#include "tervinx/runtime/ScriptObject.h"
#include "tervinx/runtime/String.h"
#include "tervinx/runtime/TextWriter.h"
#include "tervinx/runtime/Traits.h"
#include "tervinx/runtime/VTable.h"
#include "vxgc/GC.h"

#include <gtest/gtest.h>

#include <string>

namespace tervinxTest {
namespace {

using namespace tervinx;

constexpr uint16_t kHeader = uint16_t(sizeof(ScriptObject));

struct Capture : TextSink {
    void write(const char* s) override { text += s; }
    void write(const void* b, size_t n) override { text.append(static_cast<const char*>(b), n); }
    std::string text;
};

class ScopeChainTest : public VMTest {
protected:
    struct Fixture {
        AvmCore* core;
        VXgc::GC* gc;
        AbcPool* pool;
        Traits* named(const char* n) const
        {
            Traits* t = Traits::create(core, pool, nullptr, kHeader, 0, TRAITSTYPE_INSTANCE);
            t->setName(core->publicNamespace, core->internStringLatin1(n));
            return t;
        }
        static uintptr_t scope(Traits* t, bool with = false) { return reinterpret_cast<uintptr_t>(t) | (with ? 1 : 0); }
        std::string print(const ScopeTypeChain* c) const
        {
            Capture out;
            TextWriter w(&out);
            c->print(w);
            return out.text;
        }
    };

    void withFixture(const std::function<void(Fixture&)>& body)
    {
        withCore([&](AvmCore* core) {
            Fixture f{ core, core->gc, AbcPool::create(core, false, 0) };
            body(f);
        });
    }
};

TEST_F(ScopeChainTest, TypeChainsFromTheSameScopesAreEqualAndTheWithFlagCounts)
{
    withFixture([](Fixture& f) {
        Traits* method = f.named("M");
        Traits* global = f.named("global");
        Traits* a = f.named("A");
        Traits* b = f.named("B");
        const ScopeTypeChain* outer = ScopeTypeChain::create(f.gc, method, nullptr, nullptr, 0, global, nullptr);
        const uintptr_t stack[2] = { Fixture::scope(a), Fixture::scope(b) };
        const uintptr_t withStack[2] = { Fixture::scope(a), Fixture::scope(b, true) };
        const ScopeTypeChain* one = ScopeTypeChain::create(f.gc, method, outer, stack, 2, nullptr, nullptr);
        const ScopeTypeChain* two = ScopeTypeChain::create(f.gc, method, outer, stack, 2, nullptr, nullptr);
        const ScopeTypeChain* with = ScopeTypeChain::create(f.gc, method, outer, withStack, 2, nullptr, nullptr);
        ASSERT_NE(one, two);
        EXPECT_TRUE(one->equals(two));
        EXPECT_TRUE(one->equals(one));
        EXPECT_FALSE(one->equals(with));
        EXPECT_FALSE(one->equals(nullptr));
        EXPECT_FALSE(one->equals(one->cloneWithNewTraits(f.gc, a))) << "the traits take part";
        EXPECT_EQ(one->size, 3);
        EXPECT_EQ(one->getScopeTraitsAt(0), global);
        EXPECT_EQ(with->getScopeTraitsAt(2), b);
        EXPECT_TRUE(with->getScopeIsWithAt(2));
        EXPECT_FALSE(with->getScopeIsWithAt(1));
    });
}

TEST_F(ScopeChainTest, CloningWithTheSameTraitsKeepsTheRecord)
{
    withFixture([](Fixture& f) {
        Traits* t = f.named("T");
        Traits* other = f.named("U");
        const uintptr_t stack[1] = { Fixture::scope(f.named("S"), true) };
        const ScopeTypeChain* chain = ScopeTypeChain::create(f.gc, t, nullptr, stack, 1, nullptr, f.named("X"));
        EXPECT_EQ(chain->cloneWithNewTraits(f.gc, t), chain);
        const ScopeTypeChain* clone = chain->cloneWithNewTraits(f.gc, other);
        ASSERT_NE(clone, chain);
        EXPECT_EQ(clone->traits, other);
        EXPECT_EQ(clone->size, chain->size);
        EXPECT_EQ(clone->fullsize, chain->fullsize);
        for (int32_t i = 0; i < chain->fullsize; i++)
            EXPECT_EQ(clone->_scopes[i], chain->_scopes[i]);
    });
}

TEST_F(ScopeChainTest, ClassInstanceChainCountsTheAppendedButNotTheExtraEntry)
{
    withFixture([](Fixture& f) {
        Traits* global = f.named("global");
        Traits* ctraits = f.named("C$");
        Traits* itraits = f.named("C");
        Traits* w = f.named("W");
        const ScopeTypeChain* outer = ScopeTypeChain::create(f.gc, global, nullptr, nullptr, 0, global, nullptr);
        const uintptr_t stack[2] = { Fixture::scope(global), Fixture::scope(w, true) };
        // The static chain ends with the class traits as the extra entry;
        // the instance chain appends them and ends with the instance traits.
        const ScopeTypeChain* cscope = ScopeTypeChain::create(f.gc, ctraits, outer, stack, 2, nullptr, ctraits);
        const ScopeTypeChain* iscope = ScopeTypeChain::create(f.gc, itraits, cscope, nullptr, 0, ctraits, itraits);
        EXPECT_EQ(cscope->size, 3);
        EXPECT_EQ(cscope->fullsize, 4);
        EXPECT_EQ(iscope->size, cscope->size + 1);
        EXPECT_EQ(iscope->fullsize, iscope->size + 1);
        EXPECT_EQ(iscope->getScopeTraitsAt(3), ctraits);
        EXPECT_EQ(iscope->getScopeTraitsAt(4), itraits);
        EXPECT_EQ(f.print(iscope), "STC:{traits=C:global,global,W(iswith),C$]");
        EXPECT_EQ(f.print(ScopeTypeChain::createEmpty(f.gc, nullptr)), "STC:{traits=*:]");
    });
}

TEST_F(ScopeChainTest, RunTimeChainsCopyOuterValuesAndCountTheirReferences)
{
    withFixture([](Fixture& f) {
        Traits* t = f.named("T");
        t->resolve();
        VTable* vt = VTable::create(f.core, t, nullptr, nullptr);
        AbcEnv* env = AbcEnv::create(f.pool, nullptr);
        Namespace* dxns = f.core->newNamespaceOfKind(f.core->internStringLatin1("urn:x"), Namespace::NS_Public);
        const uintptr_t one[1] = { Fixture::scope(t) };
        const ScopeTypeChain* outerTypes = ScopeTypeChain::create(f.gc, t, nullptr, one, 1, nullptr, nullptr);
        const ScopeTypeChain* innerTypes = ScopeTypeChain::create(f.gc, t, outerTypes, one, 1, nullptr, nullptr);

        String* s = f.core->newStringLatin1("outer scope value");
        ScopeChain* outer = ScopeChain::create(f.gc, vt, env, outerTypes, nullptr, dxns);
        outer->setScope(f.gc, 0, s->toAtom());
        EXPECT_EQ(s->RefCount(), 1u);
        ScopeChain* inner = ScopeChain::create(f.gc, vt, env, innerTypes, outer, dxns);
        EXPECT_EQ(inner->getSize(), 2);
        EXPECT_EQ(inner->getScope(0), s->toAtom());
        EXPECT_EQ(inner->getScope(1), 0u) << "the caller stores the rest";
        EXPECT_EQ(s->RefCount(), 2u);
        EXPECT_EQ(inner->getDefaultNamespace(), dxns);

        // Out-of-range stores and reads are refused.
        inner->setScope(f.gc, 2, trueAtom);
        inner->setScope(f.gc, -1, trueAtom);
        EXPECT_EQ(inner->getScope(2), undefinedAtom);
        inner->setScope(f.gc, 0, intptrToAtomUnchecked(5));
        EXPECT_EQ(s->RefCount(), 1u) << "the overwritten value was released";

        f.gc->startIncrementalMark();
        EXPECT_FALSE(outer->gcTrace(f.gc, 0));
        EXPECT_TRUE(f.gc->isQueued(s) || f.gc->isMarked(s));
        EXPECT_TRUE(f.gc->isQueued(vt));
        f.gc->abandonMarking();

        // The same vtable and environment: the same chain; another vtable:
        // a copy with its own type chain and the same values.
        EXPECT_EQ(outer->cloneWithNewVTable(f.gc, vt, env), outer);
        Traits* u = f.named("U");
        u->resolve();
        VTable* other = VTable::create(f.core, u, nullptr, nullptr);
        ScopeChain* clone = outer->cloneWithNewVTable(f.gc, other, env);
        ASSERT_NE(clone, outer);
        EXPECT_EQ(clone->_vtable, other);
        EXPECT_EQ(clone->_scopeTraits->traits, u);
        EXPECT_TRUE(clone->_scopeTraits->cloneWithNewTraits(f.gc, t)->equals(outerTypes));
        EXPECT_EQ(clone->getScope(0), s->toAtom());
        EXPECT_EQ(clone->getDefaultNamespace(), dxns);
        EXPECT_EQ(s->RefCount(), 2u);
    });
}

TEST_F(ScopeChainTest, MethodEnvironmentsReachTheirVTableThroughTheScope)
{
    withFixture([](Fixture& f) {
        Traits* t = f.named("T");
        t->addMethod(f.core->publicNamespace, f.core->internStringLatin1("m"),
                     MethodInfo::create(f.pool, 0, f.core->internStringLatin1("m")));
        t->init = MethodInfo::create(f.pool, 1, nullptr);
        t->resolve();
        Traits* sub = Traits::create(f.core, f.pool, t, kHeader, 0, TRAITSTYPE_INSTANCE);
        sub->resolve();
        VTable* vt = VTable::create(f.core, t, nullptr, nullptr);
        ScopeChain* scope = ScopeChain::create(f.gc, vt, AbcEnv::create(f.pool, nullptr),
                                               ScopeTypeChain::createEmpty(f.gc, t), nullptr, nullptr);
        vt->linkMethods(scope);
        ASSERT_NE(vt->methods(0), nullptr);
        EXPECT_EQ(vt->methods(0)->vtable(), vt);
        EXPECT_EQ(vt->methods(0)->abcEnv(), scope->_abcEnv);
        ASSERT_NE(vt->init, nullptr);
        EXPECT_EQ(vt->init->method, t->init);

        VTable* svt = VTable::create(f.core, sub, vt, nullptr);
        svt->linkMethods(scope->cloneWithNewVTable(f.gc, svt, scope->_abcEnv));
        EXPECT_EQ(svt->methods(0), vt->methods(0)) << "an inherited method keeps the base's environment";
        EXPECT_EQ(svt->sizeReport(), vt->sizeReport() + sizeof(VTable) + svt->methodCount() * sizeof(MethodEnv*))
            << "a shared environment is counted once";
    });
}

TEST_F(ScopeChainTest, LinkingOnceRegistersEachMethodsFirstEnvironmentAsGlobal)
{
    withFixture([](Fixture& f) {
        f.pool->methodCount = 2;
        Traits* keyed = f.named("K");
        keyed->flags |= Traits::kHasObjectKeys;
        keyed->resolve();
        Traits* t = Traits::create(f.core, f.pool, keyed, kHeader, 0, TRAITSTYPE_INSTANCE);
        MethodInfo* m = MethodInfo::create(f.pool, 0, f.core->internStringLatin1("m"));
        t->addMethod(f.core->publicNamespace, f.core->internStringLatin1("m"), m);
        t->init = MethodInfo::create(f.pool, 1, f.core->internStringLatin1("T"));
        t->resolve();
        AbcEnv* env = AbcEnv::create(f.pool, nullptr);
        auto link = [&](VTable* base) {
            VTable* vt = VTable::create(f.core, t, base, nullptr);
            vt->linkMethods(ScopeChain::create(f.gc, vt, env, ScopeTypeChain::createEmpty(f.gc, t), nullptr, nullptr));
            return vt;
        };
        VTable* keyedVt = VTable::create(f.core, keyed, nullptr, nullptr);
        VTable* first = link(keyedVt);
        EXPECT_TRUE(first->isLinked());
        EXPECT_NE(t->flags & Traits::kHasObjectKeys, 0) << "the object-keys flag passes to subclasses";
        EXPECT_EQ(env->getMethod(0), first->methods(0));
        EXPECT_EQ(env->getMethod(1), first->init);

        MethodEnv* before = first->methods(0);
        first->linkMethods(nullptr);
        EXPECT_EQ(first->methods(0), before) << "a second link makes nothing";

        Capture out;
        f.core->console().plainStream = &out;
        f.pool->verbose = 1;
        VTable* second = link(keyedVt);
        f.pool->verbose = 0;
        f.core->console().plainStream = nullptr;
        EXPECT_NE(second->methods(0), first->methods(0));
        EXPECT_EQ(env->getMethod(0), first->methods(0)) << "the first environment stays global";
        EXPECT_NE(out.text.find("WARNING: tried to re-register global MethodEnv for m"), std::string::npos) << out.text;
    });
}

} // namespace
} // namespace tervinxTest

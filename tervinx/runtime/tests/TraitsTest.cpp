#include "ObjectTestSupport.h"

#include "tervinx/runtime/AvmCore.h"
#include "tervinx/runtime/MethodInfo.h"
#include "tervinx/runtime/Multiname.h"
#include "tervinx/runtime/Namespace.h"
#include "tervinx/runtime/ScriptObject.h"
#include "tervinx/runtime/String.h"
#include "tervinx/runtime/TextWriter.h"
#include "tervinx/runtime/Traits.h"
#include "tervinx/runtime/VTable.h"
#include "vxgc/GC.h"
#include "vxgc/WriteBarrier.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace tervinxTest {
namespace {

using namespace tervinx;

constexpr uint32_t kPtr = sizeof(void*);
constexpr uint16_t kHeader = uint16_t(sizeof(ScriptObject));

// Collects what the core's console writes.
struct ConsoleCapture : TextSink {
    explicit ConsoleCapture(AvmCore* core)
        : core(core)
    {
        saved = core->console().plainStream;
        core->console().plainStream = this;
    }
    ~ConsoleCapture() override { core->console().plainStream = saved; }
    void write(const char* s) override { text += s; }
    void write(const void* b, size_t n) override { text.append(static_cast<const char*>(b), n); }
    AvmCore* core;
    TextSink* saved;
    std::string text;
};

std::string str(String* s)
{
    std::string out;
    if (!s)
        return "(null)";
    for (int32_t i = 0; i < s->length(); i++)
        out += char(s->charAt(i));
    return out;
}

class TraitsTest : public ObjectTest {
protected:
    struct Fixture {
        AvmCore* core;
        AbcPool* pool;
        Namespace* ns;
        // Traits that stand for builtin types (only the code matters here).
        Traits* intT;
        Traits* uintT;
        Traits* boolT;
        Traits* numberT;
        Traits* stringT;
        Traits* objectT;
        Traits* voidT;

        String* name(const char* s) const { return core->internStringLatin1(s); }
        Traits* type(int code) const
        {
            Traits* t = Traits::create(core, pool, nullptr, kHeader, 0, TRAITSTYPE_INSTANCE);
            t->builtinType = uint8_t(code);
            return t;
        }
        Traits* cls(Traits* base, const char* n = nullptr, TraitsPosType kind = TRAITSTYPE_INSTANCE,
                    AbcPool* in = nullptr) const
        {
            Traits* t = Traits::create(core, in ? in : pool, base, kHeader, 0, kind);
            if (n)
                t->setName(ns, name(n));
            return t;
        }
        MethodInfo* method(const char* n, int32_t id = 0) const { return MethodInfo::create(pool, id, name(n)); }
    };

    void withFixture(const std::function<void(Fixture&)>& body)
    {
        withCore([&](AvmCore* core) {
            Fixture f{ core, AbcPool::create(core, false, 0), core->publicNamespace, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr, nullptr };
            f.intT = f.type(BUILTIN_int_t);
            f.uintT = f.type(BUILTIN_uint_t);
            f.boolT = f.type(BUILTIN_boolean_t);
            f.numberT = f.type(BUILTIN_number_t);
            f.stringT = f.type(BUILTIN_string_t);
            f.objectT = f.type(BUILTIN_object_t);
            f.voidT = f.type(BUILTIN_void_t);
            body(f);
        });
    }
};

// ---------------------------------------------------------------------------
// Slot layout

TEST_F(TraitsTest, ScalarsThenReferencesThenDoublesInAnyDeclarationOrder)
{
    withFixture([](Fixture& f) {
        // In the 64-bit build a reference takes 8 bytes and the reference
        // and double regions start 8-aligned.
        const uint32_t n = kHeader;
        const uint32_t refAt = kPtr == 8 ? ((n + 4 + 7) & ~7u) : n + 4;
        const uint32_t dblAt = kPtr == 8 ? ((refAt + 8 + 7) & ~7u) : refAt + 4;
        int order[3] = { 0, 1, 2 };
        do {
            Traits* t = f.cls(nullptr, "C");
            const char* names[3] = { "i", "s", "d" };
            Traits* types[3] = { f.intT, f.stringT, f.numberT };
            for (int k : order)
                t->addSlot(f.ns, f.name(names[k]), types[k]);
            t->resolve();
            TraitsBindings* tb = t->getTraitsBindings();
            ASSERT_EQ(tb->slotCount, 3u);
            uint32_t offsets[3] = {}, kinds[3] = {};
            for (int k = 0; k < 3; k++) {
                const Binding b = tb->findBinding(f.name(names[k]), f.ns);
                ASSERT_EQ(bindingKind(b), BKIND_VAR);
                offsets[k] = tb->slot(uint32_t(bindingIndex(b))).offset();
                kinds[k] = tb->slot(uint32_t(bindingIndex(b))).kind();
            }
            SCOPED_TRACE(testing::Message() << order[0] << order[1] << order[2]);
            EXPECT_EQ(offsets[0], n);
            EXPECT_EQ(offsets[1], refAt);
            EXPECT_EQ(offsets[2], dblAt);
            EXPECT_EQ(kinds[0], SST_int32);
            EXPECT_EQ(kinds[1], SST_string);
            EXPECT_EQ(kinds[2], SST_double);
            EXPECT_EQ(t->getTotalSize(), dblAt + 8);
            EXPECT_EQ(t->getHashtableOffset(), 0u);
        } while (std::next_permutation(order, order + 3));
    });
}

TEST_F(TraitsTest, StorageKindsOfBuiltinTypes)
{
    const struct {
        int code;
        SlotStorageType kind;
    } cases[] = {
        { BUILTIN_any, SST_atom },           { BUILTIN_object_t, SST_atom },    { BUILTIN_void_t, SST_atom },
        { BUILTIN_string_t, SST_string },    { BUILTIN_namespace_t, SST_namespace },
        { BUILTIN_boolean_t, SST_bool32 },   { BUILTIN_int_t, SST_int32 },      { BUILTIN_uint_t, SST_uint32 },
        { BUILTIN_number_t, SST_double },    { BUILTIN_array, SST_scriptobject }, { BUILTIN_none, SST_scriptobject },
        { BUILTIN_null_t, SST_scriptobject }, { BUILTIN_xml_t, SST_scriptobject },
    };
    for (const auto& c : cases)
        EXPECT_EQ(storageKindOfBuiltinType(c.code), c.kind) << c.code;
}

TEST_F(TraitsTest, SubclassSlotsFollowTheBaseAndTheRootTableMovesOut)
{
    withFixture([](Fixture& f) {
        // A dynamic root with a table; a sealed direct subclass does not
        // inherit it and lays its slots where the table was.
        Traits* root = f.cls(nullptr, "Object");
        root->setDynamic();
        Traits* a = f.cls(root, "A");
        a->addSlot(f.ns, f.name("x"), f.intT);
        Traits* b = f.cls(a, "B");
        b->setDynamic();
        b->addSlot(f.ns, f.name("y"), f.stringT);
        Traits* c = f.cls(b, "C"); // sealed, but its base's table came from a non-root
        c->addSlot(f.ns, f.name("z"), f.numberT);
        Traits* xmlLike = f.cls(b, "XML");
        xmlLike->builtinType = BUILTIN_xml_t;
        c->resolve();
        xmlLike->resolve();

        EXPECT_EQ(root->getHashtableOffset(), kHeader);
        EXPECT_EQ(root->getTotalSize(), kHeader + 2 * kPtr);
        EXPECT_EQ(a->getHashtableOffset(), 0u);
        const uint32_t aSlot = a->getTraitsBindings()->slot(0).offset();
        EXPECT_EQ(aSlot, kHeader);
        EXPECT_EQ(a->getTotalSize(), kHeader + kPtr); // 4 bytes rounded to a word
        const uint32_t bSlot = b->getTraitsBindings()->slot(1).offset();
        EXPECT_EQ(bSlot, a->getTotalSize());
        EXPECT_EQ(b->getHashtableOffset(), bSlot + kPtr);
        const uint32_t cSlot = c->getTraitsBindings()->slot(2).offset();
        EXPECT_EQ(cSlot, b->getHashtableOffset()) << "new slots start where the base's table was";
        EXPECT_NE(c->getHashtableOffset(), 0u);
        EXPECT_EQ(c->getHashtableOffset(), cSlot + 8);
        EXPECT_EQ(c->getTotalSize(), c->getHashtableOffset() + 2 * kPtr);
        EXPECT_EQ(xmlLike->getHashtableOffset(), 0u) << "XML never inherits a table";
    });
}

TEST_F(TraitsTest, NativeSlotStartPutsSlotsThereAndTableAtTheEnd)
{
    withFixture([](Fixture& f) {
        Traits* root = f.cls(nullptr, "Object");
        root->setDynamic();
        const uint16_t native = uint16_t(kHeader + 4 * kPtr);
        Traits* nat = Traits::create(f.core, f.pool, root, native, uint16_t(kHeader + kPtr), TRAITSTYPE_INSTANCE);
        nat->addSlot(f.ns, f.name("n"), f.stringT);
        Traits* dyn = Traits::create(f.core, f.pool, nat, native, 0, TRAITSTYPE_INSTANCE);
        dyn->setDynamic();
        dyn->addSlot(f.ns, f.name("d"), f.objectT);
        dyn->resolve();
        EXPECT_EQ(nat->getTraitsBindings()->slot(0).offset(), kHeader + kPtr);
        EXPECT_EQ(nat->getTotalSize(), native) << "the slot lies in the native part";
        EXPECT_EQ(dyn->getTraitsBindings()->slot(1).offset(), native);
        EXPECT_EQ(dyn->getHashtableOffset(), native + kPtr);
        EXPECT_EQ(dyn->getTotalSize(), native + 3 * kPtr);
    });
}

TEST_F(TraitsTest, SlotsPastTheNativePartAlwaysFitTheInstance)
{
    withFixture([](Fixture& f) {
        // A native class whose declared slot start lies at the end of its
        // native part: the instance grows to hold the slots.
        const uint16_t native = uint16_t(kHeader + 2 * kPtr);
        Traits* root = f.cls(nullptr, "Object");
        Traits* nat = Traits::create(f.core, f.pool, root, native, native, TRAITSTYPE_INSTANCE);
        nat->addSlot(f.ns, f.name("a"), nullptr);
        nat->addSlot(f.ns, f.name("b"), f.numberT);
        Traits* sub = Traits::create(f.core, f.pool, nat, native, 0, TRAITSTYPE_INSTANCE);
        sub->resolve();
        TraitsBindings* tb = nat->getTraitsBindings();
        for (Traits* t : { nat, sub }) {
            for (uint32_t i = 0; i < 2; i++) {
                const uint32_t width = tb->slot(i).kind() == SST_double ? 8 : kPtr;
                EXPECT_LE(tb->slot(i).offset() + width, t->getTotalSize());
            }
        }
        EXPECT_TRUE(nat->isReferenceWord(0));
    });
}

// ---------------------------------------------------------------------------
// Bindings

TEST_F(TraitsTest, SkippedSlotIdsBecomeAnyTypedReferencesWithAWarning)
{
    withFixture([](Fixture& f) {
        f.core->config.verbose |= 0x04000000;
        ConsoleCapture console(f.core);
        Traits* t = f.cls(nullptr, "K");
        t->addSlot(f.ns, f.name("a"), f.intT, false, 1);
        t->addSlot(f.ns, f.name("b"), f.stringT, false, 2);
        t->addSlot(f.ns, f.name("c"), f.numberT, false, 5);
        t->addMethod(f.ns, f.name("m1"), f.method("m1"));
        t->addMethod(f.ns, f.name("m2"), f.method("m2"));
        t->resolve();
        TraitsBindings* tb = t->getTraitsBindings();
        ASSERT_EQ(tb->slotCount, 5u);
        EXPECT_EQ(tb->findBinding(f.name("c"), f.ns), makeBinding(4, BKIND_VAR));
        for (uint32_t i : { 2u, 3u }) {
            EXPECT_EQ(tb->slot(i).type, nullptr);
            EXPECT_EQ(tb->slot(i).kind(), SST_atom);
            EXPECT_TRUE(t->isReferenceWord((tb->slot(i).offset() - kHeader) / 4));
        }
        // The two skipped slots take the reference places after "b".
        EXPECT_EQ(tb->slot(2).offset(), tb->slot(1).offset() + kPtr);
        EXPECT_EQ(tb->slot(3).offset(), tb->slot(2).offset() + kPtr);
        EXPECT_NE(console.text.find("WARNING: slot 3 on K not defined by compiler.  Using *\n"), std::string::npos);
        EXPECT_NE(console.text.find("WARNING: slot 4 on K not defined by compiler.  Using *\n"), std::string::npos);
        EXPECT_NE(console.text.find("Resolved "), std::string::npos);
        f.core->config.verbose &= ~0x04000000u;
    });
}

TEST_F(TraitsTest, SlotIdBeyondTheTraitCountIsDroppedWithoutAToplevel)
{
    withFixture([](Fixture& f) {
        Traits* t = f.cls(nullptr, "K");
        t->addSlot(f.ns, f.name("a"), f.intT, false, 1);
        t->addSlot(f.ns, f.name("b"), f.intT, false, 2);
        t->addSlot(f.ns, f.name("c"), f.intT, false, 5);
        t->resolve();
        TraitsBindings* tb = t->getTraitsBindings();
        EXPECT_EQ(tb->slotCount, 2u);
        EXPECT_EQ(tb->findBinding(f.name("c"), f.ns), BIND_NONE);
        EXPECT_TRUE(t->isResolved());
    });
}

TEST_F(TraitsTest, SlotIdsFromAnotherBlockAreIgnored)
{
    withFixture([](Fixture& f) {
        Traits* base = f.cls(nullptr, "Base");
        base->addSlot(f.ns, f.name("a"), f.intT);
        base->addSlot(f.ns, f.name("b"), f.intT);
        AbcPool* other = AbcPool::create(f.core, false, 0);
        Traits* sub = f.cls(base, "Sub", TRAITSTYPE_INSTANCE, other);
        EXPECT_EQ(sub->addSlot(f.ns, f.name("c"), f.intT, false, 1), 2u);
        EXPECT_FALSE(sub->isBaseSlotsInSamePool());
        sub->resolve();
        EXPECT_EQ(sub->getTraitsBindings()->findBinding(f.name("c"), f.ns), makeBinding(2, BKIND_VAR));
    });
}

TEST_F(TraitsTest, GetterAndSetterShareOneBindingOfKindSeven)
{
    withFixture([](Fixture& f) {
        Traits* t = f.cls(nullptr, "P");
        MethodInfo* other = f.method("other");
        MethodInfo* get = f.method("x");
        MethodInfo* set = f.method("x");
        t->addMethod(f.ns, f.name("other"), other);
        EXPECT_EQ(t->addMethod(f.ns, f.name("x"), get, TRAIT_Getter), makeBinding(1, BKIND_GET));
        EXPECT_EQ(t->addMethod(f.ns, f.name("x"), set, TRAIT_Setter), makeBinding(1, BKIND_GETSET));
        t->resolve();
        TraitsBindings* tb = t->getTraitsBindings();
        EXPECT_EQ(tb->methodCount, 3u);
        EXPECT_EQ(tb->method(0), other);
        EXPECT_EQ(tb->method(1), get);
        EXPECT_EQ(tb->method(2), set);
        EXPECT_EQ(get->declaringTraits, t);
        EXPECT_TRUE(get->flags & MethodInfo::kGetter);
        EXPECT_EQ(str(set->getMethodName()), "P/set x");
    });
}

TEST_F(TraitsTest, OverridesReuseTheBaseDispatchSlot)
{
    withFixture([](Fixture& f) {
        Traits* base = f.cls(nullptr, "B");
        base->addMethod(f.ns, f.name("m"), f.method("m"));
        base->addMethod(f.ns, f.name("g"), f.method("g"), TRAIT_Getter);
        Traits* sub = f.cls(base, "S");
        MethodInfo* over = f.method("m");
        EXPECT_EQ(sub->addMethod(f.ns, f.name("m"), over, TRAIT_Method, true), makeBinding(0, BKIND_METHOD));
        // A setter beside an inherited getter completes the pair.
        EXPECT_EQ(sub->addMethod(f.ns, f.name("g"), f.method("g"), TRAIT_Setter), makeBinding(1, BKIND_GETSET));
        sub->resolve();
        TraitsBindings* tb = sub->getTraitsBindings();
        EXPECT_EQ(tb->methodCount, 3u);
        EXPECT_EQ(tb->method(0), over);
        EXPECT_EQ(tb->method(1), base->getTraitsBindings()->method(1)) << "the getter is inherited";
    });
}

TEST_F(TraitsTest, IllegalOverridesBecomeNewMembersWithoutAToplevel)
{
    withFixture([](Fixture& f) {
        Traits* base = f.cls(nullptr, "B");
        base->addMethod(f.ns, f.name("m"), f.method("m"));
        base->addMethod(f.ns, f.name("n"), f.method("n"));
        Traits* sub = f.cls(base, "S");
        // override with nothing to override; no override over a method; a
        // getter over a method.
        EXPECT_EQ(sub->addMethod(f.ns, f.name("fresh"), f.method("fresh"), TRAIT_Method, true),
                  makeBinding(2, BKIND_METHOD));
        EXPECT_EQ(sub->addMethod(f.ns, f.name("m"), f.method("m")), makeBinding(3, BKIND_METHOD));
        EXPECT_EQ(sub->addMethod(f.ns, f.name("n"), f.method("n"), TRAIT_Getter, true), makeBinding(4, BKIND_GET));
        sub->resolve();
        EXPECT_TRUE(sub->isResolved());
        EXPECT_EQ(sub->getTraitsBindings()->methodCount, 6u);
    });
}

TEST_F(TraitsTest, ProtectedMembersAreSeenUnderTheSubclassNamespace)
{
    withFixture([](Fixture& f) {
        Namespace* bp = f.core->newNamespaceOfKind(f.name("B.prot"), Namespace::NS_Protected);
        Namespace* sp = f.core->newNamespaceOfKind(f.name("S.prot"), Namespace::NS_Protected);
        Traits* base = f.cls(nullptr, "B");
        base->setProtectedNamespace(bp);
        base->addMethod(bp, f.name("p"), f.method("p"));
        Traits* sub = f.cls(base, "S");
        sub->setProtectedNamespace(sp);
        MethodInfo* over = f.method("p");
        EXPECT_EQ(sub->addMethod(sp, f.name("p"), over, TRAIT_Method, true), makeBinding(0, BKIND_METHOD));
        sub->resolve();
        TraitsBindings* tb = sub->getTraitsBindings();
        EXPECT_EQ(tb->method(0), over);
        Traits* declarer = nullptr;
        Multiname m(sp, f.name("p"));
        EXPECT_EQ(tb->findBindingAndDeclarer(m, &declarer), makeBinding(0, BKIND_METHOD));
        EXPECT_EQ(declarer, base) << "the protected member is declared by the base";
    });
}

TEST_F(TraitsTest, InterfaceNamesReachThePublicImplementation)
{
    withFixture([](Fixture& f) {
        Namespace* ins = f.core->newNamespaceOfKind(f.name("IFoo"), Namespace::NS_Public);
        Traits* iface = f.cls(nullptr, "IFoo", TRAITSTYPE_INTERFACE);
        iface->addMethod(ins, f.name("run"), f.method("run"));
        iface->addMethod(ins, f.name("v"), f.method("v"), TRAIT_Getter);
        Traits* c = f.cls(nullptr, "C");
        c->addInterface(iface);
        c->addMethod(f.ns, f.name("run"), f.method("run"));
        c->addMethod(f.ns, f.name("v"), f.method("v"), TRAIT_Getter);
        c->resolve();
        EXPECT_TRUE(iface->isResolved());
        TraitsBindings* tb = c->getTraitsBindings();
        EXPECT_EQ(tb->findBinding(f.name("run"), ins), tb->findBinding(f.name("run"), f.ns));
        EXPECT_EQ(bindingKind(tb->findBinding(f.name("v"), ins)), BKIND_GET);
        EXPECT_TRUE(c->subtypeof(iface));
    });
}

TEST_F(TraitsTest, DroppedBindingsAreRebuiltTheSame)
{
    withFixture([](Fixture& f) {
        Traits* t = f.cls(nullptr, "R");
        t->addSlot(f.ns, f.name("s"), f.stringT);
        t->addSlot(f.ns, f.name("d"), f.numberT);
        MethodInfo* m = f.method("m");
        t->addMethod(f.ns, f.name("m"), m);
        t->resolve();
        TraitsBindings* first = t->getTraitsBindings();
        t->m_tbref = nullptr; // as if the collector had cleared the reference
        TraitsBindings* again = t->getTraitsBindings();
        ASSERT_NE(again, first);
        ASSERT_TRUE(again->hasEntries());
        ASSERT_EQ(again->slotCount, first->slotCount);
        for (uint32_t i = 0; i < first->slotCount; i++)
            EXPECT_EQ(again->slot(i).placement, first->slot(i).placement);
        EXPECT_EQ(again->method(0), m);
        EXPECT_EQ(again->slotAreaSize, first->slotAreaSize);
        EXPECT_EQ(again->findBinding(f.name("d"), f.ns), first->findBinding(f.name("d"), f.ns));
    });
}

TEST_F(TraitsTest, TraitsSurviveCollectionsAndRebuildDroppedBindings)
{
    withFixture([&](Fixture& f) {
        Traits* base = f.cls(nullptr, "Base");
        base->addSlot(f.ns, f.name("s"), f.stringT);
        base->addMethod(f.ns, f.name("m"), f.method("m"));
        Traits* iface = f.cls(nullptr, "I", TRAITSTYPE_INTERFACE);
        iface->addMethod(f.ns, f.name("m"), f.method("m"));
        Traits* sub = f.cls(base, "Sub");
        sub->addInterface(iface);
        sub->addSlot(f.ns, f.name("d"), f.numberT);
        sub->resolve();
        const uint32_t placement = sub->getTraitsBindings()->slot(1).placement;
        // Nothing but the weak reference and the cache hold the bindings:
        // empty the cache and collect twice, then use everything again.
        f.core->tbCache->flush();
        gc->collect(true, true);
        gc->collect(true, true);
        TraitsBindings* tb = sub->getTraitsBindings();
        ASSERT_TRUE(tb->hasEntries());
        EXPECT_EQ(tb->slot(1).placement, placement);
        EXPECT_EQ(tb->slot(0).type, f.stringT);
        EXPECT_EQ(bindingKind(tb->findBinding(f.name("m"), f.ns)), BKIND_METHOD);
        EXPECT_EQ(str(tb->method(0)->name), "m");
        EXPECT_TRUE(sub->subtypeof(iface));
        EXPECT_TRUE(sub->subtypeof(base));
        Traits* later = f.cls(sub, "Later");
        later->addSlot(f.ns, f.name("x"), f.intT);
        later->resolve();
        EXPECT_EQ(later->getTraitsBindings()->slot(2).offset(), sub->getTotalSize());
    });
}

TEST_F(TraitsTest, CatchTraitsHoldOneSlotOfTheHandlerType)
{
    withFixture([](Fixture& f) {
        Traits* t = Traits::newCatchTraits(nullptr, f.pool, f.numberT, f.name("e"), f.ns);
        ASSERT_NE(t, nullptr);
        EXPECT_TRUE(t->isResolved());
        EXPECT_TRUE(t->isFinal());
        EXPECT_EQ(t->posType, TRAITSTYPE_CATCH);
        TraitsBindings* tb = t->getTraitsBindings();
        EXPECT_EQ(tb->findBinding(f.name("e"), f.ns), makeBinding(0, BKIND_VAR));
        EXPECT_EQ(tb->slot(0).offset(), kHeader);
        EXPECT_EQ(tb->slot(0).kind(), SST_double);
        EXPECT_EQ(t->getTotalSize(), kHeader + 8u);
        Traits* any = Traits::newCatchTraits(nullptr, f.pool, nullptr, f.name("e"), f.ns);
        EXPECT_EQ(any->getTraitsBindings()->slot(0).kind(), SST_atom);
    });
}

// ---------------------------------------------------------------------------
// Errors through a toplevel

struct ErrorCase {
    const char* what;
    int32_t id;
    std::function<Traits*(AvmCore*, AbcPool*, Namespace*)> make;
};

TEST_F(TraitsTest, DeclarationFaultsRaiseVerifyErrorsThroughAToplevel)
{
    withToplevel([](AvmCore* core, Toplevel* toplevel) {
        auto name = [core](const char* s) { return core->internConstantStringLatin1(s); };
        auto method = [&](AbcPool* pool, const char* s) { return MethodInfo::create(pool, 0, name(s)); };
        const ErrorCase cases[] = {
            { "slot id beyond the trait count", 1107,
              [&](AvmCore* c, AbcPool* pool, Namespace* ns) {
                  Traits* t = Traits::create(c, pool, nullptr, kHeader, 0, TRAITSTYPE_INSTANCE);
                  t->addSlot(ns, name("a"), nullptr, false, 1);
                  t->addSlot(ns, name("b"), nullptr, false, 2);
                  t->addSlot(ns, name("c"), nullptr, false, 5);
                  return t;
              } },
            { "override with nothing to override", 1053,
              [&](AvmCore* c, AbcPool* pool, Namespace* ns) {
                  Traits* t = Traits::create(c, pool, nullptr, kHeader, 0, TRAITSTYPE_INSTANCE);
                  t->addMethod(ns, name("m"), method(pool, "m"), TRAIT_Method, true);
                  return t;
              } },
            { "method over a base method without override", 1053,
              [&](AvmCore* c, AbcPool* pool, Namespace* ns) {
                  Traits* b = Traits::create(c, pool, nullptr, kHeader, 0, TRAITSTYPE_INSTANCE);
                  b->addMethod(ns, name("m"), method(pool, "m"));
                  Traits* t = Traits::create(c, pool, b, kHeader, 0, TRAITSTYPE_INSTANCE);
                  t->addMethod(ns, name("m"), method(pool, "m"));
                  return t;
              } },
            { "getter over a base method", 1053,
              [&](AvmCore* c, AbcPool* pool, Namespace* ns) {
                  Traits* b = Traits::create(c, pool, nullptr, kHeader, 0, TRAITSTYPE_INSTANCE);
                  b->addMethod(ns, name("m"), method(pool, "m"));
                  Traits* t = Traits::create(c, pool, b, kHeader, 0, TRAITSTYPE_INSTANCE);
                  t->addMethod(ns, name("m"), method(pool, "m"), TRAIT_Getter, true);
                  return t;
              } },
            { "override of a final method", 1053,
              [&](AvmCore* c, AbcPool* pool, Namespace* ns) {
                  Traits* b = Traits::create(c, pool, nullptr, kHeader, 0, TRAITSTYPE_INSTANCE);
                  MethodInfo* fin = method(pool, "m");
                  fin->setFinal();
                  b->addMethod(ns, name("m"), fin);
                  Traits* t = Traits::create(c, pool, b, kHeader, 0, TRAITSTYPE_INSTANCE);
                  t->addMethod(ns, name("m"), method(pool, "m"), TRAIT_Method, true);
                  return t;
              } },
            { "slot in an interface", 1057,
              [&](AvmCore* c, AbcPool* pool, Namespace* ns) {
                  Traits* t = Traits::create(c, pool, nullptr, kHeader, 0, TRAITSTYPE_INTERFACE);
                  t->addSlot(ns, name("s"), nullptr);
                  return t;
              } },
            { "name bound twice", 1107,
              [&](AvmCore* c, AbcPool* pool, Namespace* ns) {
                  Traits* t = Traits::create(c, pool, nullptr, kHeader, 0, TRAITSTYPE_INSTANCE);
                  t->addSlot(ns, name("s"), nullptr);
                  t->addSlot(ns, name("s"), nullptr);
                  return t;
              } },
            { "accessor over a slot of the same traits", 1107,
              [&](AvmCore* c, AbcPool* pool, Namespace* ns) {
                  Traits* t = Traits::create(c, pool, nullptr, kHeader, 0, TRAITSTYPE_INSTANCE);
                  t->addSlot(ns, name("s"), nullptr);
                  t->addMethod(ns, name("s"), method(pool, "s"), TRAIT_Getter);
                  return t;
              } },
            { "interface method left unimplemented", 1053,
              [&](AvmCore* c, AbcPool* pool, Namespace* ns) {
                  Traits* i = Traits::create(c, pool, nullptr, kHeader, 0, TRAITSTYPE_INTERFACE);
                  i->addMethod(c->newNamespaceOfKind(name("I"), Namespace::NS_Public), name("run"),
                               method(pool, "run"));
                  Traits* t = Traits::create(c, pool, nullptr, kHeader, 0, TRAITSTYPE_INSTANCE);
                  t->setName(ns, name("T"));
                  t->addInterface(i);
                  return t;
              } },
        };
        AbcPool* pool = AbcPool::create(core, false, 0);
        for (const ErrorCase& c : cases) {
            Traits* t = c.make(core, pool, core->publicNamespace);
            const Thrown thrown = catchScriptError(core, [&] { t->resolve(toplevel); });
            EXPECT_TRUE(thrown.threw) << c.what;
            EXPECT_EQ(thrown.errorID, c.id) << c.what;
            EXPECT_EQ(thrown.classIndex, abcclass_VerifyError) << c.what;
            EXPECT_FALSE(t->isResolved()) << c.what << ": a failed resolution leaves the traits unresolved";
            // Without a toplevel the same traits resolve, the fault skipped.
            t->resolve(nullptr);
            EXPECT_TRUE(t->isResolved()) << c.what;
        }
    });
}

// ---------------------------------------------------------------------------
// Subtypes

TEST_F(TraitsTest, DeepChainsGoSecondaryAfterEightLevels)
{
    withFixture([](Fixture& f) {
        std::vector<Traits*> chain;
        Traits* prev = nullptr;
        for (int i = 0; i < 11; i++) {
            prev = f.cls(prev);
            chain.push_back(prev);
        }
        for (int i = 0; i < 11; i++)
            EXPECT_EQ(chain[size_t(i)]->isPrimary(), i < 8) << i;
        Traits* deepest = chain.back();
        for (Traits* t : chain)
            EXPECT_TRUE(deepest->subtypeof(t));
        EXPECT_TRUE(chain[9]->subtypeof(chain[8]));
        EXPECT_FALSE(chain[8]->subtypeof(chain[9]));
        EXPECT_FALSE(chain[3]->subtypeof(chain[8]));
        // The found secondary supertype is remembered.
        EXPECT_TRUE(deepest->subtypeof(chain[9]));
        EXPECT_EQ(deepest->m_supertype_cache, chain[9]);

        Traits* unrelated = f.cls(f.cls(f.cls(f.cls(f.cls(f.cls(f.cls(f.cls(f.cls(nullptr)))))))));
        ASSERT_FALSE(unrelated->isPrimary());
        EXPECT_FALSE(deepest->subtypeof(unrelated));
        EXPECT_EQ(deepest->m_supertype_neg_cache, ~reinterpret_cast<uintptr_t>(unrelated));
        EXPECT_FALSE(deepest->subtypeof(unrelated)) << "answered by the negative cache";
        EXPECT_FALSE(unrelated->subtypeof(deepest));
        EXPECT_FALSE(deepest->subtypeof(nullptr));
    });
}

TEST_F(TraitsTest, InterfacesAreSecondaryAndAReimplementationSharesTheBaseList)
{
    withFixture([](Fixture& f) {
        Traits* ibase = f.cls(nullptr, "IBase", TRAITSTYPE_INTERFACE);
        Traits* iface = f.cls(nullptr, "I", TRAITSTYPE_INTERFACE);
        iface->addInterface(ibase);
        Traits* other = f.cls(nullptr, "J", TRAITSTYPE_INTERFACE);
        Traits* a = f.cls(nullptr, "A");
        a->addInterface(iface);
        Traits* b = f.cls(a, "B");
        b->addInterface(iface); // already implemented by A
        EXPECT_FALSE(iface->isPrimary());
        EXPECT_TRUE(a->subtypeof(iface));
        EXPECT_TRUE(a->subtypeof(ibase)) << "interfaces of interfaces are collected";
        EXPECT_TRUE(b->subtypeof(iface));
        EXPECT_TRUE(iface->subtypeof(iface));
        EXPECT_TRUE(iface->subtypeof(ibase));
        EXPECT_FALSE(a->subtypeof(other));
        EXPECT_EQ(b->secondarySupertypes(), a->secondarySupertypes());
        EXPECT_EQ(b->flags & Traits::kHasInterfaces, 0);

        // Resolving B resolves its supertypes first, bases before
        // subclasses.
        f.core->config.verbose |= 0x04000000;
        ConsoleCapture console(f.core);
        b->resolve();
        f.core->config.verbose &= ~0x04000000u;
        for (Traits* t : { ibase, iface, a, b })
            EXPECT_TRUE(t->isResolved());
        const size_t at[4] = { console.text.find("Resolved ::IBase"), console.text.find("Resolved ::I,"),
                               console.text.find("Resolved ::A,"), console.text.find("Resolved ::B,") };
        for (size_t p : at)
            ASSERT_NE(p, std::string::npos) << console.text;
        EXPECT_LT(at[0], at[1]);
        EXPECT_LT(at[2], at[3]);
    });
}

TEST_F(TraitsTest, MachineCompatibilityAndAssignment)
{
    withFixture([](Fixture& f) {
        Traits* base = f.cls(nullptr, "Base");
        Traits* derived = f.cls(base, "Derived");
        Traits* iface = f.cls(nullptr, "I", TRAITSTYPE_INTERFACE);
        derived->addInterface(iface);
        Traits* any = nullptr;
        const struct {
            const char* what;
            Traits* a;
            Traits* b;
            bool compatible;
        } compat[] = {
            { "int ~ int", f.intT, f.intT, true },
            { "* ~ Object", any, f.objectT, true },
            { "void ~ *", f.voidT, any, true },
            { "Base ~ Derived", base, derived, true },
            { "int ~ Number", f.intT, f.numberT, false },
            { "* ~ Base", any, base, false },
            { "Object ~ int", f.objectT, f.intT, false },
            { "String ~ Base", f.stringT, base, true },
        };
        for (const auto& c : compat)
            EXPECT_EQ(Traits::isMachineCompatible(c.a, c.b), c.compatible) << c.what;
        const struct {
            const char* what;
            Traits* to;
            Traits* from;
            bool ok;
        } assign[] = {
            { "Base <- Derived", base, derived, true },
            { "Derived <- Base", derived, base, false },
            { "* <- *", any, any, true },
            { "* <- Object", any, f.objectT, true },
            { "* <- int", any, f.intT, false },
            { "int <- int", f.intT, f.intT, true },
            { "Base <- *", base, any, false },
            { "I <- Derived", iface, derived, false },
            { "Object <- Base", f.objectT, base, false },
        };
        for (const auto& c : assign)
            EXPECT_EQ(Traits::canAssignWithoutConversion(c.to, c.from), c.ok) << c.what;
    });
}

// ---------------------------------------------------------------------------
// Names

TEST_F(TraitsTest, QualifiedNamesAndPrinting)
{
    withFixture([](Fixture& f) {
        Namespace* geo = f.core->newNamespaceOfKind(f.name("geo"), Namespace::NS_Public);
        Traits* point = f.cls(nullptr);
        point->setName(geo, f.name("Point$"));
        EXPECT_EQ(str(point->qualifiedNameString()), "geo::Point");
        EXPECT_EQ(point->qualifiedNameString(), point->qualifiedNameString()) << "cached";
        Traits* plain = f.cls(nullptr, "Plain$$");
        EXPECT_EQ(str(plain->qualifiedNameString()), "Plain$") << "one trailing $ only";

        ConsoleCapture console(f.core);
        Traits* unnamed = f.cls(nullptr);
        unnamed->print(f.core->console());
        char expected[64];
        std::snprintf(expected, sizeof expected, "Traits@%lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(unnamed)));
        EXPECT_EQ(console.text, expected);
        console.text.clear();
        point->print(f.core->console());
        EXPECT_EQ(console.text, "geo::Point$");
        console.text.clear();
        Namespace* priv = f.core->newNamespaceOfKind(f.name("secret"), Namespace::NS_Private);
        Traits* hidden = f.cls(nullptr);
        hidden->setName(priv, f.name("H"));
        hidden->print(f.core->console(), true);
        EXPECT_EQ(console.text, "H");
        console.text.clear();
        plain->describe(f.core->console());
        EXPECT_EQ(console.text.rfind("::Plain$$, type:instance,domain:@", 0), console.text.find("::Plain$$"));
        EXPECT_NE(console.text.find(", type:instance,domain:@"), std::string::npos);
    });
}

// ---------------------------------------------------------------------------
// Instances

// A collected block of an instance's size stands for the object: only the
// words after the header are read or written.
TEST_F(TraitsTest, DestroyAndTraceVisitExactlyTheReferenceSlots)
{
    withFixture([&](Fixture& f) {
        Traits* t = f.cls(nullptr, "Obj");
        t->addSlot(f.ns, f.name("n"), f.intT);
        t->addSlot(f.ns, f.name("s"), f.stringT);
        t->addSlot(f.ns, f.name("a"), nullptr);
        t->addSlot(f.ns, f.name("d"), f.numberT);
        t->resolve();
        TraitsBindings* tb = t->getTraitsBindings();
        char* obj = static_cast<char*>(gc->alloc(t->getTotalSize(), VXgc::kZero | VXgc::kContainsPointers));
        std::memset(obj, 0x5A, kHeader);
        String* s1 = f.core->newStringLatin1("slot string");
        String* s2 = f.core->newStringLatin1("atom string");
        const int32_t n = 12345;
        std::memcpy(obj + tb->slot(0).offset(), &n, 4);
        VXgc::writeBarrierRC(obj + tb->slot(1).offset(), s1);
        Atom* atomSlot = reinterpret_cast<Atom*>(obj + tb->slot(2).offset());
        atomWriteBarrier(gc, obj, atomSlot, s2->toAtom());
        const double d = 2.5;
        std::memcpy(obj + tb->slot(3).offset(), &d, 8);
        EXPECT_EQ(s1->RefCount(), 1u);
        EXPECT_EQ(s2->RefCount(), 1u);

        gc->startIncrementalMark();
        t->traceSlots(gc, reinterpret_cast<ScriptObject*>(obj));
        EXPECT_TRUE(gc->isQueued(s1) || gc->isMarked(s1));
        EXPECT_TRUE(gc->isQueued(s2) || gc->isMarked(s2));
        gc->abandonMarking();

        t->destroyInstanceSlots(reinterpret_cast<ScriptObject*>(obj));
        EXPECT_EQ(s1->RefCount(), 0u);
        EXPECT_EQ(s2->RefCount(), 0u);
        for (uint32_t i = kHeader; i < t->getTotalSize(); i++)
            ASSERT_EQ(obj[i], 0) << i;
        for (uint32_t i = 0; i < kHeader; i++)
            ASSERT_EQ(uint8_t(obj[i]), 0x5A) << "the header is left alone";
    });
}

TEST_F(TraitsTest, LargeSlotAreasUseABitmapArray)
{
    withFixture([&](Fixture& f) {
        Traits* t = f.cls(nullptr, "Big");
        const int kSlots = 80; // beyond what fits the field's bits
        char buffer[16];
        for (int i = 0; i < kSlots; i++) {
            std::snprintf(buffer, sizeof buffer, "s%d", i);
            t->addSlot(f.ns, f.name(buffer), i % 2 ? f.intT : f.stringT);
        }
        t->resolve();
        EXPECT_EQ(t->m_slotBitmap & 1, 0u);
        EXPECT_TRUE(t->hasReferenceSlots());
        TraitsBindings* tb = t->getTraitsBindings();
        char* obj = static_cast<char*>(gc->alloc(t->getTotalSize(), VXgc::kZero | VXgc::kContainsPointers));
        std::vector<String*> strings;
        for (int i = 0; i < kSlots; i += 2) {
            std::snprintf(buffer, sizeof buffer, "value %d", i);
            String* s = f.core->newStringLatin1(buffer);
            strings.push_back(s);
            VXgc::writeBarrierRC(obj + tb->slot(uint32_t(i)).offset(), s);
        }
        gc->startIncrementalMark();
        t->traceSlots(gc, reinterpret_cast<ScriptObject*>(obj));
        for (String* s : strings)
            EXPECT_TRUE(gc->isQueued(s) || gc->isMarked(s));
        gc->abandonMarking();
        t->destroyInstanceSlots(reinterpret_cast<ScriptObject*>(obj));
        for (String* s : strings)
            EXPECT_EQ(s->RefCount(), 0u);
    });
}

TEST_F(TraitsTest, TraitsWithoutReferenceSlotsClearTheirSlotsAtOnce)
{
    withFixture([&](Fixture& f) {
        Traits* t = f.cls(nullptr, "Ints");
        t->addSlot(f.ns, f.name("a"), f.intT);
        t->addSlot(f.ns, f.name("b"), f.numberT);
        t->resolve();
        EXPECT_FALSE(t->hasReferenceSlots());
        char* obj = static_cast<char*>(gc->alloc(t->getTotalSize(), VXgc::kZero | VXgc::kContainsPointers));
        std::memset(obj, 0x33, t->getTotalSize());
        t->destroyInstanceSlots(reinterpret_cast<ScriptObject*>(obj));
        for (uint32_t i = kHeader; i < t->getTotalSize(); i++)
            ASSERT_EQ(obj[i], 0);
    });
}

// ---------------------------------------------------------------------------
// Method records, vtables and environments

Atom answerArgc(MethodEnv*, int32_t argc, Atom* args) { return argc == 0 ? args[0] : intptrToAtomUnchecked(argc); }

TEST_F(TraitsTest, MethodRecordsAndEnvironments)
{
    withFixture([](Fixture& f) {
        MethodInfo* native = MethodInfo::create(f.pool, 3, f.name("nat"), answerArgc);
        EXPECT_TRUE(native->isNative());
        EXPECT_TRUE(native->flags & MethodInfo::kNeedsDxns);
        MethodInfo* anon = MethodInfo::create(f.pool, 7, nullptr);
        EXPECT_FALSE(anon->isNative());
        EXPECT_EQ(str(anon->getMethodName()), "MethodInfo-7");
        EXPECT_EQ(str(native->getMethodName()), "nat");

        MethodEnv* env = MethodEnv::create(f.core->gc, native, nullptr);
        Atom args[3] = { trueAtom, nullObjectAtom, nullObjectAtom };
        EXPECT_EQ(env->coerceEnter(2, args), intptrToAtomUnchecked(2));
        EXPECT_EQ(env->coerceEnter(falseAtom), falseAtom);
        EXPECT_EQ(env->core(), f.core);
        EXPECT_EQ(MethodEnv::create(f.core->gc, anon, nullptr)->coerceEnter(trueAtom), undefinedAtom)
            << "no interpreter yet";
    });
}

// Counts how many of envs the tracer queued in one call.
int queuedOf(VXgc::GC* gc, const std::vector<MethodEnv*>& envs)
{
    int n = 0;
    for (MethodEnv* e : envs)
        n += gc->isQueued(e) ? 1 : 0;
    return n;
}

TEST_F(TraitsTest, VTableTracesItsEnvironmentsInSlicesOf500)
{
    withFixture([&](Fixture& f) {
        Traits* t = f.cls(nullptr, "Wide");
        char buffer[16];
        for (int i = 0; i < 1200; i++) {
            std::snprintf(buffer, sizeof buffer, "m%d", i);
            t->addMethod(f.ns, f.name(buffer), f.method(buffer, i));
        }
        t->resolve();
        VTable* vt = VTable::create(f.core, t, nullptr, nullptr);
        ASSERT_GE(vt->methodCount(), 1200u);
        vt->linkMethods(nullptr);
        std::vector<MethodEnv*> envs;
        for (uint32_t i = 0; i < 1200; i++) {
            ASSERT_NE(vt->methods(i), nullptr);
            envs.push_back(vt->methods(i));
        }
        // The entries beyond the traits' count (the item's spare room)
        // stay null and cost empty slices.
        for (uint32_t i = 1200; i < vt->methodCount(); i++)
            ASSERT_EQ(vt->methods(i), nullptr);

        // 500, 500 and 200 environments; the spare room, if any, follows in
        // further (empty) slices.
        const int expect[3] = { 500, 500, 200 };
        const size_t count = vt->methodCount();
        int before = 0;
        bool more = true;
        gc->startIncrementalMark();
        for (size_t cursor = 0; cursor < 3; cursor++) {
            more = vt->gcTrace(gc, cursor);
            const int now = queuedOf(gc, envs);
            EXPECT_EQ(now - before, expect[cursor]) << cursor;
            before = now;
            EXPECT_EQ(more, 500 * (cursor + 1) < count) << cursor;
        }
        size_t calls = 3;
        while (more)
            more = vt->gcTrace(gc, calls++);
        EXPECT_EQ(calls, (count + 499) / 500);
        EXPECT_FALSE(vt->gcTrace(gc, calls)) << "past the end marks nothing";
        EXPECT_EQ(queuedOf(gc, envs), 1200);
        gc->abandonMarking();
    });
}

TEST_F(TraitsTest, ExceptionHandlerTablesTraceFiveHundredEntriesPerCall)
{
    withFixture([&](Fixture& f) {
        for (int32_t count : { 500, 501 }) {
            ExceptionHandlerTable* table = ExceptionHandlerTable::create(f.core->gc, count);
            Traits* last = f.cls(nullptr);
            VXgc::writeBarrier(&table->exceptions[count - 1].scopeTraits, last);
            gc->startIncrementalMark();
            EXPECT_EQ(table->gcTrace(gc, 0), count > 500) << count;
            EXPECT_EQ(gc->isQueued(last), count == 500) << count;
            EXPECT_FALSE(table->gcTrace(gc, 1));
            EXPECT_TRUE(gc->isQueued(last));
            gc->abandonMarking();
        }
    });
}

} // namespace
} // namespace tervinxTest

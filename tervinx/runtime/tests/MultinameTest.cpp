#include "tervinx/runtime/Multiname.h"

#include "VMTestSupport.h"
#include "tervinx/runtime/AvmCore.h"
#include "tervinx/runtime/Namespace.h"
#include "tervinx/runtime/NamespaceSet.h"
#include "tervinx/runtime/StUTF8String.h"
#include "tervinx/runtime/String.h"
#include "tervinx/runtime/TextWriter.h"

#include <gtest/gtest.h>

#include <string>

using namespace tervinx;

namespace {

// A text writer into a buffer, read back as its UTF-8 text.
class StringNameWriter : public TextWriter {
public:
    StringNameWriter() { plainStream = &m_buffer; }
    std::string text() const { return std::string(reinterpret_cast<const char*>(m_buffer.bytes()), m_buffer.length()); }

private:
    TextBuffer m_buffer;
};

// Names and namespaces of the cases below, interned as the VM makes them.
struct Names {
    explicit Names(AvmCore* core)
        : core(core)
        , pub(core->newNamespaceOfKind(core->internStringLatin1(""), Namespace::NS_Public))
        , a(core->newNamespaceOfKind(core->internStringLatin1("a"), Namespace::NS_Public))
        , ns(core->newNamespaceOfKind(core->internStringLatin1("ns"), Namespace::NS_Public))
        , priv(core->newNamespaceOfKind(core->internStringLatin1("a"), Namespace::NS_Private))
        , foo(core->internStringLatin1("foo"))
        , x(core->internStringLatin1("x"))
    {
    }
    NamespaceSet* set(std::initializer_list<Namespace*> members) const
    {
        NamespaceSet* s = NamespaceSet::create(core->gc, uint32_t(members.size()));
        uint32_t i = 0;
        for (Namespace* m : members)
            s->setNsAt(i++, m);
        return s;
    }
    AvmCore* core;
    Namespace *pub, *a, *ns, *priv;
    String *foo, *x;
};

std::string formatted(const Multiname& m, int mode = 0)
{
    StringNameWriter w;
    m.format(w, mode);
    return w.text();
}

} // namespace

class MultinameTest : public tervinxTest::VMTest {};

TEST_F(MultinameTest, FormatsEveryShape)
{
    withCore([](AvmCore* core) {
        Names n(core);
        Multiname qattr(n.ns, n.foo, true);
        qattr.setAttr();
        EXPECT_EQ(formatted(qattr), "ns::@foo");
        Multiname pubAttr(n.pub, n.foo, true);
        pubAttr.setAttr();
        EXPECT_EQ(formatted(pubAttr), "@foo");
        // A qualified set of one is written like its member.
        Multiname qset(n.set({ n.a }), n.x);
        qset.setQName();
        EXPECT_EQ(formatted(qset), "a::x");

        Multiname general(n.set({ n.pub, n.a }), n.x);
        EXPECT_EQ(formatted(general, 0), "{public,a}::x");
        EXPECT_EQ(formatted(general, 1), "x");
        EXPECT_EQ(formatted(general, 2), "public,a");
        EXPECT_EQ(formatted(general, 3), "");
        general.setAttr();
        EXPECT_EQ(formatted(general, 0), "@{public,a}::x");

        Multiname empty(n.set({}), n.x);
        EXPECT_EQ(formatted(empty), "{}::x");
        // An unqualified plain namespace is a list of one.
        Multiname unqualified(n.ns, n.x);
        EXPECT_EQ(formatted(unqualified), "{ns}::x");

        Multiname runtime;
        runtime.setRtns();
        runtime.setRtname();
        EXPECT_EQ(formatted(runtime), "[]::[]");
        EXPECT_EQ(formatted(runtime, 2), "[]::[]"); // the mode is not consulted

        Multiname any;
        EXPECT_EQ(formatted(any), "*::*");
        any.setAttr();
        any.setName(n.foo);
        EXPECT_EQ(formatted(any), "@*::foo");
    });
}

TEST_F(MultinameTest, FormatsQualifiedNamesAndNamespaceSets)
{
    withCore([](AvmCore* core) {
        Names n(core);
        struct Case {
            Namespace* ns;
            bool attr, hide;
            const char* expected;
        } cases[] = {
            { n.pub, true, false, "foo" },
            { n.ns, true, false, "@ns::foo" },
            { n.ns, false, true, "ns::foo" },
            { n.priv, false, true, "foo" },
            { n.priv, false, false, "a::foo" },
        };
        for (const Case& c : cases) {
            StringNameWriter w;
            Multiname::formatQualified(w, c.ns, n.foo, c.attr, c.hide);
            EXPECT_EQ(w.text(), c.expected);
        }
        StringNameWriter pair;
        writeNameWithNamespace(pair, n.ns, n.foo);
        writeNameWithNamespace(pair, n.priv, n.x);
        writeNameWithNamespace(pair, n.pub, n.x);
        EXPECT_EQ(pair.text(), "ns::fooxx");

        StringNameWriter set;
        formatNamespaceSet(set, n.set({ n.a, n.pub, n.ns }));
        formatNamespace(set, n.ns);
        EXPECT_EQ(set.text(), "{a,public,ns}ns");

        NamespaceSet* one = newSingleNamespaceSet(core->gc, n.pub);
        EXPECT_EQ(one->count(), 1u);
        EXPECT_TRUE(one->containsAnyPublicNamespace());
        EXPECT_FALSE(newSingleNamespaceSet(core->gc, n.a)->containsAnyPublicNamespace());
    });
}

TEST_F(MultinameTest, GetNamespaceByIndex)
{
    withCore([](AvmCore* core) {
        Names n(core);
        Multiname plain(n.a, n.x);
        EXPECT_EQ(plain.getNamespace(5), n.a);
        EXPECT_EQ(plain.namespaceCount(), 1u);
        Multiname set(n.set({ n.a, n.ns }), n.x);
        EXPECT_EQ(set.getNamespace(1), n.ns);
        EXPECT_EQ(set.getNamespace(2), nullptr); // never past the set
        EXPECT_EQ(set.namespaceCount(), 2u);
        Multiname noSet(static_cast<NamespaceSet*>(nullptr), n.x);
        EXPECT_EQ(noSet.getNamespace(0), nullptr);
    });
}

TEST_F(MultinameTest, Matches)
{
    withCore([](AvmCore* core) {
        Names n(core);
        // Same URI, other object: matching compares URI and kind words.
        Namespace* a2 = Namespace::create(core->gc, undefinedAtom, core->internStringLatin1("a"), 0, 0);
        ASSERT_NE(a2, n.a);
        Multiname qa(a2, n.x, true);
        Multiname qaAttr(n.a, n.x, true);
        qaAttr.setAttr();
        Multiname qns(n.ns, n.x, true);
        Multiname qpriv(n.priv, n.x, true);
        Multiname qfoo(n.a, n.foo, true);

        Multiname anything;
        EXPECT_TRUE(anything.matches(&qa));
        EXPECT_TRUE(anything.matches(nullptr));
        EXPECT_FALSE(anything.matches(&qaAttr)); // the attribute flag must agree
        Multiname anyQualified;
        anyQualified.setQName();
        EXPECT_FALSE(anyQualified.matches(nullptr));
        EXPECT_TRUE(anyQualified.matches(&qa));

        Multiname xInA(n.a, n.x, true);
        EXPECT_TRUE(xInA.matches(&qa));
        EXPECT_FALSE(xInA.matches(&qns));
        EXPECT_FALSE(xInA.matches(&qpriv)); // same URI, other kind
        EXPECT_FALSE(xInA.matches(&qfoo));
        EXPECT_FALSE(xInA.matches(nullptr));

        Multiname xAnyNs(static_cast<Namespace*>(nullptr), n.x);
        EXPECT_TRUE(xAnyNs.matches(&qns));

        Multiname xInSet(n.set({ n.ns, n.priv }), n.x);
        EXPECT_TRUE(xInSet.matches(&qns));
        EXPECT_TRUE(xInSet.matches(&qpriv));
        EXPECT_FALSE(xInSet.matches(&qa));
        // The other's set contributes its first member.
        Multiname otherSet(n.set({ n.priv, n.a }), n.x);
        EXPECT_TRUE(xInSet.matches(&otherSet));
        EXPECT_FALSE(xInA.matches(&otherSet));

        Multiname rtname(n.a, nullptr, true);
        rtname.setRtname();
        EXPECT_FALSE(rtname.matches(&qa)); // a runtime name is no name yet
    });
}

namespace {
// A collected holder of an embedded multiname, as the VM's records are.
struct Holder {
    Multiname m;
};
} // namespace

TEST_F(MultinameTest, SetMultinameCountsAndClearReleases)
{
    withCore([](AvmCore* core) {
        Names n(core);
        void* memory = core->gc->alloc(sizeof(Holder), VXgc::kZero | VXgc::kContainsPointers);
        Holder* h = ::new (memory) Holder();
        String* name = core->newStringLatin1("counted");
        Namespace* nsp = core->newNamespaceOfKind(core->internStringLatin1("c"), Namespace::NS_Public);
        const uint32_t nameCount = name->RefCount();
        const uint32_t nsCount = nsp->RefCount();

        Multiname plain(nsp, name, true);
        h->m.setMultiname(plain);
        EXPECT_EQ(name->RefCount(), nameCount + 1);
        EXPECT_EQ(nsp->RefCount(), nsCount + 1);
        EXPECT_TRUE(h->m.isQName());

        // Switching to a set releases the counted namespace.
        NamespaceSet* set = n.set({ n.a });
        Multiname withSet(set, name);
        h->m.setMultiname(withSet);
        EXPECT_EQ(nsp->RefCount(), nsCount);
        EXPECT_EQ(h->m.getNsset(), set);
        EXPECT_EQ(name->RefCount(), nameCount + 1);

        h->m.setMultiname(plain);
        EXPECT_EQ(nsp->RefCount(), nsCount + 1);
        h->m.clear();
        EXPECT_EQ(name->RefCount(), nameCount);
        EXPECT_EQ(nsp->RefCount(), nsCount);
        EXPECT_EQ(h->m.getName(), nullptr);
        EXPECT_EQ(h->m.getFlags(), 0u);
    });
}

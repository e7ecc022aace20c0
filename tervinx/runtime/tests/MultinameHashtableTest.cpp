#include "tervinx/runtime/MultinameHashtable.h"

#include "VMTestSupport.h"
#include "tervinx/runtime/AvmCore.h"
#include "tervinx/runtime/Namespace.h"
#include "tervinx/runtime/String.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace tervinx;

namespace {

Namespace* makeNs(AvmCore* core, const char* uri, uint32_t kind, int32_t version)
{
    return Namespace::create(core->gc, undefinedAtom, core->internStringLatin1(uri), kind, version);
}

NamespaceSet* makeSet(AvmCore* core, std::initializer_list<Namespace*> members)
{
    NamespaceSet* s = NamespaceSet::create(core->gc, uint32_t(members.size()));
    uint32_t i = 0;
    for (Namespace* m : members)
        s->setNsAt(i++, m);
    return s;
}

String* nameAt(AvmCore* core, int i) { return core->internStringLatin1(("n" + std::to_string(i)).c_str()); }

} // namespace

class MultinameHashtableTest : public tervinxTest::VMTest {};

TEST_F(MultinameHashtableTest, PutReplacesAndGrowsBeforeEightyPercent)
{
    withCore([](AvmCore* core) {
        Namespace* a = makeNs(core, "a", 0, 0);
        MultinameHashtable* t = MultinameHashtable::create(core->gc, 5);
        EXPECT_EQ(t->capacity(), 8u); // rounded up to a power of two
        EXPECT_EQ(MultinameHashtable::create(core->gc, 1)->capacity(), 2u);
        EXPECT_EQ(MultinameHashtable::create(core->gc, 0)->capacity(), 0u);

        t->put(nameAt(core, 0), a, 10);
        t->put(nameAt(core, 0), a, 11);
        EXPECT_EQ(t->size(), 1u);
        EXPECT_EQ(t->get(nameAt(core, 0), a), 11u);

        for (int i = 1; i < 6; i++)
            t->put(nameAt(core, i), a, uintptr_t(100 + i));
        EXPECT_EQ(t->size(), 6u);
        EXPECT_EQ(t->capacity(), 8u); // the 6th entry: 30 < 32
        t->put(nameAt(core, 6), a, 106);
        EXPECT_EQ(t->capacity(), 16u); // the 7th: 35 >= 32
        for (int i = 1; i < 7; i++)
            EXPECT_EQ(t->get(nameAt(core, i), a), uintptr_t(100 + i)) << i;

        // Many more entries and a collection in between: all survive growth.
        for (int i = 7; i < 300; i++)
            t->put(nameAt(core, i), a, uintptr_t(100 + i));
        core->gc->collect();
        EXPECT_EQ(t->size(), 300u);
        for (int i = 1; i < 300; i++)
            ASSERT_EQ(t->get(nameAt(core, i), a), uintptr_t(100 + i)) << i;
        EXPECT_EQ(t->get(core->internStringLatin1("absent"), a), 0u);

        // Tables of collected values (scripts, types) store through the
        // write barrier and keep their values across a collection.
        MultinameHashtable* pointers = MultinameHashtable::create(core->gc, 8, MultinameHashtable::kPointers);
        for (int i = 0; i < 20; i++)
            pointers->put(nameAt(core, i), a, reinterpret_cast<uintptr_t>(NamespaceSet::create(core->gc, uint32_t(i))));
        core->gc->collect();
        for (int i = 0; i < 20; i++)
            ASSERT_EQ(reinterpret_cast<NamespaceSet*>(pointers->get(nameAt(core, i), a))->count(), uint32_t(i));
        EXPECT_EQ(t->get(nullptr, a), 0u);
    });
}

TEST_F(MultinameHashtableTest, ApiVersionsAndKinds)
{
    withCore([](AvmCore* core) {
        String* x = core->internStringLatin1("x");
        String* y = core->internStringLatin1("y");
        MultinameHashtable* t = MultinameHashtable::create(core->gc, 8);
        t->put(x, makeNs(core, "", 0, 2), 1);
        t->put(y, makeNs(core, "", 0, 5), 2);
        Namespace* public3 = makeNs(core, "", 0, 3);
        EXPECT_EQ(t->get(x, public3), 1u);
        EXPECT_EQ(t->get(y, public3), 0u);
        EXPECT_EQ(t->get(y, makeNs(core, "", 0, 5)), 2u);

        // A put under a lower version than the entry's does not match it: it
        // makes a second entry that older code then finds.
        t->put(y, makeNs(core, "", 0, 1), 3);
        EXPECT_EQ(t->size(), 3u);
        EXPECT_EQ(t->get(y, public3), 3u);
        // A put under a higher version replaces the value of the entry it finds.
        t->put(y, makeNs(core, "", 0, 6), 4);
        EXPECT_EQ(t->size(), 3u);

        // A namespace of another kind finds only its own entries.
        Namespace* priv = makeNs(core, "p", Namespace::NS_Private, 0);
        Namespace* priv2 = makeNs(core, "p", Namespace::NS_Private, 0);
        t->put(x, priv, 7);
        EXPECT_EQ(t->get(x, priv), 7u);
        EXPECT_EQ(t->get(x, priv2), 0u);
        t->put(x, priv2, 8);
        EXPECT_EQ(t->get(x, priv), 7u);
        EXPECT_EQ(t->get(x, priv2), 8u);
    });
}

TEST_F(MultinameHashtableTest, EntriesOfOneUriAtSeveralVersionsSurviveGrowth)
{
    withCore([](AvmCore* core) {
        // Entry under version 5 first, then under version 2: two slots of
        // one name and URI. Moving them to a larger block keeps both.
        String* x = core->internStringLatin1("x");
        MultinameHashtable* t = MultinameHashtable::create(core->gc, 2);
        t->put(x, makeNs(core, "u", 0, 5), 1);
        t->put(x, makeNs(core, "u", 0, 2), 2);
        ASSERT_EQ(t->size(), 2u);
        for (int i = 0; i < 40; i++)
            t->put(nameAt(core, i), makeNs(core, "u", 0, 0), 50);
        EXPECT_EQ(t->size(), 42u);
        int seen = 0;
        for (int32_t pos = t->next(0); pos; pos = t->next(pos))
            seen += t->keyAt(pos) == x;
        EXPECT_EQ(seen, 2);
        EXPECT_NE(t->get(x, makeNs(core, "u", 0, 2)), 0u);
    });
}

TEST_F(MultinameHashtableTest, NamespaceSetLookupsAndAmbiguity)
{
    withCore([](AvmCore* core) {
        String* x = core->internStringLatin1("x");
        Namespace* a = makeNs(core, "a", 0, 0);
        Namespace* b = makeNs(core, "b", 0, 0);
        Namespace* c = makeNs(core, "c", 0, 0);

        MultinameHashtable* differ = MultinameHashtable::create(core->gc, 8);
        differ->put(x, a, 1);
        differ->put(x, b, 2);
        int flagged = 0;
        for (int32_t pos = differ->next(0); pos; pos = differ->next(pos))
            flagged += differ->multiNSAt(pos);
        EXPECT_EQ(flagged, 2);
        EXPECT_EQ(differ->getNSSet(x, makeSet(core, { a, b })), &MultinameHashtable::kAmbiguousQuad);
        EXPECT_EQ(differ->getNSSet(x, makeSet(core, { b, c }))->value, 2u);
        EXPECT_EQ(differ->getNSSet(x, makeSet(core, { c })), &MultinameHashtable::kNoneQuad);
        EXPECT_EQ(differ->getNSSet(x, makeSet(core, {})), &MultinameHashtable::kNoneQuad);

        MultinameHashtable* same = MultinameHashtable::create(core->gc, 8);
        same->put(x, a, 5);
        same->put(x, b, 5);
        const MultinameHashtable::Quad* q = same->getNSSet(x, makeSet(core, { b, a }));
        EXPECT_EQ(q->value, 5u);
        EXPECT_EQ(q->ns, a); // the first match along the probe sequence

        // Through a multiname: value and the matched namespace.
        Namespace* matched = c;
        Multiname bySet(makeSet(core, { a, b }), x);
        EXPECT_EQ(differ->getMulti(bySet, &matched), MultinameHashtable::kAmbiguous);
        EXPECT_EQ(matched, nullptr);
        Multiname bySetB(makeSet(core, { c, b }), x);
        EXPECT_EQ(differ->getMulti(bySetB, &matched), 2u);
        EXPECT_EQ(matched, b);
        Multiname plain(a, x, true);
        EXPECT_EQ(differ->getMulti(plain, &matched), 1u);
        EXPECT_EQ(matched, a);
        Multiname missing(c, x, true);
        EXPECT_EQ(differ->getMulti(missing, &matched), 0u);
        EXPECT_EQ(matched, nullptr);
        Multiname nullSet(static_cast<NamespaceSet*>(nullptr), x);
        EXPECT_EQ(differ->getMulti(nullSet, &matched), 0u);
    });
}

TEST_F(MultinameHashtableTest, IterationAndFindByName)
{
    withCore([](AvmCore* core) {
        Namespace* a = makeNs(core, "a", 0, 0);
        Namespace* b = makeNs(core, "b", 0, 0);
        MultinameHashtable* empty = MultinameHashtable::create(core->gc, 0);
        EXPECT_EQ(empty->next(0), 0);
        EXPECT_EQ(empty->getName(nameAt(core, 1)), 0u);
        EXPECT_EQ(empty->get(nameAt(core, 1), a), 0u);
        EXPECT_EQ(empty->keyAt(1), nullptr);
        EXPECT_EQ(MultinameHashtable::create(core->gc, 16)->next(0), 0);

        MultinameHashtable* t = MultinameHashtable::create(core->gc, 4);
        for (int i = 0; i < 20; i++)
            t->put(nameAt(core, i), i % 2 ? a : b, uintptr_t(i + 1));
        std::set<String*> names;
        int visits = 0;
        for (int32_t pos = t->next(0); pos; pos = t->next(pos)) {
            visits++;
            names.insert(t->keyAt(pos));
            EXPECT_EQ(t->get(t->keyAt(pos), t->nsAt(pos)), t->valueAt(pos));
        }
        EXPECT_EQ(visits, 20);
        EXPECT_EQ(names.size(), 20u);

        Namespace* found = nullptr;
        EXPECT_EQ(t->getName(nameAt(core, 3), &found), 4u);
        EXPECT_EQ(found, a);
        EXPECT_EQ(t->getName(core->internStringLatin1("none"), &found), 0u);
        EXPECT_EQ(found, nullptr);
        EXPECT_EQ(t->valueAt(-1), 0u);
        EXPECT_EQ(t->valueAt(1 << 20), 0u);
    });
}

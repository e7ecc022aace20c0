// The VM core: its constant strings and builtin namespaces, the intern
// tables (identity, growth, weakness, deleted-slot reuse), and a life that
// leaves nothing behind.

#include "tervinx/runtime/AvmCore.h"

#include "tervinx/runtime/Namespace.h"
#include "tervinx/runtime/String.h"
#include "VMTestSupport.h"
#include "vxgc/GCWeakRef.h"

#include <cmath>
#include <cstdio>
#include <string>

using namespace tervinx;
using namespace tervinxTest;

TEST_F(VMTest, ConstantStringsAreTheInternedRepresentatives)
{
    withCore([&](AvmCore* core) {
        for (int32_t id = 0; id < kCoreStringCount; id++) {
            SCOPED_TRACE(kCoreStringTexts[id]);
            String* s = core->constant(CoreString(id));
            ASSERT_NE(s, nullptr);
            EXPECT_TRUE(s->equalsLatin1(kCoreStringTexts[id]));
            if (id == kstr_anonymous)
                EXPECT_NE(core->internStringLatin1(kCoreStringTexts[id]), s);
            else
                EXPECT_EQ(core->internStringLatin1(kCoreStringTexts[id]), s);
        }
        EXPECT_EQ(core->charStringOrNull('*'), core->constant(kstr_asterisk));
        EXPECT_EQ(core->charStringOrNull('0'), core->constant(kstr_zero));
        EXPECT_EQ(core->booleanStrings[0], core->constant(kstr_false));
        EXPECT_EQ(core->booleanStrings[1], core->constant(kstr_true));
        EXPECT_TRUE(std::isnan(atomGetDouble(core->nanAtom)));
        for (uint32_t c = 0; c < 128; c++)
            ASSERT_TRUE(core->charStringOrNull(c)->isInterned() && core->charStringOrNull(c)->charAt(0) == c);
        EXPECT_EQ(core->determineLanguage(), 0);
        EXPECT_EQ(core->languageIndex, 0);
    });
}

TEST_F(VMTest, ConstantsSurviveCollectionsWhileTheCoreLives)
{
    withCore([&](AvmCore* core) {
        gc->collect();
        gc->collect();
        EXPECT_TRUE(core->constant(kstr_length)->equalsLatin1("length"));
        EXPECT_TRUE(std::isnan(atomGetDouble(core->nanAtom)));
        EXPECT_EQ(core->internStringLatin1("length"), core->constant(kstr_length));
        EXPECT_EQ(core->publicNamespaces->nsAt(0), core->publicNamespace);
        EXPECT_EQ(core->charStringOrNull('q'), core->internStringLatin1("q"));
    });
}

TEST_F(VMTest, PublicNamespacesFollowTheSeriesColumn)
{
    for (int32_t series : {0, 1}) {
        withCore(
            [&](AvmCore* core) {
                SCOPED_TRACE(series);
                NamespaceSet* set = core->publicNamespaces;
                ASSERT_EQ(set->count(), 19u);
                EXPECT_TRUE(set->containsAnyPublicNamespace());
                EXPECT_EQ(core->publicNamespace->getApiVersion(), 0);
                EXPECT_EQ(set->nsAt(1)->getApiVersion(), series == 1 ? 18 : 1);
                EXPECT_EQ(set->nsAt(2)->getApiVersion(), series == 1 ? 2 : 3);
                for (uint32_t i = 0; i < 19; i++) {
                    Namespace* ns = set->nsAt(i);
                    EXPECT_TRUE(ns->isPublic());
                    String* empty = core->constant(kstr_empty);
                    Namespace* again =
                        core->internNamespace(Namespace::create(gc, empty->toAtom(), empty, 0, ns->getApiVersion()));
                    EXPECT_EQ(again, ns);
                }
            },
            series);
    }
}

TEST_F(VMTest, InterningGivesOnePointerPerTextWhateverItsSource)
{
    withCore([&](AvmCore* core) {
        const uint16_t abc16[] = {'a', 'b', 'c'};
        String* fromLatin1 = core->internStringLatin1("abc");
        EXPECT_EQ(core->internStringUTF16(abc16, 3), fromLatin1);
        EXPECT_EQ(core->internString(String::createUTF16(core, abc16, 3, String::k16)), fromLatin1);
        EXPECT_EQ(core->internStringUTF8(reinterpret_cast<const uint8_t*>("abc"), 3), fromLatin1);
        EXPECT_EQ(core->internSubstring(core->newStringLatin1("xabcx"), 1, 4), fromLatin1);
        EXPECT_EQ(core->internStringUTF8(reinterpret_cast<const uint8_t*>("a\x80"), 2, false, true), nullptr);

        EXPECT_EQ(core->internInt(0), core->constant(kstr_zero));
        EXPECT_TRUE(core->internInt(-5)->equalsLatin1("-5"));
        EXPECT_EQ(core->internInt(-5), core->internStringLatin1("-5"));
        EXPECT_TRUE(core->internUint(4294967295u)->equalsLatin1("4294967295"));
        EXPECT_EQ(core->internUint(4294967295u), core->internStringLatin1("4294967295"));
        EXPECT_TRUE(core->internDouble(1.5)->equalsLatin1("1.5"));
        EXPECT_EQ(core->internAtom(nullNsAtom), core->constant(kstr_null));
        EXPECT_EQ(core->internAtom(undefinedAtom), core->constant(kstr_undefined));
        EXPECT_EQ(core->internAtom(falseAtom), core->constant(kstr_false));
        EXPECT_EQ(core->internAtom(intToAtom(core, 777)), core->internStringLatin1("777"));

        String* found = nullptr;
        EXPECT_FALSE(core->findInternedUint(7777, &found));
        String* volatile keep = core->internStringLatin1("7777");
        EXPECT_TRUE(core->findInternedUint(7777, &found));
        EXPECT_EQ(found, keep);
        EXPECT_FALSE(core->findInternedUint(3000000000u, &found));
        keep = core->internUint(3000000000u);
        EXPECT_TRUE(core->findInternedUint(3000000000u, &found));
        EXPECT_EQ(found, keep);

        EXPECT_EQ(core->findInternedUTF8(reinterpret_cast<const uint8_t*>("length"), 6), core->constant(kstr_length));
        EXPECT_EQ(core->findInternedUTF8(reinterpret_cast<const uint8_t*>("never made"), 10), nullptr);
    });
}

TEST_F(VMTest, InterningADependentStringCopiesItOutOnlyWhenMuchShorter)
{
    withCore([&](AvmCore* core) {
        std::string text(110, 'k');
        text[0] = 'A';
        String* master = core->newStringLatin1(text.c_str());
        String* longWindow = master->substring(1, 101);
        String* shortWindow = master->substring(1, 51);
        EXPECT_EQ(core->internString(longWindow), longWindow);
        EXPECT_TRUE(longWindow->isDependent());
        EXPECT_EQ(core->internString(shortWindow), shortWindow);
        EXPECT_TRUE(shortWindow->isDynamic());
    });
}

TEST_F(VMTest, StringTableDoublesAtEightyPercent)
{
    withCore([&](AvmCore* core) {
        const StringInternTable& table = core->stringTable();
        ASSERT_EQ(table.stringTableSize(), 1024);
        char name[32];
        int n = 0;
        // Kept in a collected array reachable from the stack so nothing is
        // lost to a sweep meanwhile (none runs here, but be safe).
        while (table.stringCount() < 819) {
            std::snprintf(name, sizeof(name), "name%d", n++);
            core->internStringLatin1(name);
        }
        EXPECT_EQ(table.stringTableSize(), 1024);
        std::snprintf(name, sizeof(name), "name%d", n++);
        core->internStringLatin1(name);
        EXPECT_EQ(table.stringTableSize(), 2048);
        EXPECT_EQ(table.stringCount(), 820);
        // Every entry is still found after the rebuild.
        for (int i = 0; i < n; i++) {
            std::snprintf(name, sizeof(name), "name%d", i);
            String* s = core->internStringLatin1(name);
            ASSERT_TRUE(s->equalsLatin1(name));
        }
        EXPECT_EQ(table.stringCount(), 820);
    });
}

namespace {

// Interns count fresh names and keeps no pointer to them.
__attribute__((noinline)) void internGarbage(AvmCore* core, int first, int count, const char* prefix)
{
    char name[48];
    for (int i = first; i < first + count; i++) {
        std::snprintf(name, sizeof(name), "%s%d", prefix, i);
        core->internStringLatin1(name);
    }
}

__attribute__((noinline)) void makeGarbageNamespaces(AvmCore* core, int round, int count)
{
    char uri[48];
    for (int i = 0; i < count; i++) {
        std::snprintf(uri, sizeof(uri), "urn:churn:%d:%d", round, i);
        core->internNamespace(core->newNamespaceOfKind(core->newStringLatin1(uri), 0));
    }
}

} // namespace

TEST_F(VMTest, StringTableForgetsUnreferencedEntriesAndReusesTheirSlots)
{
    withCore([&](AvmCore* core) {
        const StringInternTable& table = core->stringTable();
        String* volatile kept = core->internStringLatin1("kept name");
        const int32_t before = table.stringCount();
        internGarbage(core, 0, 600, "garbage");
        EXPECT_EQ(table.stringCount(), before + 600);
        gc->collect();
        // A stray word on the stack may keep one or two alive; the bulk goes.
        EXPECT_LT(table.stringCount(), before + 20);
        EXPECT_GT(table.deletedStringCount(), 580);
        EXPECT_EQ(core->internStringLatin1("kept name"), kept);

        // A new entry whose probe meets a deleted marker takes that slot: the
        // count of markers goes down by one.
        const int32_t deleted = table.deletedStringCount();
        String* volatile reused = nullptr;
        for (int i = 0; i < 600 && table.deletedStringCount() == deleted; i++) {
            char name[48];
            std::snprintf(name, sizeof(name), "garbage%d", i);
            reused = core->internStringLatin1(name);
        }
        EXPECT_EQ(table.deletedStringCount(), deleted - 1);
        (void)reused;

        // Enough further churn passes the 80 % bound with few live entries:
        // the rebuild stays at the same size and clears every marker.
        const int32_t size = table.stringTableSize();
        for (int round = 0; round < 3; round++) {
            internGarbage(core, 0, 500, round == 0 ? "a" : round == 1 ? "b" : "c");
            gc->collect();
        }
        internGarbage(core, 0, 400, "d");
        EXPECT_EQ(table.stringTableSize(), size);
        EXPECT_LT(table.deletedStringCount(), size / 2);
    });
}

TEST_F(VMTest, NamespaceTableStaysBoundedUnderChurn)
{
    withCore([&](AvmCore* core) {
        const NamespaceTable& table = core->namespaceTable();
        const int32_t live = table.namespaceCount();
        // Each round makes far more namespaces than the table holds at its
        // initial size; only the collections in between keep it small.
        for (int round = 0; round < 40; round++) {
            makeGarbageNamespaces(core, round, 700);
            gc->collect();
        }
        EXPECT_LE(table.namespaceTableSize(), 2048);
        EXPECT_LT(table.namespaceCount(), live + 50);
        // The builtin ones keep their identity.
        String* empty = core->constant(kstr_empty);
        EXPECT_EQ(core->internNamespace(Namespace::create(gc, empty->toAtom(), empty, 0, 0)), core->publicNamespace);
    });
}

TEST_F(VMTest, NamespacesInternByUriKindAndVersion)
{
    withCore([&](AvmCore* core) {
        String* uri = core->internStringLatin1("urn:x");
        Namespace* v0 = core->internNamespace(Namespace::create(gc, undefinedAtom, uri, 0, 0));
        Namespace* v5 = core->internNamespace(Namespace::create(gc, undefinedAtom, uri, 0, 5));
        Namespace* private0 = core->internNamespace(Namespace::create(gc, undefinedAtom, uri, Namespace::NS_Private, 0));
        EXPECT_NE(v0, v5);
        EXPECT_NE(v0, private0);
        EXPECT_EQ(core->internNamespace(Namespace::create(gc, undefinedAtom, uri, 0, 5)), v5);
        Namespace* nullPrefix = Namespace::create(gc, nullStringAtom, uri, 0, 0);
        EXPECT_EQ(core->internNamespace(nullPrefix), nullPrefix); // not entered
        EXPECT_EQ(core->internNamespace(Namespace::create(gc, undefinedAtom, uri, 0, 0)), v0);

        Namespace* ofKind = core->newNamespaceOfKind(core->newStringLatin1("urn:x"), 0);
        EXPECT_EQ(ofKind->getURI(), uri); // the URI is interned
        EXPECT_EQ(ofKind->getPrefix(), undefinedAtom);
        EXPECT_EQ(ofKind->getApiVersion(), 18);
        EXPECT_EQ(core->newNamespaceOfKind(uri, Namespace::NS_Private)->getApiVersion(), 0);
        Namespace* emptyUri = core->newNamespaceOfKind(core->constant(kstr_empty), 0);
        EXPECT_EQ(emptyUri->getPrefix(), core->constant(kstr_empty)->toAtom());
        EXPECT_EQ(core->newVersionedNamespace(uri, 0, 1)->getApiVersion(), 18); // series 1
        EXPECT_EQ(core->newVersionedNamespace(uri, 0, 2)->getApiVersion(), 2);
    });
}

TEST_F(VMTest, StackLimitWaitsWhileAnInterruptIsPending)
{
    withCore([&](AvmCore* core) {
        core->setStackLimit(1000);
        EXPECT_EQ(core->stackCheckLimit, 1000u);
        core->interruptReason = 1;
        core->setStackLimit(2000);
        EXPECT_EQ(core->stackLimit, 2000u);
        EXPECT_EQ(core->stackCheckLimit, 1000u);
        core->interruptReason = 0;
    });
}

namespace {

__attribute__((noinline)) VXgc::GCWeakRef* weakRefOfNewInterned(VXgc::GC* gc, AvmCore* core)
{
    char text[] = "interned by the test";
    return gc->getWeakRef(core->internStringLatin1(text));
}

size_t generalMemoryInUse()
{
    size_t requested = 0, allocated = 0;
    VXgc::GCHeap::GetGCHeap()->sizeClassMalloc()->usage(requested, allocated);
    return requested;
}

} // namespace

TEST_F(VMTest, ADestroyedCoreReleasesEverythingItHeld)
{
    inGC(gc, [&] {
        // General memory (the core and its tables) comes back exactly.
        const size_t before = generalMemoryInUse();
        delete new TestCore(gc);
        EXPECT_EQ(generalMemoryInUse(), before);
        EXPECT_EQ(AvmCore::coreOf(gc), nullptr);

        // Every counted reference is released: a reap that ignores the
        // stack frees the core's strings and namespaces at once. (Whether a
        // sweep frees them depends on stale stack words, so that is not
        // asked here.)
        VXgc::GCWeakRef* refs[4] = {};
        TestCore* core = new TestCore(gc);
        refs[0] = gc->getWeakRef(core->constant(kstr_length));
        refs[1] = gc->getWeakRef(core->charStringOrNull('z'));
        refs[2] = gc->getWeakRef(core->publicNamespace);
        refs[3] = weakRefOfNewInterned(gc, core);
        gc->zct.reap(false);
        for (int i = 0; i < 4; i++)
            EXPECT_NE(refs[i]->peek(), nullptr) << i;
        delete core;
        gc->zct.reap(false);
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(refs[i]->peek(), nullptr) << i;
    });
}

TEST_F(VMTest, NamespacesFromAtomsAndVersionedURIs)
{
    withCore([&](AvmCore* core) {
        Namespace* fromEmpty = core->newNamespace(core->constant(kstr_empty)->toAtom());
        EXPECT_EQ(fromEmpty->getPrefix(), core->constant(kstr_empty)->toAtom());
        Namespace* fromUri = core->newNamespace(core->newStringLatin1("urn:y")->toAtom());
        EXPECT_EQ(fromUri->getPrefix(), undefinedAtom);
        EXPECT_EQ(fromUri->getURI(), core->internStringLatin1("urn:y"));
        String* p = core->internStringLatin1("p");
        Namespace* withPrefix = Namespace::create(gc, p->toAtom(), core->internStringLatin1("urn:z"), 0, 0);
        Namespace* copied = core->newNamespace(withPrefix->toAtom(), 0);
        EXPECT_EQ(copied->getURI(), withPrefix->getURI());
        EXPECT_EQ(copied->getPrefix(), p->toAtom());
        EXPECT_TRUE(core->newNamespace(nullNsAtom)->getURI()->equalsLatin1("null"));
        EXPECT_TRUE(core->newNamespace(intToAtom(core, 12))->getURI()->equalsLatin1("12"));

        // The empty URI is versioned from the start; packages join through
        // their libraries.
        EXPECT_TRUE(core->isVersionedURI(core->constant(kstr_empty)->toAtom()));
        EXPECT_FALSE(core->isVersionedURI(core->newStringLatin1("vireo.display")->toAtom()));
        const char* const packages[] = {"vireo.display", "vireo.events", nullptr};
        core->addVersionedURIs(packages);
        EXPECT_TRUE(core->isVersionedURI(core->newStringLatin1("vireo.display")->toAtom()));
        gc->collect(); // the set keeps its strings
        EXPECT_TRUE(core->isVersionedURI(core->newStringLatin1("vireo.events")->toAtom()));

        Namespace* pkg = core->internNamespace(core->newNamespaceOfKind(core->newStringLatin1("vireo.display"), 0));
        Namespace* v7 = core->getVersionedNamespace(pkg, 7);
        EXPECT_EQ(v7->getApiVersion(), 7);
        EXPECT_EQ(v7->uriAndKind(), pkg->uriAndKind());
        EXPECT_EQ(core->getVersionedNamespace(pkg, 7), v7);
        Namespace* other = core->newNamespaceOfKind(core->newStringLatin1("urn:plain"), 0);
        EXPECT_EQ(core->getVersionedNamespace(other, 7), other);
        Namespace* priv = core->newNamespaceOfKind(core->newStringLatin1("vireo.display"), Namespace::NS_Private);
        EXPECT_EQ(core->getVersionedNamespace(priv, 7), priv);
        EXPECT_EQ(core->getVersionedNamespace(core->publicNamespace, 5), core->publicNamespaces->nsAt(5));
    });
}

TEST_F(VMTest, FreshCoreConfigurationAndBugCompatibilityByVersion)
{
    withCore([&](AvmCore* core) {
        EXPECT_EQ(core->defaultBugCompatibility, nullptr);
        EXPECT_EQ(core->config.jitConfig[1] & 1, 1);
        EXPECT_EQ(core->config.jitConfig[0], 0);
        EXPECT_EQ(core->config.verbose, 0u);
        EXPECT_EQ(core->config.value1, 17);
        struct Case {
            int32_t version;
            uint8_t byte0, byte1;
        } cases[] = {{1, 0, 0}, {2, 0x7F, 0x77}, {3, 0x7F, 0x77}, {4, 0xFF, 0xFF}, {9, 0xFF, 0xFF}};
        for (const Case& c : cases) {
            BugCompatibility* b = core->createBugCompatibility(c.version);
            EXPECT_EQ(b->flags[0], c.byte0) << c.version;
            EXPECT_EQ(b->flags[1], c.byte1) << c.version;
            EXPECT_EQ(b->flags[2], 0) << c.version;
        }
        // Bit k is bit k mod 8 of byte k / 8: 0x77 lacks bits 11 and 15.
        EXPECT_TRUE(core->createBugCompatibility(2)->bit(14));
        EXPECT_FALSE(core->createBugCompatibility(2)->bit(15));
        EXPECT_FALSE(core->createBugCompatibility(2)->bit(11));
        EXPECT_TRUE(core->createBugCompatibility(4)->bit(15));
    });
}

// The string side of the number formatter: digits in any radix, and the
// ToNumber of a string's own text.
TEST_F(VMTest, IntegerTextInEveryRadixAndTheNumberOfAText)
{
    withCore([](AvmCore* core) {
        auto is = [core](String* s, const char* expected) { return s->equals(core->newStringLatin1(expected)); };
        EXPECT_TRUE(is(core->intToStringRadix(255, 16), "ff"));
        EXPECT_TRUE(is(core->intToStringRadix(-35, 36), "-z"));
        EXPECT_TRUE(is(core->intToStringRadix(-1, 2, true), "11111111111111111111111111111111"));
        EXPECT_TRUE(is(core->intToStringDecimal(INT32_MIN), "-2147483648"));
        EXPECT_TRUE(is(core->intToStringDecimal(-1, true), "4294967295"));
        EXPECT_EQ(core->intToStringRadix(10, 37)->length(), 0);
        EXPECT_EQ(core->intToStringRadix(10, 1)->length(), 0);

        EXPECT_EQ(core->newStringLatin1("")->toNumber(), 0);
        EXPECT_EQ(core->newStringLatin1(" 12 ")->toNumber(), 12);
        EXPECT_EQ(core->newStringLatin1("0x1F")->toNumber(), 31);
        const uint16_t wide[] = { '1', 'e', '3', 0x2003 };
        EXPECT_EQ(core->newStringUTF16(wide, 4)->toNumber(), 1000);
        EXPECT_TRUE(std::isnan(core->newStringLatin1("12abc")->toNumber()));
    });
}

// Each core lives in its collector's core slot: any number of cores (more
// than any fixed table would hold), each found from its collector.
TEST_F(VMTest, EveryCoreIsFoundFromItsCollector)
{
    constexpr int kCores = 80;
    std::vector<VXgc::GC*> gcs;
    std::vector<TestCore*> cores;
    VXgc::GCConfig config;
    config.minimumBudget = 1u << 18;
    for (int i = 0; i < kCores; i++) {
        VXgc::GC* g = new VXgc::GC(VXgc::GCHeap::GetGCHeap(), VXgc::GC::kIncremental, &config);
        gcs.push_back(g);
        inGC(g, [&] { cores.push_back(new TestCore(g)); });
    }
    for (int i = 0; i < kCores; i++)
        EXPECT_EQ(AvmCore::coreOf(gcs[i]), cores[i]) << i;
    EXPECT_EQ(AvmCore::coreOf(nullptr), nullptr);
    for (int i = 0; i < kCores; i++) {
        inGC(gcs[i], [&] { delete cores[i]; });
        EXPECT_EQ(AvmCore::coreOf(gcs[i]), nullptr) << i;
        delete gcs[i];
    }
}

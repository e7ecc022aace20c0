#include "ObjectTestSupport.h"

#include "tervinx/runtime/MethodInfo.h"
#include "tervinx/runtime/Namespace.h"
#include "tervinx/runtime/StUTF8String.h"
#include "tervinx/runtime/String.h"
#include "tervinx/runtime/TextWriter.h"
#include "tervinx/runtime/VTable.h"
#include "vxgc/GC.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace tervinx;

namespace tervinxTest {
namespace {

class TestCodeContext : public CodeContext {
public:
    explicit TestCodeContext(BugCompatibility* b)
        : flags(b)
    {
    }
    BugCompatibility* bugCompatibility() const override { return flags; }
    BugCompatibility* flags;
};

CodeContext* newCodeContext(AvmCore* core, int32_t version)
{
    return new (core->gc, VXgc::kZero | VXgc::kContainsPointers)
        TestCodeContext(core->createBugCompatibility(version));
}

// A method environment of a pool (builtin or content, read for an API
// version row) running in a code context, its scope holding dxns.
MethodEnv* newEnv(AvmCore* core, bool builtin, int32_t apiRow, CodeContext* cx, Namespace* dxns = nullptr)
{
    AbcPool* pool = AbcPool::create(core, builtin, apiRow);
    MethodInfo* m = MethodInfo::create(pool, 0, core->internStringLatin1(builtin ? "lib" : "content"));
    AbcEnv* abcEnv = AbcEnv::create(pool, cx);
    const ScopeTypeChain* stc = ScopeTypeChain::createEmpty(core->gc, nullptr);
    ScopeChain* scope = ScopeChain::create(core->gc, nullptr, abcEnv, stc, nullptr, dxns);
    return MethodEnv::create(core->gc, m, scope);
}

using MethodFrameTest = ObjectTest;

TEST_F(MethodFrameTest, EmptyChainGivesTheCoreDefaults)
{
    withCore([&](AvmCore* core) {
        EXPECT_EQ(core->findCodeContext(), nullptr);
        EXPECT_EQ(core->currentBugCompatibility(), core->defaultBugCompatibility);
        EXPECT_EQ(core->currentApiVersion(), core->defaultApiVersion());
        EXPECT_EQ(core->findPublicNamespace(), core->publicNamespaces->nsAt(uint32_t(core->defaultApiVersion())));
        EXPECT_EQ(core->currentDxns(), core->publicNamespace);
    });
}

TEST_F(MethodFrameTest, BuiltinMethodsAreTransparentToTheContentQueries)
{
    withCore([&](AvmCore* core) {
        CodeContext* contentCx = newCodeContext(core, 1);
        CodeContext* libCx = newCodeContext(core, 4);
        CodeContext* innerCx = newCodeContext(core, 3);
        MethodFrame content, library, callback;
        content.enter(core, newEnv(core, false, 5, contentCx));
        library.enter(core, newEnv(core, true, 18, libCx));
        // Content calling library code: the content still answers.
        EXPECT_EQ(core->findCodeContext(), contentCx);
        EXPECT_EQ(core->currentBugCompatibility(), contentCx->bugCompatibility());
        EXPECT_EQ(core->currentApiVersion(), 5);
        EXPECT_EQ(core->findPublicNamespace(), core->publicNamespaces->nsAt(5));
        // The library calling back into content: the innermost content answers.
        callback.enter(core, newEnv(core, false, 7, innerCx));
        EXPECT_EQ(core->findCodeContext(), innerCx);
        EXPECT_EQ(core->currentBugCompatibility(), innerCx->bugCompatibility());
        EXPECT_EQ(core->currentApiVersion(), 7);
        callback.exit(core);
        library.exit(core);
        content.exit(core);
        EXPECT_EQ(core->currentMethodFrame, nullptr);
    });
}

TEST_F(MethodFrameTest, CodeContextFramesAnswerAndEmptyFramesArePassedOver)
{
    withCore([&](AvmCore* core) {
        CodeContext* pushed = newCodeContext(core, 4);
        MethodFrame native, library, empty;
        native.enter(core, pushed);
        library.enter(core, newEnv(core, true, 18, nullptr));
        empty.enter(core, static_cast<MethodEnv*>(nullptr));
        EXPECT_EQ(core->findCodeContext(), pushed);
        EXPECT_EQ(core->currentBugCompatibility(), pushed->bugCompatibility());
        // API versions come from content methods only.
        EXPECT_EQ(core->currentApiVersion(), core->defaultApiVersion());
        empty.exit(core);
        library.exit(core);

        // Content without a code context inside the pushed frame answers
        // null: its own (missing) context, and the core's default flags.
        MethodFrame content;
        content.enter(core, newEnv(core, false, 2, nullptr));
        EXPECT_EQ(core->findCodeContext(), nullptr);
        EXPECT_EQ(core->currentBugCompatibility(), core->defaultBugCompatibility);
        content.exit(core);
        native.exit(core);
    });
}

TEST_F(MethodFrameTest, CurrentDxnsWalk)
{
    withCore([&](AvmCore* core) {
        Namespace* scopeNs = core->newNamespace(core->newStringLatin1("urn:scope")->toAtom());
        MethodFrame cx;
        cx.enter(core, newCodeContext(core, 1));
        // Every frame passed over: none.
        EXPECT_EQ(core->currentDxns(), nullptr);
        MethodFrame library;
        library.enter(core, newEnv(core, true, 18, nullptr, scopeNs));
        // Any method frame, builtin or not, answers with its scope's.
        EXPECT_EQ(core->currentDxns(), scopeNs);
        library.exit(core);
        cx.exit(core);
    });
}

TEST_F(MethodFrameTest, SetDxnsIsVisibleInItsFrameOnly)
{
    withCore([&](AvmCore* core) {
        Namespace* outerNs = core->newNamespace(core->newStringLatin1("urn:outer")->toAtom());
        MethodFrame outer, inner;
        outer.enter(core, newEnv(core, false, 3, nullptr, outerNs));
        inner.enter(core, newEnv(core, false, 3, nullptr));

        EXPECT_EQ(setDxns(core, &inner, core->constant(kstr_empty)), &inner);
        Namespace* ns = core->currentDxns();
        ASSERT_NE(ns, nullptr);
        EXPECT_TRUE(inner.hasDxns());
        EXPECT_EQ(ns, inner.dxns);
        EXPECT_EQ(ns->getURI()->length(), 0);
        ASSERT_TRUE(isStringPtr(ns->getPrefix()));
        EXPECT_EQ(atomToString(ns->getPrefix())->length(), 0);
        EXPECT_EQ(ns->getKind(), uint32_t(Namespace::NS_Public));
        EXPECT_EQ(ns->getApiVersion(), AvmCore::apiVersionCell(3, core->apiVersionSeries));
        EXPECT_EQ(inner.env(), inner.env()); // the tag bit leaves the environment readable
        EXPECT_NE(inner.env(), nullptr);

        inner.exit(core);
        EXPECT_EQ(core->currentDxns(), outerNs);

        // A non-empty URI has no prefix; the late form interns the value's text.
        setDxns(core, &outer, core->newStringLatin1("urn:x"));
        EXPECT_EQ(outer.dxns->getPrefix(), undefinedAtom);
        EXPECT_EQ(text(outer.dxns->getURI()), "urn:x");
        setDxnsLate(core, &outer, intToAtom(core, 42));
        EXPECT_EQ(text(core->currentDxns()->getURI()), "42");
        outer.exit(core);
    });
}

// ---- call stacks

TEST_F(MethodFrameTest, LabelledNodesNestAndExitRestoresTheHead)
{
    withCore([&](AvmCore* core) {
        String* label = core->internStringLatin1("[mark]");
        CallStackNode a(core, label);
        EXPECT_EQ(a.depth, 1);
        {
            CallStackNode b(core, label);
            CallStackNode c(core, label);
            EXPECT_EQ(b.depth, 2);
            EXPECT_EQ(c.depth, 3);
            EXPECT_EQ(core->callStack, &c);
            c.exit();
            EXPECT_EQ(core->callStack, &b);
            c.exit(); // unlinked: nothing
            EXPECT_EQ(core->callStack, &b);
        }
        EXPECT_EQ(core->callStack, &a);
        // Without a label the node stays unlinked.
        CallStackNode quiet;
        quiet.init(core, nullptr);
        EXPECT_EQ(quiet.core, nullptr);
        EXPECT_EQ(core->callStack, &a);
    });
}

TEST_F(MethodFrameTest, StackTraceFormat)
{
    withCore([&](AvmCore* core) {
        MethodEnv* env = newEnv(core, false, 0, nullptr);
        const std::string name = text(core->toErrorString(env->method));
        intptr_t pc = 1;
        const std::string line = "\tat " + name;

        // 100 frames without files: 64 lines.
        {
            CallStackNode nodes[100];
            for (int i = 0; i < 100; i++)
                nodes[i].initMethodFrame(env, nullptr, nullptr, &pc);
            std::string expected = line;
            for (int i = 1; i < 64; i++)
                expected += "\n" + line;
            EXPECT_EQ(text(core->newStackTrace()->format(core)), expected);
            // The array's destructors unlink the nodes, last first.
        }
        EXPECT_EQ(core->callStack, nullptr);

        // A label frame innermost is skipped but leaves its line break; native
        // entries are skipped; a file adds "[file:line]".
        CallStackNode bottom;
        bottom.initMethodFrame(env, nullptr, nullptr, &pc);
        bottom.filename = core->internStringLatin1("D:\\src;com\\foo;Bar.as");
        bottom.linenum = 7;
        CallStackNode native;
        native.initNativeFrame(core, 0x1234, 0x5678, 3);
        CallStackNode label(core, core->internStringLatin1("[label]"));
        StackTrace* trace = core->newStackTrace();
        EXPECT_EQ(trace->depth, 3);
        String* first = trace->format(core);
        EXPECT_EQ(text(first), "\n" + line + "[D:\\src\\com\\foo\\Bar.as:7]");
        EXPECT_EQ(trace->format(core), first);

        // An empty call stack gives an empty text.
        label.exit();
        native.exit();
        bottom.exit();
        EXPECT_EQ(text(core->newStackTrace()->format(core)), "");
    });
}

TEST_F(MethodFrameTest, FileNameConversion)
{
    withCore([&](AvmCore* core) {
        const struct {
            const char* in;
            const char* out;
        } cases[] = {
            { "D:\\src;com\\foo;Bar.as", "D:\\src\\com\\foo\\Bar.as" },
            { "src;pkg;A.as", "src/pkg/A.as" },
            { "src/;A.as", "src/A.as" },
            { "a;;b", "a/b" },
            { ";a", "/a" },
            { "plain.as", "plain.as" },
            { "", "" },
        };
        for (const auto& c : cases)
            EXPECT_EQ(text(StackTrace::convertFileName(core, core->newStringLatin1(c.in))), c.out) << c.in;
    });
}

// Links n method frames with files only this trace will hold, captures the
// trace and unlinks them again.
constexpr int kFreshFrames = 1200;

// Not instrumented: the collector scans this frame word by word, and the
// sanitizer's guard zones around the arrays must not be in it.
__attribute__((noinline, no_sanitize("address"))) StackTrace* captureWithFreshFiles(AvmCore* core, MethodEnv* env, int n)
{
    // On the stack, where the collector sees the names until the capture.
    CallStackNode nodes[kFreshFrames];
    if (n > kFreshFrames)
        n = kFreshFrames;
    static intptr_t pc = 1;
    for (int i = 0; i < n; i++) {
        nodes[i].initMethodFrame(env, nullptr, nullptr, &pc);
        char name[32];
        snprintf(name, sizeof(name), "file%d.as", i);
        nodes[i].filename = core->newStringLatin1(name);
        nodes[i].linenum = i;
    }
    StackTrace* trace = core->newStackTrace();
    for (int i = n - 1; i >= 0; i--) {
        nodes[i].filename = nullptr;
        nodes[i].exit();
    }
    return trace;
}

TEST_F(MethodFrameTest, TraceKeepsItsFileNamesThroughACollection)
{
    withCore([&](AvmCore* core) {
        MethodEnv* env = newEnv(core, false, 0, nullptr);
        StackTrace* trace = captureWithFreshFiles(core, env, 1200);
        gc->collect();
        gc->collect();
        EXPECT_EQ(trace->depth, 1200);
        const std::string formatted = text(trace->format(core));
        const std::string name = text(core->toErrorString(env->method));
        // Innermost first, 64 frames.
        EXPECT_EQ(formatted.substr(0, formatted.find('\n')), "\tat " + name + "[file1199.as:1199]");
        EXPECT_NE(formatted.find("[file1136.as:1136]"), std::string::npos);
        EXPECT_EQ(formatted.find("[file1135.as:1135]"), std::string::npos);
    });
}

} // namespace
} // namespace tervinxTest

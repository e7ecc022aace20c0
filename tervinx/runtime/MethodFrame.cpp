#include "tervinx/runtime/Exception.h"

#include "tervinx/runtime/AtomConversions.h"
#include "tervinx/runtime/AvmCore.h"
#include "tervinx/runtime/MethodInfo.h"
#include "tervinx/runtime/Namespace.h"
#include "tervinx/runtime/String.h"
#include "tervinx/runtime/VTable.h"

namespace tervinx {

void MethodFrame::enter(AvmCore* core, MethodEnv* e)
{
    next = core->currentMethodFrame;
    envOrCodeContext = reinterpret_cast<uintptr_t>(e);
    dxns = nullptr;
    core->currentMethodFrame = this;
}

void MethodFrame::enter(AvmCore* core, CodeContext* cx)
{
    next = core->currentMethodFrame;
    envOrCodeContext = reinterpret_cast<uintptr_t>(cx) | kIsCodeContext;
    dxns = nullptr;
    core->currentMethodFrame = this;
}

void MethodFrame::exit(AvmCore* core) { core->currentMethodFrame = next; }

namespace {

// What the walks see in one frame.
enum FrameKind { kEmpty, kCodeContextFrame, kBuiltinMethod, kContentMethod };

FrameKind frameKind(const MethodFrame* f)
{
    if ((f->envOrCodeContext & ~uintptr_t(MethodFrame::kTagMask)) == 0)
        return kEmpty;
    if (f->envOrCodeContext & MethodFrame::kIsCodeContext)
        return kCodeContextFrame;
    const MethodEnv* env = f->env();
    const MethodInfo* info = env->method;
    // A method without a pool cannot say which content it is: it answers
    // nothing, like library code.
    if (!info || !info->pool || info->pool->isBuiltin)
        return kBuiltinMethod;
    return kContentMethod;
}

// The code context of the innermost code-context frame or non-builtin
// method, whichever comes first; found tells whether either exists.
CodeContext* innermostCodeContext(const AvmCore* core, bool* found)
{
    for (const MethodFrame* f = core->currentMethodFrame; f; f = f->next) {
        switch (frameKind(f)) {
        case kCodeContextFrame:
            *found = true;
            return f->cx();
        case kContentMethod: {
            *found = true;
            AbcEnv* abcEnv = f->env()->abcEnv();
            return abcEnv ? abcEnv->codeContext : nullptr;
        }
        default:
            break;
        }
    }
    *found = false;
    return nullptr;
}

} // namespace

CodeContext* AvmCore::findCodeContext() const
{
    bool found;
    return innermostCodeContext(this, &found);
}

BugCompatibility* AvmCore::currentBugCompatibility() const
{
    bool found;
    CodeContext* cx = innermostCodeContext(this, &found);
    if (cx) {
        BugCompatibility* b = cx->bugCompatibility();
        if (b)
            return b;
    }
    return defaultBugCompatibility;
}

int32_t AvmCore::currentApiVersion()
{
    for (const MethodFrame* f = currentMethodFrame; f; f = f->next) {
        if (frameKind(f) == kContentMethod)
            return f->env()->method->pool->apiVersion;
    }
    return defaultApiVersion();
}

Namespace* AvmCore::findPublicNamespace()
{
    const int32_t row = currentApiVersion();
    // A row from outside the table reads as the core's own public namespace.
    if (!publicNamespaces || row < 0 || row >= kApiVersionCount)
        return publicNamespace;
    return publicNamespaces->nsAt(uint32_t(row));
}

Namespace* AvmCore::currentDxns() const
{
    const MethodFrame* f = currentMethodFrame;
    if (!f)
        return publicNamespace;
    for (; f; f = f->next) {
        if (f->hasDxns())
            return f->dxns;
        const FrameKind kind = frameKind(f);
        if (kind == kEmpty || kind == kCodeContextFrame)
            continue;
        const ScopeChain* scope = f->env()->_scope;
        return scope ? scope->getDefaultNamespace() : nullptr;
    }
    return nullptr;
}

MethodFrame* setDxns(AvmCore* core, MethodFrame* frame, String* uri)
{
    // Content passes pool strings; a missing one reads as the text "null".
    if (!uri)
        uri = core->constant(kstr_null);
    const int32_t row = core->currentApiVersion();
    const int32_t version = AvmCore::apiVersionCell(row, core->apiVersionSeries);
    const Atom prefix = uri->length() == 0 ? core->constant(kstr_empty)->toAtom() : undefinedAtom;
    Namespace* ns = Namespace::create(core->gc, prefix, uri, Namespace::NS_Public, version);
    frame->envOrCodeContext |= MethodFrame::kHasDxns;
    frame->dxns = ns;
    return frame;
}

MethodFrame* setDxnsLate(AvmCore* core, MethodFrame* frame, Atom uri)
{
    String* s = core->internAtom(uri);
    if (!s)
        s = core->internString(string(core, uri));
    return setDxns(core, frame, s);
}

} // namespace tervinx

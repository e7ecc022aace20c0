#include "tervinx/runtime/Exception.h"

#include "tervinx/runtime/AvmCore.h"
#include "tervinx/runtime/MethodInfo.h"
#include "tervinx/runtime/RCRelease.h"
#include "tervinx/runtime/String.h"
#include "tervinx/runtime/TextWriter.h"
#include "tervinx/runtime/VTable.h"
#include "vxgc/GC.h"
#include "vxgc/GCGlue.h"
#include "vxgc/WriteBarrier.h"

#include <cstring>
#include <new>

namespace tervinx {

// ---- call-stack nodes

namespace {

inline void samplerCheck(AvmCore* core) { (void)core; }

} // namespace

void CallStackNode::clear()
{
    nativeWord1 = 0;
    nativeWord2 = 0;
    core = nullptr;
    env = nullptr;
    info = nullptr;
    next = nullptr;
    label = nullptr;
    eip = nullptr;
    filename = nullptr;
    framep = nullptr;
    traits = nullptr;
    linenum = 0;
    depth = 0;
}

void CallStackNode::link(AvmCore* c)
{
    samplerCheck(c);
    core = c;
    next = c->callStack;
    c->callStack = this;
    depth = next ? next->depth + 1 : 1;
}

void CallStackNode::init(AvmCore* c, String* l)
{
    clear();
    label = l;
    if (l)
        link(c);
}

void CallStackNode::initMethodFrame(MethodEnv* e, Atom* frameValues, const uint8_t* frameTypes, const intptr_t* pc)
{
    clear();
    env = e;
    info = e->method;
    framep = frameValues;
    traits = frameTypes;
    eip = pc;
    link(info->pool->core);
}

void CallStackNode::initNativeFrame(AvmCore* c, uintptr_t word1, uintptr_t word2, int32_t line)
{
    clear();
    nativeWord1 = word1;
    nativeWord2 = word2;
    linenum = line;
    link(c);
}

void CallStackNode::initUnlinked(MethodInfo* method)
{
    clear();
    info = method;
}

void CallStackNode::exit()
{
    AvmCore* c = core;
    if (!c)
        return;
    samplerCheck(c);
    c->callStack = next;
    next = nullptr;
    core = nullptr;
}

// ---- stack traces

namespace {

constexpr uintptr_t kNativeEntry = 1;

} // namespace

StackTrace::StackTrace(int32_t d)
    : depth(d)
    , stringRep(nullptr)
{
}

StackTrace* StackTrace::create(VXgc::GC* gc, const CallStackNode* head)
{
    int32_t count = 0;
    for (const CallStackNode* n = head; n; n = n->next) {
        if (count == INT32_MAX)
            VXgc::gcAbortTooLarge();
        count++;
    }
    // Room for one element is part of the object itself.
    const size_t n = count > 1 ? size_t(count) - 1 : 0;
    if (n > (SIZE_MAX - sizeof(StackTrace)) / sizeof(Element))
        VXgc::gcAbortTooLarge();
    const int flags = VXgc::kZero | VXgc::kContainsPointers | VXgc::kFinalize | VXgc::kExactlyTraced;
    void* memory = gc->allocExtra(sizeof(StackTrace), n * sizeof(Element), flags);
    StackTrace* trace = ::new (memory) StackTrace(count);
    int32_t i = 0;
    for (const CallStackNode* node = head; node; node = node->next, i++) {
        Element& e = trace->elements[i];
        e.linenum = node->linenum;
        if (node->nativeWord1 || node->nativeWord2) {
            e.info = kNativeEntry;
            e.nameOrWord1 = node->nativeWord1;
            e.fileOrWord2 = node->nativeWord2;
        } else {
            VXgc::writeBarrier(&e.info, node->info);
            // The names are counted: the trace outlives the nodes that held
            // them.
            VXgc::writeBarrierRCInit(&e.nameOrWord1, node->label);
            VXgc::writeBarrierRCInit(&e.fileOrWord2, node->filename);
        }
    }
    return trace;
}

StackTrace::~StackTrace()
{
    VXgc::GC* gc = VXgc::GC::GetGC(this);
    for (int32_t i = 0; i < depth; i++) {
        Element& e = elements[i];
        if (e.info != kNativeEntry) {
            releaseCountedInDestructor(gc, &e.nameOrWord1);
            releaseCountedInDestructor(gc, &e.fileOrWord2);
        }
        e.info = 0;
    }
    releaseCountedInDestructor(gc, reinterpret_cast<uintptr_t*>(&stringRep));
    depth = 0;
}

bool StackTrace::gcTrace(VXgc::GC* gc, size_t cursor)
{
    if (cursor == 0)
        gc->markExactPointer(stringRep);
    return VXgc::traceSlice(cursor, depth > 0 ? size_t(depth) : 0, [&](size_t i) {
        const Element& e = elements[i];
        gc->markExactPointer(reinterpret_cast<const void*>(e.info & ~uintptr_t(7)));
        // A native entry's words are the host's, not collected pointers.
        if (e.info != kNativeEntry)
            gc->markExactPointer(reinterpret_cast<const void*>(e.fileOrWord2 & ~uintptr_t(7)));
    });
}

void StackTrace::writeFileName(TextWriter& w, String* name)
{
    if (!name)
        return;
    const int32_t length = name->length();
    uint16_t separator = '/';
    for (int32_t i = 0; i < length; i++) {
        if (name->charAt(i) == '\\') {
            separator = '\\';
            break;
        }
    }
    bool afterSeparator = false;
    for (int32_t i = 0; i < length; i++) {
        const uint16_t c = name->charAt(i);
        if (c == ';') {
            if (!afterSeparator) {
                w.writeCodePoint(separator);
                afterSeparator = true;
            }
            continue;
        }
        w.writeCodePoint(c);
        afterSeparator = c == '/' || c == '\\';
    }
}

String* StackTrace::convertFileName(AvmCore* core, String* name)
{
    TextBuffer buffer;
    TextWriter w(&buffer);
    w.core = core;
    writeFileName(w, name);
    return buffer.toString(core);
}

String* StackTrace::format(AvmCore* core)
{
    if (stringRep)
        return stringRep;
    const int32_t n = depth < kMaxFormattedFrames ? depth : kMaxFormattedFrames;
    String* text;
    if (n <= 0) {
        text = core->constant(kstr_empty);
    } else {
        TextBuffer buffer;
        TextWriter w(&buffer);
        w.core = core;
        for (int32_t i = 0; i < n; i++) {
            const Element& e = elements[i];
            if (e.info == 0 || e.info == kNativeEntry)
                continue;
            if (i > 0)
                w.writeChars("\n");
            w.writeChars("\tat ");
            reinterpret_cast<const MethodInfo*>(e.info)->print(w);
            if (String* file = reinterpret_cast<String*>(e.fileOrWord2)) {
                w.writeChars("[");
                writeFileName(w, file);
                w.writeChars(":");
                w.writeInt(e.linenum);
                w.writeChars("]");
            }
        }
        text = buffer.toString(core);
    }
    VXgc::writeBarrierRC(&stringRep, text);
    return stringRep;
}

StackTrace* AvmCore::newStackTrace() { return StackTrace::create(gc, callStack); }

} // namespace tervinx

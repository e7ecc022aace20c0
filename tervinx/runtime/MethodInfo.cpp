#include "tervinx/runtime/MethodInfo.h"

#include "tervinx/runtime/AvmCore.h"
#include "tervinx/runtime/Namespace.h"
#include "tervinx/runtime/RCRelease.h"
#include "tervinx/runtime/String.h"
#include "tervinx/runtime/TextWriter.h"
#include "tervinx/runtime/Traits.h"
#include "vxgc/GC.h"
#include "vxgc/GCHeap.h"
#include "vxgc/WriteBarrier.h"

#include <new>

namespace tervinx {

namespace {
constexpr int kExactFlags = VXgc::kZero | VXgc::kContainsPointers | VXgc::kFinalize | VXgc::kExactlyTraced;

// Objects may be allocated black while marking runs: stores made by a
// constructor must then be seen by the marker.
inline void constructed(VXgc::GC* gc, const void* object)
{
    if (gc->marking())
        gc->writeBarrierTrap(object);
}
} // namespace

// ---------------------------------------------------------------------------
// AbcPool

AbcPool::AbcPool(AvmCore* core_, bool isBuiltin_, int32_t apiVersion_)
    : core(core_)
    , isBuiltin(isBuiltin_)
    , apiVersion(apiVersion_)
{
}

AbcPool* AbcPool::create(AvmCore* core, bool isBuiltin, int32_t apiVersion)
{
    AbcPool* pool = ::new (core->gc->alloc(sizeof(AbcPool), kExactFlags)) AbcPool(core, isBuiltin, apiVersion);
    constructed(core->gc, pool);
    return pool;
}

void AbcPool::setCounted(void* slot, const void* value) { VXgc::writeBarrierRC(slot, value); }

AbcPool::~AbcPool()
{
    VXgc::GC* gc = VXgc::GC::GetGC(this);
    if (m_strings) {
        for (uint32_t i = 0; i < constantStringCount; i++)
            releaseCountedInDestructor(gc, reinterpret_cast<uintptr_t*>(&m_strings[i]));
    }
    if (cpool_ns) {
        for (uint32_t i = 0; i < constantNsCount; i++)
            releaseCountedInDestructor(gc, reinterpret_cast<uintptr_t*>(&cpool_ns[i]));
    }
    if (m_boxedConstants) {
        for (uint32_t i = 0; i < constantIntCount + constantUIntCount; i++)
            m_boxedConstants[i] = 0; // boxed numbers are collected, not counted
    }
}

bool AbcPool::gcTrace(VXgc::GC* gc, size_t cursor)
{
    // The fixed part on the first call, then the tables in slices.
    if (cursor == 0) {
        gc->markExactPointer(domain);
        gc->markExactPointer(abcStart);
        gc->markExactPointer(cpool_int);
        gc->markExactPointer(cpool_uint);
        gc->markExactPointer(cpool_double);
        gc->markExactPointer(cpool_ns);
        gc->markExactPointer(cpool_ns_set);
        gc->markExactPointer(cpool_mn_offsets);
        gc->markExactPointer(metadata_infos);
        gc->markExactPointer(m_strings);
        gc->markExactPointer(m_stringOffsets);
        gc->markExactPointer(m_boxedConstants);
        gc->markExactPointer(methods);
        gc->markExactPointer(cinits);
        gc->markExactPointer(scripts);
        gc->markExactPointer(m_methodNames);
        gc->markExactPointer(namedTraits);
    }
    // The pointer tables are collected arrays of their own, traced by their
    // entries here so that each is visited once.
    const size_t strings = m_strings ? constantStringCount : 0;
    const size_t nss = cpool_ns ? constantNsCount : 0;
    const size_t sets = cpool_ns_set ? constantNsSetCount : 0;
    const size_t doubles = cpool_double ? constantDoubleCount : 0;
    const size_t ms = methods ? methodCount : 0;
    const size_t cs = cinits ? classCount : 0;
    const size_t ss = scripts ? scriptCount : 0;
    const size_t boxes = m_boxedConstants ? size_t(constantIntCount) + constantUIntCount : 0;
    const size_t total = strings + nss + sets + doubles + ms + cs + ss + boxes;
    return VXgc::traceSlice(cursor, total, [&](size_t i) {
        if (i < strings)
            return gc->markExactPointer(m_strings[i]);
        i -= strings;
        if (i < nss)
            return gc->markExactPointer(cpool_ns[i]);
        i -= nss;
        if (i < sets)
            return gc->markExactPointer(cpool_ns_set[i]);
        i -= sets;
        if (i < doubles)
            return gc->markExactPointer(cpool_double[i]);
        i -= doubles;
        if (i < ms)
            return gc->markExactPointer(methods[i]);
        i -= ms;
        if (i < cs)
            return gc->markExactPointer(cinits[i]);
        i -= cs;
        if (i < ss)
            return gc->markExactPointer(scripts[i]);
        i -= ss;
        gc->markExactAtom(m_boxedConstants[i]);
    });
}

// ---------------------------------------------------------------------------
// ExceptionHandlerTable

ExceptionHandlerTable::ExceptionHandlerTable(int32_t count)
    : exception_count(count)
{
}

ExceptionHandlerTable* ExceptionHandlerTable::create(VXgc::GC* gc, int32_t count)
{
    if (count < 0 || size_t(count) > (size_t(0x7FFFFFFF) - sizeof(ExceptionHandlerTable)) / sizeof(ExceptionHandler))
        VXgc::GCHeap::abortTooLarge();
    const size_t extra = count > 1 ? size_t(count - 1) * sizeof(ExceptionHandler) : 0;
    return ::new (gc->allocExtra(sizeof(ExceptionHandlerTable), extra, kExactFlags)) ExceptionHandlerTable(count);
}

bool ExceptionHandlerTable::gcTrace(VXgc::GC* gc, size_t cursor)
{
    return VXgc::traceSlice(cursor, size_t(exception_count), [&](size_t i) {
        gc->markExactPointer(exceptions[i].traits);
        gc->markExactPointer(exceptions[i].scopeTraits);
    });
}

// ---------------------------------------------------------------------------
// MethodInfo

MethodInfo::MethodInfo(AbcPool* pool_, int32_t id, String* /*name*/, NativeInvoker native, uint32_t abcFlags_)
    : pool(pool_)
    , method_id(id)
    , name(nullptr)
    , declaringTraits(nullptr)
    , exceptions(nullptr)
    , invoker(native)
    , typedEntry(nullptr)
    , abcFlags(abcFlags_)
    , flags(native ? (kNative | kNeedsDxns) : 0)
    , info_pos(nullptr)
    , body_pos(nullptr)
    , activationTraits(nullptr)
    , signature(nullptr)
    , declaringScope(nullptr)
{
}

MethodInfo* MethodInfo::create(AbcPool* pool, int32_t id, String* name, NativeInvoker native, uint32_t abcFlags)
{
    VXgc::GC* gc = pool ? pool->core->gc : (name ? VXgc::GC::GetGC(name) : nullptr);
    if (!gc)
        return nullptr;
    MethodInfo* m = ::new (gc->alloc(sizeof(MethodInfo), kExactFlags)) MethodInfo(pool, id, name, native, abcFlags);
    constructed(gc, m);
    VXgc::writeBarrierRC(&m->name, name);
    return m;
}

MethodInfo::~MethodInfo()
{
    releaseCountedInDestructor(VXgc::GC::GetGC(this), reinterpret_cast<uintptr_t*>(&name));
}

bool MethodInfo::gcTrace(VXgc::GC* gc, size_t /*cursor*/)
{
    gc->markExactPointer(pool);
    gc->markExactPointer(name);
    gc->markExactPointer(declaringTraits);
    gc->markExactPointer(exceptions);
    gc->markExactPointer(activationTraits);
    gc->markExactPointer(signature);
    gc->markExactPointer(declaringScope);
    return false;
}

void MethodInfo::setSignature(MethodSignature* s) { VXgc::writeBarrier(&signature, s); }
void MethodInfo::setActivationTraits(Traits* t) { VXgc::writeBarrier(&activationTraits, t); }
void MethodInfo::setDeclaringScope(const ScopeTypeChain* chain) { VXgc::writeBarrier(&declaringScope, chain); }

// ---------------------------------------------------------------------------
// MethodSignature

MethodSignature::MethodSignature(int32_t paramCount, int32_t optionalCount, uint32_t abcFlags)
    : m_paramCount(paramCount)
    , m_optionalCount(optionalCount)
    , m_abcFlags(abcFlags)
    , m_returnTraits(nullptr)
{
}

MethodSignature* MethodSignature::create(VXgc::GC* gc, int32_t paramCount, int32_t optionalCount, uint32_t abcFlags)
{
    // Counts come from a block: the reader bounds them by its bytes.
    if (paramCount < 0 || optionalCount < 0 || optionalCount > paramCount || paramCount > 0x0FFFFFFF)
        VXgc::GCHeap::abortTooLarge();
    const size_t extra = size_t(paramCount) * sizeof(Traits*);
    MethodSignature* ms = ::new (gc->allocExtra(sizeof(MethodSignature), extra, kExactFlags))
        MethodSignature(paramCount, optionalCount, abcFlags);
    constructed(gc, ms);
    return ms;
}

bool MethodSignature::gcTrace(VXgc::GC* gc, size_t cursor)
{
    if (cursor == 0)
        gc->markExactPointer(m_returnTraits);
    return VXgc::traceSlice(cursor, size_t(m_paramCount) + 1, [&](size_t i) { gc->markExactPointer(m_args[i]); });
}

bool MethodSignature::argcOk(int32_t argc) const
{
    return argc >= m_paramCount - m_optionalCount && (argc <= m_paramCount || allowExtraArgs());
}

void MethodSignature::setReturnTraits(Traits* t) { VXgc::writeBarrier(&m_returnTraits, t); }
void MethodSignature::setParamTraits(int32_t i, Traits* t) { VXgc::writeBarrier(&m_args[i], t); }

String* MethodInfo::getMethodName() const
{
    AvmCore* core = pool ? pool->core : AvmCore::coreOf(VXgc::GC::GetGC(this));
    if (!core)
        return nullptr;
    if (!name)
        return String::concatStrings(core->newStringLatin1("MethodInfo-"), core->intToString(method_id));
    String* result = name;
    if (declaringTraits && declaringTraits->name) {
        // Methods of classes read "Class/name", accessors "Class/get name".
        String* owner = declaringTraits->name;
        String* uri = declaringTraits->ns ? declaringTraits->ns->getURI() : nullptr;
        if (uri && uri->length() > 0)
            owner = String::concatStrings(String::concatStrings(uri, core->newStringLatin1("::")), owner);
        const char* accessor = (flags & kGetter) ? "/get " : (flags & kSetter) ? "/set " : "/";
        result = String::concatStrings(String::concatStrings(owner, core->newStringLatin1(accessor)), name);
    }
    return result;
}

void MethodInfo::print(TextWriter& w) const
{
    w.writeString(getMethodName());
}

// ---------------------------------------------------------------------------
// AbcEnv

AbcEnv::AbcEnv(AbcPool* pool_, CodeContext* codeContext_, AvmCore* core_, uint32_t methodCount)
    : pool(pool_)
    , codeContext(codeContext_)
    , invocationCounts(nullptr)
    , domainEnv(nullptr)
    , core(core_)
    , m_methodCount(methodCount)
{
}

AbcEnv* AbcEnv::create(AbcPool* pool, CodeContext* codeContext)
{
    VXgc::GC* gc = pool ? pool->core->gc : (codeContext ? VXgc::GC::GetGC(codeContext) : nullptr);
    if (!gc)
        return nullptr;
    AvmCore* core = pool ? pool->core : AvmCore::coreOf(gc);
    // The method count was bounded by the block's length when it was read.
    const uint32_t methods = pool ? pool->methodCount : 0;
    const size_t extra = methods > 1 ? size_t(methods - 1) * sizeof(MethodEnv*) : 0;
    AbcEnv* env = ::new (gc->allocExtra(sizeof(AbcEnv), extra, kExactFlags)) AbcEnv(pool, codeContext, core, methods);
    constructed(gc, env);
    if (core && core->debugger() && methods) {
        uint64_t* counts = static_cast<uint64_t*>(gc->alloc(size_t(methods) * sizeof(uint64_t), VXgc::kZero));
        VXgc::writeBarrier(&env->invocationCounts, counts);
    }
    return env;
}

void AbcEnv::setMethod(uint32_t i, MethodEnv* env)
{
    if (i < m_methodCount)
        VXgc::writeBarrier(&m_methods[i], env);
}

bool AbcEnv::gcTrace(VXgc::GC* gc, size_t cursor)
{
    if (cursor == 0) {
        gc->markExactPointer(pool);
        gc->markExactPointer(codeContext);
        gc->markExactPointer(invocationCounts);
        gc->markExactPointer(domainEnv);
    }
    return VXgc::traceSlice(cursor, m_methodCount, [&](size_t i) { gc->markExactPointer(m_methods[i]); });
}

} // namespace tervinx

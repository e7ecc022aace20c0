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
    return ::new (core->gc->alloc(sizeof(AbcPool), kExactFlags)) AbcPool(core, isBuiltin, apiVersion);
}

bool AbcPool::gcTrace(VXgc::GC* /*gc*/, size_t /*cursor*/)
{
    // The core is a root of its own; nothing else is held yet.
    return false;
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
    , abcFlags(abcFlags_)
    , flags(native ? (kNative | kNeedsDxns) : 0)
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
    return false;
}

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

AbcEnv::AbcEnv(AbcPool* pool_, CodeContext* codeContext_)
    : pool(pool_)
    , codeContext(codeContext_)
{
}

AbcEnv* AbcEnv::create(AbcPool* pool, CodeContext* codeContext)
{
    VXgc::GC* gc = pool ? pool->core->gc : (codeContext ? VXgc::GC::GetGC(codeContext) : nullptr);
    if (!gc)
        return nullptr;
    AbcEnv* env = ::new (gc->alloc(sizeof(AbcEnv), kExactFlags)) AbcEnv(pool, codeContext);
    constructed(gc, env);
    return env;
}

bool AbcEnv::gcTrace(VXgc::GC* gc, size_t /*cursor*/)
{
    gc->markExactPointer(pool);
    gc->markExactPointer(codeContext);
    return false;
}

} // namespace tervinx

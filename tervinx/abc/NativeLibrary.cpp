#include "tervinx/abc/NativeLibrary.h"

#include "tervinx/runtime/AvmCore.h"
#include "tervinx/runtime/ErrorClass.h"
#include "tervinx/runtime/Toplevel.h"
#include "tervinx/runtime/VTable.h"
#include "tervinx/abc/AbcBytes.h"
#include "tervinx/abc/AbcParser.h"

namespace tervinx {

namespace {

// The entry of a native method the library declares but does not provide.
Atom unimplementedNative(MethodEnv* env, int32_t /*argc*/, Atom* /*args*/)
{
    Toplevel* toplevel = env->toplevel();
    toplevel->throwError(abc::kNotImplementedError, env->method->getMethodName());
}

constexpr int32_t kLibraryApiVersion = 18;

} // namespace

NativeLibrary::NativeLibrary(AvmCore* core_, const char* const* versionedURIs, const uint8_t* abc_, uint32_t length_,
                             const NativeMethodRow* methods, const NativeClassRow* classes)
    : core(core_)
    , abc(abc_)
    , length(length_)
    , m_methods(methods)
    , m_classes(classes)
{
    if (versionedURIs)
        core->addVersionedURIs(versionedURIs);
}

AbcPool* NativeLibrary::load(Domain* domain, Toplevel* toplevel) const
{
    return AbcParser::decodeAbc(core, abc, length, toplevel, domain, this, kLibraryApiVersion);
}

NativeInvoker NativeLibrary::methodEntry(uint32_t i) const
{
    for (const NativeMethodRow* r = m_methods; r && r->methodIndex >= 0; r++) {
        if (uint32_t(r->methodIndex) == i)
            return r->invoker ? r->invoker : unimplementedNative;
        if (uint32_t(r->methodIndex) > i)
            break;
    }
    return unimplementedNative;
}

const NativeClassRow* NativeLibrary::classEntry(uint32_t i) const
{
    for (const NativeClassRow* r = m_classes; r && r->classIndex >= 0; r++) {
        if (uint32_t(r->classIndex) == i)
            return r;
        if (uint32_t(r->classIndex) > i)
            break;
    }
    return nullptr;
}

} // namespace tervinx

#include "ObjectTestSupport.h"

#include "tervinx/runtime/ScriptObject.h"

#include <cstdio>

namespace tervinxTest {

using namespace tervinx;

namespace {

// The builtin error class whose instances have exactly the thrown object's
// traits; -1 when none does (or the value is no object).
int32_t errorClassIndexOf(AvmCore* core, Atom value)
{
    if (!isObjectPtr(value))
        return -1;
    ScriptObject* obj = atomToScriptObject(value);
    Toplevel* toplevel = obj->toplevel();
    if (!toplevel || !toplevel->builtinClasses)
        return -1;
    (void)core;
    for (int32_t i = abcclass_Error; i <= abcclass_EOFError; i++) {
        ClassClosure* cls = toplevel->builtinClasses->peek(i);
        if (cls && cls->ivtable() && cls->ivtable()->traits == obj->traits())
            return i;
    }
    return -1;
}

__attribute__((noinline)) void runGuarded(const std::function<void()>* body) { (*body)(); }

} // namespace

Thrown catchScriptError(AvmCore* core, const std::function<void()>& body)
{
    Thrown result;
    ExceptionFrame ef;
    TRY(core, ef) { runGuarded(&body); }
    CATCH(ef)
    {
        Exception* e = core->exceptionAddr;
        result.threw = true;
        result.value = e->atom;
        result.classIndex = errorClassIndexOf(core, e->atom);
        const bool isError = core->traits.error_itraits && isObjectPtr(e->atom) &&
            AvmCore::istype(e->atom, core->traits.error_itraits) &&
            atomToScriptObject(e->atom)->traits()->nativeSize >= sizeof(ErrorObject);
        if (isError)
            result.errorID = static_cast<ErrorObject*>(atomToScriptObject(e->atom))->errorID();
    }
    END_CATCH(ef)
    return result;
}

std::vector<uint8_t> readFileBytes(const std::string& path)
{
    std::vector<uint8_t> data;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0)
            data.insert(data.end(), buffer, buffer + n);
        std::fclose(f);
    }
    return data;
}

} // namespace tervinxTest

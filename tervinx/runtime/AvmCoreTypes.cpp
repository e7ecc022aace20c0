// The core's type questions on atoms.

#include "tervinx/runtime/AvmCore.h"

#include "tervinx/runtime/ScriptObject.h"
#include "tervinx/runtime/Traits.h"

namespace tervinx {

bool AvmCore::istype(Atom a, Traits* t)
{
    if (!t)
        return true;
    // The acceptance table answers for every kind alone, and for objects
    // whenever the type is Object.
    if (atomIsOfBuiltinKind(a, t->builtinType))
        return true;
    if (!isObjectPtr(a))
        return false;
    Traits* actual = atomToScriptObject(a)->traits();
    return actual && actual->subtypeof(t);
}

bool AvmCore::atomIsBuiltinType(Atom a, int builtinType)
{
    return isObjectPtr(a) && atomToScriptObject(a)->traits()->builtinType == builtinType;
}

bool AvmCore::atomBuiltinTypeInMask(Atom a, uint32_t mask)
{
    if (!isObjectPtr(a))
        return false;
    const uint8_t bt = atomToScriptObject(a)->traits()->builtinType;
    return bt < 32 && (mask & (1u << bt)) != 0;
}

bool AvmCore::atomHasObjectKeys(Atom a)
{
    return isObjectPtr(a) && (atomToScriptObject(a)->traits()->flags & Traits::kHasObjectKeys) != 0;
}

// The text forms of names, types and methods (toErrorString, formatAtom)
// live beside the error messages in AvmCoreErrors.cpp.

} // namespace tervinx

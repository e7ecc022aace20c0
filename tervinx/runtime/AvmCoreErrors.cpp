#include "tervinx/runtime/AvmCore.h"

#include "tervinx/runtime/ErrorMessages.h"
#include "tervinx/runtime/MethodInfo.h"
#include "tervinx/runtime/Namespace.h"
#include "tervinx/runtime/ObjectCache.h"
#include "tervinx/runtime/String.h"
#include "tervinx/runtime/TextWriter.h"
#include "tervinx/runtime/Traits.h"

namespace tervinx {

String* AvmCore::getErrorMessage(int32_t id) { return ErrorMessages::getErrorMessage(this, id, m_debugger != nullptr); }

String* AvmCore::formatErrorMessage(int32_t id, String* a1, String* a2, String* a3)
{
    // Through the virtual operation, so that the player's table applies.
    String* message = getErrorMessage(id);
    return ErrorMessages::formatErrorMessage(this, message, a1, a2, a3);
}

String* AvmCore::toErrorString(const Multiname* m) { return ErrorMessages::toErrorStringMultiname(this, m); }

String* AvmCore::toErrorString(const Traits* t)
{
    if (!t)
        return constant(kstr_asterisk);
    TextBuffer buffer;
    TextWriter w(&buffer);
    w.core = this;
    // A class object's traits extend Class: name the class it makes.
    if (traits.class_itraits && t->base == traits.class_itraits) {
        w.writeChars("class ");
        if (t->itraits)
            t = t->itraits;
    }
    Namespace* ns = t->ns;
    if (ns && ns->getURI() && ns->getURI()->length() > 0) {
        w.writeNamespace(ns);
        w.writeChars(".");
    }
    if (t->name)
        w.writeString(t->name);
    else
        w.writeChars("(null)");
    return buffer.toString(this);
}

String* AvmCore::toErrorString(const MethodInfo* m)
{
    if (!m)
        return constant(kstr_empty);
    TextBuffer buffer;
    TextWriter w(&buffer);
    w.core = this;
    m->print(w);
    return buffer.toString(this);
}

String* AvmCore::formatAtom(Atom a) { return ErrorMessages::formatAtom(this, a); }

void AvmCore::setCacheSize(uint32_t bindings, uint32_t metadata, uint32_t signatures)
{
    if (config.verbose) {
        TextWriter& w = console();
        w.writeChars("setCacheSize: bindings ");
        w.writeHex32(bindings);
        w.writeChars(" metadata ");
        w.writeHex32(metadata);
        w.writeChars("\n");
    }
    if (tbCache)
        tbCache->resize(bindings);
    if (tmCache)
        tmCache->resize(metadata);
    if (msCache)
        msCache->resize(signatures);
}

} // namespace tervinx

#include "tervinx/runtime/NamespaceSet.h"

#include "tervinx/runtime/String.h"
#include "tervinx/runtime/TextWriter.h"
#include "vxgc/GC.h"

namespace tervinx {

NamespaceSet* newSingleNamespaceSet(VXgc::GC* gc, Namespace* ns)
{
    NamespaceSet* set = NamespaceSet::create(gc, 1);
    set->setNsAt(0, ns);
    return set;
}

void formatNamespace(TextWriter& out, const Namespace* ns) { out.writeString(ns->getURI()); }

static void formatMember(TextWriter& out, const Namespace* ns)
{
    if (!ns)
        out.writeChars("null");
    else if (ns->isPublic())
        out.writeChars("public");
    else
        out.writeString(ns->getURI());
}

void formatNamespaceList(TextWriter& out, const NamespaceSet* set)
{
    for (uint32_t i = 0, n = set->count(); i < n; i++) {
        if (i > 0)
            out.writeChars(",");
        formatMember(out, set->nsAt(i));
    }
}

void formatNamespaceSet(TextWriter& out, const NamespaceSet* set)
{
    out.writeChars("{");
    formatNamespaceList(out, set);
    out.writeChars("}");
}

} // namespace tervinx

#include "tervinx/runtime/NamespaceSet.h"

#include "tervinx/runtime/String.h"
#include "vxgc/GC.h"

namespace tervinx {

NamespaceSet* newSingleNamespaceSet(VXgc::GC* gc, Namespace* ns)
{
    NamespaceSet* set = NamespaceSet::create(gc, 1);
    set->setNsAt(0, ns);
    return set;
}

void formatNamespace(NameWriter& out, const Namespace* ns) { out.writeString(ns->getURI()); }

static void formatMember(NameWriter& out, const Namespace* ns)
{
    if (!ns)
        out.writeLatin1("null");
    else if (ns->isPublic())
        out.writeLatin1("public");
    else
        out.writeString(ns->getURI());
}

void formatNamespaceList(NameWriter& out, const NamespaceSet* set)
{
    for (uint32_t i = 0, n = set->count(); i < n; i++) {
        if (i > 0)
            out.writeLatin1(",");
        formatMember(out, set->nsAt(i));
    }
}

void formatNamespaceSet(NameWriter& out, const NamespaceSet* set)
{
    out.writeLatin1("{");
    formatNamespaceList(out, set);
    out.writeLatin1("}");
}

} // namespace tervinx

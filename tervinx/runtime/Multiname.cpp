#include "tervinx/runtime/Multiname.h"

#include "tervinx/runtime/Namespace.h"
#include "tervinx/runtime/NamespaceSet.h"
#include "tervinx/runtime/String.h"
#include "tervinx/runtime/TextWriter.h"
#include "vxgc/WriteBarrier.h"

namespace tervinx {

Namespace* Multiname::getNamespace(uint32_t i) const
{
    if (!isNsset())
        return ns;
    // An index past the set answers null rather than reading beyond it.
    if (!nsset || i >= nsset->count())
        return nullptr;
    return nsset->nsAt(i);
}

uint32_t Multiname::namespaceCount() const { return isNsset() ? (nsset ? nsset->count() : 0) : 1; }

bool Multiname::isPlainPublicName() const
{
    if (isAttr() || isRuntime() || !getName())
        return false;
    if (isNsset()) {
        NamespaceSet* set = getNsset();
        return set && set->containsAnyPublicNamespace();
    }
    Namespace* space = getNamespace();
    return space && space->isPublic();
}

bool Multiname::matches(const Multiname* other) const
{
    if (other && isAttr() != other->isAttr())
        return false;
    if (!isAnyName()) {
        // Names are interned: pointer identity is string equality.
        if (!other || name != other->name)
            return false;
    } else if (!isQName()) {
        return true;
    } else if (!other) {
        return false;
    }
    if (isAnyNamespace())
        return true;
    if (!other)
        return false;
    const Namespace* theirs = other->getNamespace(0);
    if (!theirs)
        return false;
    const uintptr_t word = theirs->uriAndKind();
    if (!isNsset())
        return ns && ns->uriAndKind() == word;
    if (!nsset)
        return false;
    for (uint32_t i = 0, n = nsset->count(); i < n; i++) {
        const Namespace* member = nsset->nsAt(i);
        if (member && member->uriAndKind() == word)
            return true;
    }
    return false;
}

void Multiname::setMultiname(const Multiname& source)
{
    VXgc::writeBarrierRC(&name, source.name);
    if (isNsset() != source.isNsset()) {
        if (isNsset())
            nsset = nullptr; // sets are not counted
        else
            VXgc::writeBarrierRCClear(&ns);
    }
    if (source.isNsset())
        VXgc::writeBarrier(&nsset, source.nsset);
    else
        VXgc::writeBarrierRC(&ns, source.ns);
    flags = source.flags;
    next_index = source.next_index;
}

void Multiname::clear()
{
    VXgc::writeBarrierRCClear(&name);
    if (!isNsset())
        VXgc::writeBarrierRCClear(&ns);
    ns = nullptr;
    flags = 0;
    next_index = 0;
}

void Multiname::formatName(TextWriter& out) const
{
    if (isRtname())
        out.writeChars("[]");
    else if (name)
        out.writeString(name);
    else
        out.writeChars("*");
}

void Multiname::format(TextWriter& out, int mode) const
{
    const char* attr = isAttr() ? "@" : "";
    if (isRtns()) {
        out.writeChars(attr);
        out.writeChars("[]::");
        formatName(out);
        return;
    }
    const Namespace* single = nullptr;
    if (isQName())
        single = isNsset() ? (nsset && nsset->count() == 1 ? nsset->nsAt(0) : nullptr) : ns;
    if (single) {
        if (!single->isPublic()) {
            out.writeString(single->getURI());
            out.writeChars("::");
        }
        out.writeChars(attr);
        formatName(out);
        return;
    }
    if (isAnyNamespace()) {
        out.writeChars(attr);
        out.writeChars("*::");
        formatName(out);
        return;
    }
    if (mode > 2)
        return;
    if (mode == 0) {
        out.writeChars(attr);
        out.writeChars("{");
    }
    if (mode != 1) {
        // A plain namespace is listed as a list of one.
        if (!isNsset()) {
            if (ns->isPublic())
                out.writeChars("public");
            else
                out.writeString(ns->getURI());
        } else if (nsset) {
            formatNamespaceList(out, nsset);
        }
    }
    if (mode == 0)
        out.writeChars("}::");
    if (mode != 2)
        formatName(out);
}

void Multiname::formatQualified(TextWriter& out, const Namespace* ns, String* name, bool attr, bool hideNonPublic)
{
    if (ns->isPublic() || (hideNonPublic && ns->getKind() != 0)) {
        out.writeString(name);
        return;
    }
    if (attr)
        out.writeChars("@");
    out.writeString(ns->getURI());
    out.writeChars("::");
    out.writeString(name);
}

void writeNameWithNamespace(TextWriter& out, const Namespace* ns, String* name)
{
    if (!ns->isPublic() && ns->getKind() == 0) {
        out.writeString(ns->getURI());
        out.writeChars("::");
    }
    out.writeString(name);
}

} // namespace tervinx

#pragma once

// Namespace sets beyond the record itself (which lives beside Namespace):
// the one-member set and the text forms of namespaces and sets. Also the
// writer seam the name formatters write through until the VM's text writer
// exists.

#include "tervinx/runtime/Namespace.h"

#include <cstdint>

namespace VXgc {
class GC;
}

namespace tervinx {

class String;

// What the name formatters need of a text writer: Latin-1 text and strings.
class NameWriter {
public:
    virtual void writeLatin1(const char* text) = 0;
    virtual void writeString(String* s) = 0;

protected:
    ~NameWriter() = default;
};

// A set holding ns alone, flagged public when ns is public.
NamespaceSet* newSingleNamespaceSet(VXgc::GC* gc, Namespace* ns);

// A namespace is written as its URI.
void formatNamespace(NameWriter& out, const Namespace* ns);

// Writes "{", the members separated by ",", each "public" when it is public
// and its URI otherwise, and "}". Empty member slots are written as "null".
void formatNamespaceSet(NameWriter& out, const NamespaceSet* set);

// The members alone, as formatNamespaceSet lists them, without the braces.
void formatNamespaceList(NameWriter& out, const NamespaceSet* set);

} // namespace tervinx

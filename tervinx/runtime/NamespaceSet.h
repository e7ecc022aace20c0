#pragma once

// Namespace sets beyond the record itself (which lives beside Namespace):
// the one-member set and the text forms of namespaces and sets.

#include "tervinx/runtime/Forward.h"
#include "tervinx/runtime/Namespace.h"

#include <cstdint>

namespace tervinx {

// A set holding ns alone, flagged public when ns is public.
NamespaceSet* newSingleNamespaceSet(VXgc::GC* gc, Namespace* ns);

// A namespace is written as its URI.
void formatNamespace(TextWriter& out, const Namespace* ns);

// Writes "{", the members separated by ",", each "public" when it is public
// and its URI otherwise, and "}". Empty member slots are written as "null".
void formatNamespaceSet(TextWriter& out, const NamespaceSet* set);

// The members alone, as formatNamespaceSet lists them, without the braces.
void formatNamespaceList(TextWriter& out, const NamespaceSet* set);

} // namespace tervinx

#pragma once

// The core's intern table of namespaces: one entry per (URI and kind, API
// version); only namespaces with a non-null prefix are entered. Like the
// string table it is weak: entries the collector did not mark are dropped
// before each sweep.
//
// The live count goes down when entries are dropped, and the table is
// rebuilt smaller after a sweep that left it mostly empty, so churn of
// short-lived namespaces cannot make it double without bound.

#include "tervinx/runtime/Forward.h"

#include <cstdint>

namespace tervinx {

class NamespaceTable {
public:
    static constexpr int32_t kInitialSize = 1024;

    NamespaceTable();
    ~NamespaceTable();

    // The equal entry, or ns after entering it; ns unchanged when its prefix
    // is a null atom.
    Namespace* intern(Namespace* ns);
    // The entry with this URI-and-kind word and API version, or null.
    Namespace* find(uintptr_t uriAndKind, int32_t apiVersion) const;

    void presweep(VXgc::GC* gc);
    // Rebuild at capacity m; with mayFail an allocation failure leaves the
    // table as it was (and answers false).
    bool rebuild(int32_t m, bool mayFail);

    int32_t namespaceTableSize() const { return m_size; }
    int32_t namespaceCount() const { return m_count; }

private:
    uintptr_t* m_namespaces;
    int32_t m_size;
    int32_t m_count; // live entries
};

} // namespace tervinx

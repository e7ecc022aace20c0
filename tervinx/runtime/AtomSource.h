#pragma once

// The counted atom referents (strings, namespaces, script objects) share this
// base, so code that holds such a referent by its address alone (a weak
// table's word) can ask it for its atom through a well-typed call.

#include "tervinx/runtime/Atom.h"
#include "vxgc/RCObject.h"

namespace tervinx {

class AtomSource : public VXgc::RCObject {
public:
    virtual Atom toAtom() const = 0;
};

} // namespace tervinx

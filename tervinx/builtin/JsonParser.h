#pragma once

// The JSON text parser behind JSON.parse. What it makes of arrays and
// objects is the builder's business: the script class builds Array and
// Object instances, tools and tests may build anything else. Every syntax
// error is SyntaxError 1132; nesting runs the VM's stack check before each
// value, so deep input raises the stack-overflow error instead of crashing.

#include "tervinx/runtime/Forward.h"
#include "tervinx/runtime/Atom.h"

#include <cstdint>

namespace tervinx {

class JsonValueBuilder {
public:
    virtual Atom newArray() = 0;
    // Stores value at the array's current length.
    virtual void arrayAppend(Atom array, Atom value) = 0;
    virtual Atom newObject() = 0;
    // A repeated key overwrites the earlier value.
    virtual void objectPut(Atom object, String* key, Atom value) = 0;

protected:
    virtual ~JsonValueBuilder() = default;
};

// The value of text; SyntaxError 1132 when it is not one JSON value.
Atom parseJson(Toplevel* toplevel, String* text, JsonValueBuilder& builder);

} // namespace tervinx

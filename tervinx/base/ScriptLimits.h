#pragma once

// Sizes that script content chooses (a vector length, a splice count, a
// table that content keeps filling) can reach the containers' implementation
// limits. Those must become a script error, not the heap's abort that ends
// the whole player. The containers sit below the error classes, so every
// such case goes through this one hook: the toplevel installs a handler that
// raises the error in the toplevel the container was given and does not
// return. Without a toplevel (or handler) the operation is refused and its
// container is left unchanged; the caller, which has a toplevel, reports the
// refusal. Real exhaustion (memory that cannot be had) stays the heap's
// out-of-memory abort.

#include "tervinx/base/Forward.h"

#include <cstdint>

namespace tervinx {

enum class ScriptLimit : int {
    // A list asked for more than kListMaxItems items (RangeError).
    kListLength = 1,
    // A hash table rehash beyond its word limit (Error 1000, "The system is
    // out of memory.").
    kHashtableSize = 2,
    // A string longer than a string can be (Error 1000 too).
    kStringLength = 3,
};

typedef void (*ScriptLimitHandler)(ScriptLimit what, uint64_t requested, Toplevel* toplevel);

// Installs the handler (null: none); returns the previous one.
ScriptLimitHandler setScriptLimitHandler(ScriptLimitHandler handler);

// Reports a refused size. Returns only when the handler did (or none is
// installed); the caller then leaves its container as it was.
void raiseScriptLimit(ScriptLimit what, uint64_t requested, Toplevel* toplevel);

} // namespace tervinx

#pragma once

// Pointer-free collected blocks for character data.

#include "vxgc/GC.h"

#include <cstddef>

namespace tervinx {

// A pointer-free collected block of at least one byte for character data.
inline void* allocCharBuffer(VXgc::GC* gc, size_t bytes, int flags)
{
    return gc->alloc(bytes ? bytes : 1, flags);
}

} // namespace tervinx

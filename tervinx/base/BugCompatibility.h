#pragma once

// Behaviour that differs between content versions, as bits of flag bytes:
// bit k is bit k mod 8 of byte k / 8. Collected, pointer-free.

#include "vxgc/GCObject.h"

#include <cstdint>

namespace tervinx {

class BugCompatibility : public VXgc::GCObject {
public:
    static constexpr int32_t kBytes = 4;

    bool bit(int32_t k) const { return k >= 0 && k < kBytes * 8 && (flags[k >> 3] >> (k & 7)) & 1; }

    uint8_t flags[kBytes] = {};
};

// The bits this layer reads.
constexpr int32_t kBugCompat_Utf8LongForms = 14; // decode UTF-8 sequences of four or more bytes

} // namespace tervinx

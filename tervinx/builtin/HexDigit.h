#pragma once

#include <cstdint>

namespace tervinx {

// The value of a hexadecimal digit in either case, or -1.
inline int32_t hexDigitValue(uint32_t c)
{
    if (c >= '0' && c <= '9')
        return int32_t(c - '0');
    if (c >= 'a' && c <= 'f')
        return int32_t(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return int32_t(c - 'A' + 10);
    return -1;
}

} // namespace tervinx

#include "NativeBinding.h"

#include <cstdio>
#include <cstdlib>

namespace tervinx {

void nativeNotImplemented(const char* name)
{
    std::fprintf(stderr, "native method %s is not implemented\n", name);
    std::fflush(stderr);
    std::abort();
}

} // namespace tervinx

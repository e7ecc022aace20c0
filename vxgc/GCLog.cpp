#include "vxgc/GCLog.h"

#include "vmpi/VMPI.h"

#include <cstdarg>
#include <cstdio>

namespace VXgc {

void gcLog(const char* format, ...)
{
    char buf[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    VMPILog(buf);
}

} // namespace VXgc

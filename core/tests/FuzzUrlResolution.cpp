// URL texts from content and the command line, parsed as a URL and as a
// local path.

#include "core/UrlResolution.h"

#include "vxgc/GCHeap.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VXgc::GCHeap::initEntryLock();
    VXgc::GCHeap::init(VXgc::GCHeapConfig());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    UrlResolution r;
    r.Set(text.c_str());
    r.SetFromPath(text.c_str(), (size & 1) != 0);
    return 0;
}

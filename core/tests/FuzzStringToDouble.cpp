// Arbitrary text through the player's number parsers; a parsed finite
// number must print as text that reads back finite.

#include "core/NumberText.h"
#include "vxgc/GCHeap.h"
#include "vxgc/VXAlloc.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VXgc::GCHeap::initEntryLock();
    VXgc::GCHeap::init(VXgc::GCHeapConfig());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 100000)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (bool strict : {false, true}) {
        double value = 0;
        if (StringToDouble(text.c_str(), &value, strict)) {
            char* printed = DoubleToString(value);
            double back = 0;
            // Digits never make NaN; a finite value prints as digits that
            // read back finite.
            if (std::isnan(value))
                abort();
            if (std::isfinite(value) && (!StringToDouble(printed, &back, true) || !std::isfinite(back)))
                abort();
            vxFree(printed);
        }
        int integer = 0;
        StringToIntRadix(text.c_str(), &integer, size > 0 ? 2 + data[0] % 35 : 10, strict);
    }
    ParseTruthValue(text.c_str());
    return 0;
}

// Feeds arbitrary text (as UTF-8 and as UTF-16 units) to the date-string
// parser and formats whatever time it gives in every text form.

#include "tervinx/builtin/DateObject.h"
#include "BuiltinFuzzSupport.h"
#include "tervinx/runtime/AvmCore.h"
#include "tervinx/runtime/String.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

using namespace tervinx;

namespace {


void exercise(String* text)
{
    double t = parseDateString(text);
    uint16_t buffer[TimeValue::kFormatCapacity];
    for (int32_t kind = 0; kind <= TimeValue::kToUTCString; kind++)
        TimeValue::format(TimeValue::TimeClip(t), kind, buffer);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    tervinxFuzz::initFuzzHeap();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1024)
        return 0;
    VXgc::GCEnterScope scope(tervinxFuzz::fuzzGC());
    AvmCore* core = tervinxFuzz::fuzzToplevel()->core();
    exercise(core->newStringUTF8(data, int32_t(size)));
    std::vector<uint16_t> units(size / 2);
    if (!units.empty())
        std::memcpy(units.data(), data, units.size() * 2);
    exercise(core->newStringUTF16(units.data(), int32_t(units.size())));
    return 0;
}

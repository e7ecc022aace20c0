// Heap options come from configuration files: any bytes, split into an
// argument and an optional next argument, must be applied or refused cleanly.

#include "vxgc/GCHeapConfig.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string input(reinterpret_cast<const char*>(data), size);
    std::string arg = input;
    std::string next;
    const size_t split = input.find('\n');
    if (split != std::string::npos) {
        arg = input.substr(0, split);
        next = input.substr(split + 1);
    }
    VXgc::GCHeapConfig config;
    bool wrong = false;
    config.applyOption(arg.c_str(), wrong, split != std::string::npos ? next.c_str() : nullptr);
    VXgc::GCHeapConfig::optionTakesValue(arg.c_str());
    return 0;
}

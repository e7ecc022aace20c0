// The runner's movie reader on mutated movies: blocks and the main class
// name come out whole or not at all, never a read past the data.

#include "tervinx/runner/SwfBlocks.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    tervinx::SwfScripts scripts;
    std::string error;
    if (tervinx::readSwfScripts(data, size, &scripts, &error)) {
        size_t total = 0;
        for (const auto& block : scripts.blocks)
            total += block.size();
        (void)total;
    }
    return 0;
}

#pragma once

// The script blocks of a movie file, as the test runner loads them: every
// DoABC block in tag order (FWS, or the whole file after the header
// compressed with zlib, CWS, or LZMA, ZWS), and the class bound to symbol 0
// by SymbolClass, if any.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tervinx {

struct SwfScripts {
    std::vector<std::vector<uint8_t>> blocks;
    std::string mainClass; // empty when no SymbolClass names symbol 0
};

// False, with the reason in *error, when data is not a readable movie.
bool readSwfScripts(const uint8_t* data, size_t size, SwfScripts* out, std::string* error);

} // namespace tervinx

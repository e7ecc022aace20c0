// The AAC sound decompressor fed fuzzed FLV-style packets (type byte plus
// data) with random skip and output requests between them. Input: records
// of {length byte, request byte, packet bytes}.
#include "media/sound/AACSoundDecompressor.h"
#include "media/sound/SoundFormat.h"
#include "platform/PlatformGlobals.h"
#include "vxgc/GCHeap.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {
PlatformGlobals* g_globals;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VXgc::GCHeap::initEntryLock();
    VXgc::GCHeap::init(VXgc::GCHeapConfig());
    g_globals = new PlatformGlobals();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    AACSoundDecompressor dec(nullptr);
    SoundFormat sound{};
    std::vector<int16_t> out(2 * 4096);
    size_t pos = 0;
    while (pos + 2 <= size) {
        size_t length = data[pos];
        int request = data[pos + 1];
        pos += 2;
        if (length > size - pos)
            length = size - pos;
        sound.data = data + pos;
        sound.dataLength = static_cast<int32_t>(length);
        dec.Setup(&sound, (request & 0x80) != 0, true);
        pos += length;
        int frames = (request & 0x3F) * 64;
        dec.Decompress((request & 0x40) ? nullptr : out.data(), frames);
    }
    return 0;
}

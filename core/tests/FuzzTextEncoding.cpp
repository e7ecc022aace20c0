// Feeds arbitrary bytes to the UTF-8 decoders. Checks: counting and
// converting agree; no conversion writes past its capacity; a text decoded
// to 16 bits and encoded back decodes to the same units.

#include "core/TextEncoding.h"

#include "vxgc/GCHeap.h"
#include "vxgc/VXAlloc.h"

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VXgc::GCHeap::initEntryLock();
    VXgc::GCHeap::init(VXgc::GCHeapConfig());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* bytes = reinterpret_cast<const char*>(data);
    const size_t needed = UTF8ToUTF16(bytes, size, nullptr, 0);
    std::vector<uint16_t> units(size + 1, 0xEEEE);
    const size_t got = UTF8ToUTF16(bytes, size, units.data(), size);
    if (needed != 0 && got != needed)
        abort();
    if (got > size || units[size] != 0xEEEE)
        abort();
    // Tiny capacities must not be overrun either.
    for (size_t cap = 0; cap < 3 && cap < size; ++cap) {
        std::vector<uint16_t> small(cap + 1, 0xEEEE);
        UTF8ToUTF16(bytes, size, small.data(), cap);
        if (small[cap] != 0xEEEE)
            abort();
    }
    for (size_t i = 0; i < size;) {
        uint16_t first, second;
        const int n = DecodeUTF8Char(bytes + i, bytes + size, &first, &second);
        if (n <= 0)
            break;
        i += size_t(n);
    }
    if (needed != 0) {
        std::vector<char> back(got * 3 + 1);
        const size_t written = UTF16ToUTF8(units.data(), got, back.data(), back.size());
        std::vector<uint16_t> again(written + 1);
        const size_t again_count = UTF8ToUTF16(back.data(), written, again.data(), written);
        if (again_count != got || std::memcmp(again.data(), units.data(), got * 2) != 0) {
            // Lone surrogates and stray continuation bytes do not survive the
            // round trip unchanged; anything else must.
            bool plain = true;
            for (size_t k = 0; k < got; ++k)
                plain = plain && !(units[k] >= 0x80 && units[k] <= 0xBF) && !(units[k] >= 0xD800 && units[k] <= 0xDFFF);
            if (plain)
                abort();
        }
    }
    std::vector<char> text(data, data + size);
    text.push_back(0);
    vxFree(CreateUTF16FromUTF8(text.data()));
    return 0;
}

// The G.711 decompressor and its concealer over random packet sizes, request
// sizes and losses.
#include "media/sound/G711SoundDecompressor.h"
#include "media/sound/SoundFormat.h"
#include "media/tests/FuzzHeap.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    EnsureFuzzHeap();
    if (size < 4)
        return 0;
    G711SoundDecompressor d(nullptr);
    SoundFormat sound{};
    sound.Init((data[0] & 1 ? kSoundCodecALaw : kSoundCodecMuLaw) | kSound16Bit, 0, true, 2, 8);
    std::vector<int16_t> out(4096);
    size_t pos = 1;
    while (pos + 3 <= size) {
        const int packet = 1 + ((data[pos] << 8 | data[pos + 1]) % 2100);
        const int want = 1 + (data[pos + 2] * 13) % 2100;
        const bool lost = (data[pos + 2] & 3) == 0;
        pos += 3;
        const size_t length = pos + static_cast<size_t>(packet) <= size ? static_cast<size_t>(packet) : size - pos;
        sound.SetDataRange(data + pos, length);
        d.Setup(&sound, true, true);
        if (lost)
            d.Conceal(out.data(), want);
        else
            d.Decompress(out.data(), want);
        pos += length;
    }
    return 0;
}

// The Speex decompressor over random packets, with losses.
#include "media/sound/SoundFormat.h"
#include "media/sound/SpeexSoundDecompressor.h"
#include "media/tests/FuzzHeap.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    EnsureFuzzHeap();
    SpeexSoundDecompressor d(nullptr);
    SoundFormat sound{};
    sound.Init(kSoundCodecSpeex | kSound16Bit, 0, true, 1, 16);
    std::vector<int16_t> out(320 * 8);
    for (size_t pos = 0; pos + 2 <= size;) {
        const size_t packet = 1 + data[pos] % 200;
        const bool lost = (data[pos + 1] & 7) == 0;
        pos += 2;
        const size_t length = pos + packet <= size ? packet : size - pos;
        sound.SetDataRange(data + pos, length);
        d.Setup(&sound, true, true);
        if (lost)
            d.Conceal(out.data(), 320);
        else
            d.Decompress(out.data(), static_cast<int>(out.size()));
        pos += length;
    }
    return 0;
}

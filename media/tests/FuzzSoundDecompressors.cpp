// The PCM, ADPCM and MP3 sound decompressors over random data, with random
// format words, set-ups, skips and request sizes.
#include "media/sound/SoundDecompressor.h"
#include "media/sound/SoundFormat.h"
#include "media/tests/FuzzHeap.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    EnsureFuzzHeap();
    if (size < 8)
        return 0;
    static const int32_t kCodecs[3] = {kSoundCodecPCM, kSoundCodecADPCM, kSoundCodecMP3};
    const int32_t format = kCodecs[data[0] % 3] | (data[1] & 0xF);
    int32_t declared;
    memcpy(&declared, data + 2, 4);
    const uint8_t* control = data + 6;
    data += 8;
    size -= 8;
    SoundDecompressor* d = CreateSoundDecompressor(format, nullptr);
    if (!d)
        return 0;
    SoundFormat sound{};
    sound.Init(format, static_cast<int32_t>(size), true, 0, 0);
    sound.SetDataRange(data, size);
    sound.sampleCount = declared & 0xFFFFF;
    d->Setup(&sound, true, (control[0] & 1) != 0);
    std::vector<uint8_t> out(4 * 4096);
    for (int step = 0; step < 16; step++) {
        const int frames = 1 + ((control[step & 1] * (step + 1) * 131) % 4096);
        if ((control[1] >> (step & 7)) & 1)
            d->Decompress(nullptr, frames);
        else
            d->Decompress(out.data(), frames);
        if (step == 8)
            d->Resync(&sound);
    }
    delete d;
    return 0;
}

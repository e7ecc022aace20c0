// NellymoserDecode on random blocks and frame-record positions, and
// NellymoserEncode on random samples.
#include "media/codecs/Nellymoser.h"
#include "media/tests/FuzzHeap.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    EnsureFuzzHeap();
    if (size < 4 + 64)
        return 0;
    NellymoserHandle* decoder = nullptr;
    NellymoserHandle* encoder = nullptr;
    if (NellymoserCreateDecoder(&decoder) != 0 || NellymoserCreateEncoder(&encoder) != 0)
        return 0;
    uint8_t ring[256];
    const uint16_t ringSize = static_cast<uint16_t>(1 + data[0]);
    memset(ring, 0, sizeof(ring));
    memcpy(ring, data + 4, size - 4 < sizeof(ring) ? size - 4 : sizeof(ring));
    int16_t samples[256];
    for (int i = 0; i < 256; i++)
        samples[i] = static_cast<int16_t>(data[(4 + 2 * i) % size] | (data[(5 + 2 * i) % size] << 8));
    NellymoserFrame frame{samples, 0, ring, ringSize, static_cast<uint16_t>(data[1]), static_cast<uint8_t>(data[2] & 15),
                          static_cast<uint16_t>(data[3]), static_cast<uint8_t>(data[2] >> 4)};
    NellymoserFrame encode = frame;
    NellymoserDecode(decoder, &frame);
    NellymoserEncode(encoder, &encode);
    NellymoserDestroyDecoder(&decoder);
    NellymoserDestroyEncoder(&encoder);
    return 0;
}

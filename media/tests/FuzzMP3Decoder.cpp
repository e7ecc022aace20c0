// The MP3 decoder through the slot-level interface: the input split into
// pushes of fuzzer-chosen sizes, with resets and output sizes mixed in.
#include "media/codecs/MP3Decoder.h"
#include "media/tests/FuzzHeap.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    EnsureFuzzHeap();
    if (size < 2)
        return 0;
    // Every 16th byte steers: push size, output size, reset.
    MP3DecoderHandle* slot = nullptr;
    if (CreateMP3Decoder(&slot) != 0)
        return 0;
    std::vector<int16_t> out(2304);
    size_t pos = 0;
    for (int steps = 0; steps < 4096 && slot; steps++) {
        const uint8_t control = data[(steps * 16) % size];
        if (control == 0xA5)
            ResetMP3Decoder(&slot);
        const int capacity = (control & 0x80) ? 4608 : 1152 + (control & 0x7F) * 27;
        int bytes = 0;
        int rate = 0;
        int channels = 0;
        const int status = DecodeMP3Data(&slot, out.data(), capacity, &bytes, &rate, &channels);
        if (status == 1) {
            const size_t n = pos < size ? 1 + (control * 37u) % (size - pos) : 0;
            const int taken = PushMP3Data(&slot, static_cast<int>(n), data + pos);
            if (taken > 0)
                pos += static_cast<size_t>(taken);
            else if (pos >= size && slot)
                MP3DecSetEndOfInput(slot);
        } else if (status != 0) {
            break;
        }
    }
    DestroyMP3Decoder(&slot);
    return 0;
}

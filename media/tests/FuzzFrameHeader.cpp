// ParseMP3FrameHeader with SoundFormat::ClampSampleCount and SoundFormat::Init
// over random data and format words.
#include "media/codecs/MP3FrameHeader.h"
#include "media/sound/SoundFormat.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 8)
        return 0;
    int32_t word;
    int32_t declared;
    memcpy(&word, data, 4);
    memcpy(&declared, data + 4, 4);
    data += 8;
    size -= 8;
    if (size >= 4) {
        MP3FrameDescription d;
        ParseMP3FrameHeader(data, &d);
    }
    SoundFormat s{};
    s.Init(word, static_cast<int32_t>(size), true, declared & 0xFF, (declared >> 8) & 0xFF);
    s.SetDataRange(data, size);
    s.sampleCount = declared;
    s.ClampSampleCount();
    (void)s.GetSampleRate();
    (void)IsSupportedSoundCodec(word);
    return 0;
}

#include "media/codecs/MP3FrameHeader.h"

#include "media/codecs/generated/MP3Tables.h"

namespace {
// Header byte 1: the bits after the sync.
constexpr int kVersionBitsShift = 3; // b1 bits 4-3: 11 MPEG-1, 10 MPEG-2, 00 MPEG 2.5
constexpr int kLayerBitsShift = 1;   // b1 bits 2-1: 4 - layer
constexpr uint8_t kSyncHighBits = 0xE0;
constexpr int kSingleChannelMode = 192; // b3 >= this: mode bits 11

constexpr int32_t kSampleRates[3][3] = {
    {44100, 48000, 32000}, // MPEG-1
    {22050, 24000, 16000}, // MPEG-2
    {11025, 12000, 8000},  // MPEG 2.5
};
} // namespace

int MP3SampleRate(int versionIndex, int sampleRateIndex)
{
    return kSampleRates[versionIndex][sampleRateIndex];
}

int ParseMP3FrameHeader(const uint8_t* b, MP3FrameDescription* d)
{
    d->frameBits = 0;
    d->samplesPerFrame = 0;
    d->versionIndex = 0;
    d->sampleRateIndex = 0;
    d->channels = 0;
    d->durationMs = 0.0f;

    if (b[0] != 0xFF || (b[1] & kSyncHighBits) != kSyncHighBits)
        return 0;
    const int layerBits = (b[1] >> kLayerBitsShift) & 3;
    if (layerBits == 0)
        return 0;
    const int layer = 4 - layerBits;
    int version;
    switch ((b[1] >> kVersionBitsShift) & 3) {
    case 3: version = 0; break;
    case 2: version = 1; break;
    case 0: version = 2; break;
    default: return 0;
    }
    const int bitrateIndex = b[2] >> 4;
    const int rateIndex = (b[2] >> 2) & 3;
    if (bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return 0;

    // MPEG-2 and 2.5 share one table row per layer.
    const int32_t bitrate = 1000 * mp3_tables::bitrate_kbps[version == 0 ? 0 : 1][layer - 1][bitrateIndex];
    const int32_t rate = kSampleRates[version][rateIndex];
    const int32_t padding = (b[2] >> 1) & 1;
    int32_t bits;
    int32_t samples;
    if (layer == 1) {
        bits = (12 * bitrate / rate + padding) * 32;
        samples = 384;
    } else if (layer == 3 && version != 0) {
        bits = (72 * bitrate / rate + padding) * 8;
        samples = 576;
    } else {
        bits = (144 * bitrate / rate + padding) * 8;
        samples = 1152;
    }

    d->frameBits = bits;
    d->samplesPerFrame = samples;
    d->versionIndex = version;
    d->sampleRateIndex = rateIndex;
    d->sampleRate = rate;
    d->channels = b[3] >= kSingleChannelMode ? 1 : 2;
    d->durationMs = static_cast<float>(samples * 1000) / static_cast<float>(rate);
    return 1;
}

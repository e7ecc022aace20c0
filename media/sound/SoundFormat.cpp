#include "media/sound/SoundFormat.h"

#include "media/codecs/MP3FrameHeader.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {
constexpr int kADPCMCodeSizeShift = 6; // first data byte: code bits - 2 in the top two bits
constexpr int kNellymoserBlockBytes = 64;
constexpr int kNellymoserBlockSamples = 256;
constexpr int kMP3HeaderBytes = 4;

int32_t ClampToInt32(int64_t value)
{
    if (value > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// The frames of an MP3 packet, each counted at the declared rate: a sound
// whose frames are sampled at another rate is counted as it will be played.
double CountMP3Samples(const uint8_t* data, int32_t length, int declaredRate)
{
    double total = 0.0;
    int32_t pos = 0;
    MP3FrameDescription d;
    while (length - pos >= kMP3HeaderBytes) {
        if (ParseMP3FrameHeader(data + pos, &d)) {
            total += static_cast<double>(declaredRate) * d.samplesPerFrame / d.sampleRate;
            pos += d.frameBits / 8;
        } else {
            pos++;
        }
    }
    return total;
}
} // namespace

int32_t RoundToInt32(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(std::lround(value));
}

int SoundFormat::GetSampleRate() const
{
    switch (Codec()) {
    case kSoundCodecNellymoser8k:
    case kSoundCodecALaw:
    case kSoundCodecMuLaw:
        return 8000;
    case kSoundCodecNellymoser16k:
    case kSoundCodecSpeex:
        return 16000;
    default:
        return IndexedRate();
    }
}

void SoundFormat::Init(int32_t formatWord, int32_t length, bool reset, int framesPerPacket, int rateKHz)
{
    if (reset) {
        sampleCount = 0;
        data = nullptr;
        dataLength = 0;
        seekSamples = 0;
        samplesPerFrame = 0;
        recount = 0;
        exactSampleCount = 0.0;
        complete = 1;
        underrun = 0;
        format = formatWord;
    }
    switch (Codec()) {
    case kSoundCodecPCM:
    case kSoundCodecPCMLittleEndian:
        sampleCount = length > 0 ? length / BytesPerFrame() : 1024 >> RateShift();
        break;
    case kSoundCodecADPCM:
        sampleCount = 2048 >> RateShift();
        break;
    case kSoundCodecMP3:
    case kSoundCodecAAC:
        break;
    case kSoundCodecNellymoser16k:
    case kSoundCodecNellymoser8k:
    case kSoundCodecNellymoser:
        if (length > 0) {
            sampleCount = ClampToInt32(static_cast<int64_t>(length / kNellymoserBlockBytes) * kNellymoserBlockSamples);
        } else if (Codec() == kSoundCodecNellymoser16k) {
            sampleCount = 768;
        } else if (Codec() == kSoundCodecNellymoser8k) {
            sampleCount = 256;
        } else {
            const int rate = IndexedRate();
            sampleCount = rate <= 11000 ? 256 : rate <= 20000 ? 512 : rate > 40000 ? 2048 : 1024;
        }
        break;
    case kSoundCodecALaw:
    case kSoundCodecMuLaw:
        sampleCount = ClampToInt32(static_cast<int64_t>(80) * framesPerPacket);
        break;
    case kSoundCodecSpeex:
        sampleCount = ClampToInt32(static_cast<int64_t>(framesPerPacket) * (rateKHz > 8 ? 320 : 160));
        break;
    default:
        sampleCount = 1024;
        break;
    }
}

bool SoundFormat::SetDataRange(const uint8_t* bytes, size_t length)
{
    if (length > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        return false;
    data = bytes;
    dataLength = static_cast<int32_t>(length);
    return true;
}

void SoundFormat::ClampSampleCount()
{
    const int32_t length = data ? dataLength : 0;
    double exact;
    switch (Codec()) {
    case kSoundCodecPCM:
    case kSoundCodecPCMLittleEndian:
        exact = length > 0 ? length / BytesPerFrame() : 0;
        break;
    case kSoundCodecADPCM: {
        // The code size sits in the first byte; without one there is nothing.
        if (length <= 0) {
            exact = 0.0;
            break;
        }
        const int codeBits = (data[0] >> kADPCMCodeSizeShift) + 2;
        exact = static_cast<double>(length) * 8.0 / codeBits;
        if (IsStereo())
            exact /= 2.0;
        break;
    }
    case kSoundCodecMP3:
        exact = length > 0 ? CountMP3Samples(data, length, IndexedRate()) : 0.0;
        break;
    case kSoundCodecNellymoser16k:
    case kSoundCodecNellymoser8k:
    case kSoundCodecNellymoser:
        exact = length > 0 ? static_cast<double>(length) * 4.0 : 0.0;
        break;
    default:
        return;
    }
    exactSampleCount = exact;
    if (static_cast<double>(sampleCount) > exact)
        sampleCount = RoundToInt32(exact);
}

bool IsSupportedSoundCodec(int32_t formatWord)
{
    const int16_t low = static_cast<int16_t>(formatWord & 0xFFFF);
    return (low >= 0 && low <= 143) || (low >= 160 && low <= 191);
}

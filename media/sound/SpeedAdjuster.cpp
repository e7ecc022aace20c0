#include "media/sound/SpeedAdjuster.h"

#include "media/sound/SoundFormat.h"
#include "vxgc/VXAlloc.h"

#include <cstring>

namespace {
int16_t Saturate(int v)
{
    return static_cast<int16_t>(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
}

SoundFormat FormatOf(const int32_t* format)
{
    SoundFormat sound{};
    sound.format = format ? *format : 0;
    return sound;
}
} // namespace

SpeedAdjuster::~SpeedAdjuster() = default;

void* SpeedAdjuster::operator new(size_t size)
{
    return vxAllocFlags(size, 0);
}

void SpeedAdjuster::operator delete(void* p)
{
    vxFree(p);
}

int SpeedAdjuster::ProcessPacket(int16_t* samples, int packetBytes, int frames, int interval, const int32_t* format)
{
    return Process(samples, frames, interval, packetBytes, format);
}

int SpeedAdjuster::ReadPending(int16_t*, int)
{
    return 0;
}

int FrameDropSpeedAdjuster::Process(int16_t* samples, int frames, int interval, int, const int32_t* format)
{
    if (interval <= 0 || frames <= 0)
        return frames > 0 ? frames : 0;
    const int channels = FormatOf(format).IsStereo() ? 2 : 1;
    int kept = 0;
    for (int i = 0; i < frames; i++) {
        if (i % interval == 0)
            continue;
        memmove(samples + kept * channels, samples + i * channels, sizeof(int16_t) * static_cast<size_t>(channels));
        kept++;
    }
    return kept;
}

TimeScaleSpeedAdjuster::TimeScaleSpeedAdjuster()
    : m_pScaler(nullptr)
    , m_pSideScaler(nullptr)
    , m_rate(0)
    , m_mid{}
    , m_midOut{}
    , m_sideOut{}
    , m_ratio(1.0)
{
}

TimeScaleSpeedAdjuster::~TimeScaleSpeedAdjuster()
{
    DropScalers();
}

void TimeScaleSpeedAdjuster::DropScalers()
{
    TimeScaler::Destroy(m_pScaler);
    TimeScaler::Destroy(m_pSideScaler);
    m_pScaler = nullptr;
    m_pSideScaler = nullptr;
}

// Scalers for the rate, ratio and channels; false when none can serve them.
bool TimeScaleSpeedAdjuster::Prepare(double ratio, int rate, bool stereo)
{
    if (!m_pScaler || rate != m_rate || stereo != (m_pSideScaler != nullptr)) {
        DropScalers();
        m_rate = rate;
        m_ratio = ratio;
        m_pScaler = TimeScaler::Create(ratio, rate);
        if (m_pScaler && stereo) {
            m_pSideScaler = TimeScaler::Create(ratio, rate);
            if (!m_pSideScaler)
                DropScalers();
        }
        return m_pScaler != nullptr;
    }
    if (ratio != m_ratio) {
        m_ratio = ratio;
        if (!m_pScaler->SetRatio(ratio) || (m_pSideScaler && !m_pSideScaler->SetRatio(ratio))) {
            DropScalers();
            return false;
        }
    }
    return true;
}

int TimeScaleSpeedAdjuster::Process(int16_t* samples, int frames, int interval, int capacity, const int32_t* format)
{
    const SoundFormat sound = FormatOf(format);
    const int rate = sound.GetSampleRate();
    const bool stereo = sound.IsStereo();
    const double ratio = interval >= 2 ? static_cast<double>(interval) / (interval - 1) : 1.0;
    if (interval == 0 && !m_pScaler)
        return frames;
    // Rates or ratios whose blocks do not fit the scaler play unchanged.
    if (!Prepare(ratio, rate, stereo))
        return frames;
    if (frames > kMaxFrames)
        return 0;
    if (frames <= 0)
        return 0;

    int offset = -1;
    if (!stereo) {
        memcpy(m_mid, samples, sizeof(int16_t) * static_cast<size_t>(frames));
        int room = capacity / 2;
        m_pScaler->Process(m_mid, frames, samples, &room, false, &offset);
        return room;
    }
    // Mid and side are scaled apart and recombined over the input.
    int room = capacity / 4 < kMaxFrames ? capacity / 4 : kMaxFrames;
    for (int i = 0; i < frames; i++)
        m_mid[i] = static_cast<int16_t>((samples[2 * i] + samples[2 * i + 1]) / 2);
    if (!m_pScaler->Process(m_mid, frames, m_midOut, &room, false, &offset))
        return room;
    int sideRoom = room;
    for (int i = 0; i < frames; i++)
        m_mid[i] = static_cast<int16_t>((samples[2 * i] - samples[2 * i + 1]) / 2);
    m_pSideScaler->Process(m_mid, frames, m_sideOut, &sideRoom, false, &offset);
    for (int i = 0; i < room; i++) {
        samples[2 * i] = Saturate(m_midOut[i] + m_sideOut[i]);
        samples[2 * i + 1] = Saturate(m_midOut[i] - m_sideOut[i]);
    }
    return room;
}

int TimeScaleSpeedAdjuster::ReadPending(int16_t* buffer, int frames)
{
    if (!m_pScaler)
        return 0;
    const int count = m_pScaler->pendingCount;
    if (!buffer)
        return count;
    const int n = frames < count ? frames : count;
    if (n > 0)
        memcpy(buffer, m_pScaler->pending, sizeof(int16_t) * static_cast<size_t>(n));
    return n > 0 ? n : 0;
}

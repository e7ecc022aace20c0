#include "media/codecs/G711.h"

#include <cstring>

namespace {
constexpr int kALawSegmentEnds[8] = {31, 63, 127, 255, 511, 1023, 2047, 4095};
constexpr int kULawSegmentEnds[8] = {63, 127, 255, 511, 1023, 2047, 4095, 8191};
constexpr int kULawBias = 33;
constexpr int kULawClip = 8159;
constexpr int kMinEnergy = 250;
constexpr double kAttenuationPerFrame = 0.2;
constexpr int kMaxEraseCount = 6;

int Segment(int value, const int* ends)
{
    int seg = 0;
    while (seg < 8 && value > ends[seg])
        seg++;
    return seg;
}

// A mix of two signals, clamped to 16 bits and truncated toward zero.
int16_t ClampSample(double v)
{
    if (v >= 32767.0)
        return 32767;
    if (v <= -32768.0)
        return -32768;
    return static_cast<int16_t>(v);
}
} // namespace

uint8_t G711::LinearToALaw(int16_t sample)
{
    int value = sample >> 3;
    int mask = 0xD5;
    if (value < 0) {
        mask = 0x55;
        value = ~value;
    }
    const int seg = Segment(value, kALawSegmentEnds);
    if (seg >= 8)
        return static_cast<uint8_t>(0x7F ^ mask);
    const int code = (seg << 4) | ((seg == 0 ? value >> 1 : value >> seg) & 15);
    return static_cast<uint8_t>(code ^ mask);
}

int16_t G711::ALawToLinear(uint8_t code)
{
    const int a = code ^ 0x55;
    int t = (a & 0x0F) << 4;
    const int seg = (a & 0x70) >> 4;
    if (seg == 0)
        t += 8;
    else if (seg == 1)
        t += 0x108;
    else
        t = (t + 0x108) << (seg - 1);
    return static_cast<int16_t>((a & 0x80) ? t : -t);
}

uint8_t G711::LinearToULaw(int16_t sample)
{
    int value = sample >> 2;
    int mask = 0xFF;
    if (value < 0) {
        value = -value;
        mask = 0x7F;
    }
    if (value > kULawClip)
        value = kULawClip;
    value += kULawBias;
    const int seg = Segment(value, kULawSegmentEnds);
    if (seg >= 8)
        return static_cast<uint8_t>(0x7F ^ mask);
    const int code = (seg << 4) | ((value >> (seg + 1)) & 15);
    return static_cast<uint8_t>(code ^ mask);
}

int16_t G711::ULawToLinear(uint8_t code)
{
    const int u = ~code & 0xFF;
    int t = ((u & 0x0F) << 3) + 132;
    t <<= (u & 0x70) >> 4;
    return static_cast<int16_t>((u & 0x80) ? 132 - t : t - 132);
}

G711Concealer::G711Concealer()
{
    Init(0);
}

void G711Concealer::Init(int frameSize)
{
    if (frameSize < 1)
        frameSize = 1;
    if (frameSize > kMaxFrameSize)
        frameSize = kMaxFrameSize;
    m_eraseCount = 0;
    m_overlap = 0;
    m_pitchOffset = 0;
    m_pitch = 0;
    m_pitchBufLen = 0;
    memset(m_pitchBuf, 0, sizeof(m_pitchBuf));
    memset(m_lastQuarter, 0, sizeof(m_lastQuarter));
    memset(m_history, 0, sizeof(m_history));
    m_pPitchBufEnd = m_pitchBuf + kHistoryLength;
    m_pPitchBufStart = m_pPitchBufEnd;
    m_frameSize = static_cast<int16_t>(frameSize);
    m_attenStep = kAttenuationPerFrame / (2.0 * frameSize);
    m_corrLen = 640;
    m_corrBufLen = 700;
    m_pitchDiff = 40;
    m_pitchMax = 60;
    m_overlapStep = 16;
}

// Normalised cross-correlation of the newest 640 samples with the window
// before them, coarse over even lags then fine around the best.
void G711Concealer::FindPitch()
{
    const int16_t* l = m_pPitchBufEnd - m_corrBufLen;
    const int16_t* r = m_pPitchBufEnd - m_corrLen;
    auto score = [&](int j, int stride, int64_t energy) {
        int64_t corr = 0;
        for (int i = 0; i < m_corrLen; i += stride)
            corr += static_cast<int64_t>(r[i]) * l[j + i];
        const double c = static_cast<double>(corr);
        return c * c / static_cast<double>(energy > kMinEnergy ? energy : kMinEnergy);
    };
    auto energyAt = [&](int j, int stride) {
        int64_t energy = 0;
        for (int i = 0; i < m_corrLen; i += stride)
            energy += static_cast<int64_t>(l[j + i]) * l[j + i];
        return energy;
    };

    int64_t energy = energyAt(0, 2);
    int best = 0;
    double bestScore = score(0, 2, energy);
    for (int j = 2; j <= m_pitchDiff; j += 2) {
        energy -= static_cast<int64_t>(l[j - 2]) * l[j - 2];
        energy += static_cast<int64_t>(l[j + m_corrLen - 2]) * l[j + m_corrLen - 2];
        const double s = score(j, 2, energy);
        if (s >= bestScore) {
            bestScore = s;
            best = j;
        }
    }
    const int from = best - 1 > 0 ? best - 1 : 0;
    const int to = best + 1 < m_pitchDiff ? best + 1 : m_pitchDiff;
    int fine = from;
    double fineScore = score(from, 1, energyAt(from, 1));
    for (int j = from + 1; j <= to; j++) {
        const double s = score(j, 1, energyAt(j, 1));
        if (s > fineScore) {
            fineScore = s;
            fine = j;
        }
    }
    m_pitch = static_cast<int16_t>(m_pitchMax - fine);
}

void G711Concealer::ReadPitchBuffer(int16_t* out, int count)
{
    for (int i = 0; i < count; i++) {
        out[i] = m_pPitchBufStart[m_pitchOffset];
        if (++m_pitchOffset == m_pitchBufLen)
            m_pitchOffset = 0;
    }
}

void G711Concealer::Attenuate(int16_t* frame) const
{
    double gain = 1.0 - (m_eraseCount - 1) * kAttenuationPerFrame;
    for (int i = 0; i < m_frameSize; i++) {
        frame[i] = static_cast<int16_t>(frame[i] * gain);
        gain -= m_attenStep;
    }
}

// The common tail: the frame enters the history and comes out 30 samples
// later.
void G711Concealer::SaveAndDelay(int16_t* frame)
{
    memmove(m_history, m_history + m_frameSize, sizeof(int16_t) * static_cast<size_t>(kHistoryLength - m_frameSize));
    memcpy(m_history + kHistoryLength - m_frameSize, frame, sizeof(int16_t) * static_cast<size_t>(m_frameSize));
    memcpy(frame, m_history + kHistoryLength - kDelay - m_frameSize, sizeof(int16_t) * static_cast<size_t>(m_frameSize));
}

void G711Concealer::ConcealFrame(int16_t* frame)
{
    int16_t* end = m_pPitchBufEnd;
    if (m_eraseCount == 0) {
        memcpy(m_pitchBuf, m_history, sizeof(m_pitchBuf));
        FindPitch();
        m_overlap = static_cast<int16_t>(m_pitch / 4);
        memcpy(m_lastQuarter, end - m_overlap, sizeof(int16_t) * static_cast<size_t>(m_overlap));
        m_pitchOffset = 0;
        m_pitchBufLen = m_pitch;
        m_pPitchBufStart = end - m_pitchBufLen;
        for (int i = 0; i < m_overlap; i++) {
            const double w = static_cast<double>(i + 1) / m_overlap;
            end[i - m_overlap] = ClampSample(m_lastQuarter[i] * (1.0 - w) + end[i - m_overlap - m_pitch] * w);
        }
        memcpy(m_history + kHistoryLength - m_overlap, end - m_overlap, sizeof(int16_t) * static_cast<size_t>(m_overlap));
        ReadPitchBuffer(frame, m_frameSize);
    } else if (m_eraseCount == 1 || m_eraseCount == 2) {
        int16_t tail[30];
        const int16_t saved = m_pitchOffset;
        ReadPitchBuffer(tail, m_overlap);
        m_pitchOffset = saved;
        while (m_pitchOffset > m_pitch)
            m_pitchOffset = static_cast<int16_t>(m_pitchOffset - m_pitch);
        m_pitchBufLen = static_cast<int16_t>(m_pitchBufLen + m_pitch);
        m_pPitchBufStart = end - m_pitchBufLen;
        for (int i = 0; i < m_overlap; i++) {
            const double w = static_cast<double>(i + 1) / m_overlap;
            end[i - m_overlap] = ClampSample(m_lastQuarter[i] * (1.0 - w) + m_pPitchBufStart[i - m_overlap] * w);
        }
        ReadPitchBuffer(frame, m_frameSize);
        const int blend = m_overlap < m_frameSize ? m_overlap : m_frameSize;
        for (int i = 0; i < blend; i++) {
            const double w = static_cast<double>(i + 1) / m_overlap;
            frame[i] = ClampSample(tail[i] * (1.0 - w) + frame[i] * w);
        }
        Attenuate(frame);
    } else if (m_eraseCount < kMaxEraseCount) {
        ReadPitchBuffer(frame, m_frameSize);
        Attenuate(frame);
    } else {
        memset(frame, 0, sizeof(int16_t) * static_cast<size_t>(m_frameSize));
    }
    if (m_eraseCount < kMaxEraseCount)
        m_eraseCount++;
    SaveAndDelay(frame);
}

void G711Concealer::AddGoodFrame(int16_t* frame)
{
    if (m_eraseCount > 0) {
        int n = m_overlap + (m_eraseCount - 1) * m_overlapStep;
        if (n > m_frameSize)
            n = m_frameSize;
        int16_t temp[kMaxFrameSize];
        ReadPitchBuffer(temp, n);
        double gain = 1.0 - (m_eraseCount - 1) * kAttenuationPerFrame;
        if (gain < 0.0)
            gain = 0.0;
        for (int i = 0; i < n; i++) {
            const double w = static_cast<double>(i + 1) / n;
            frame[i] = ClampSample(temp[i] * gain * (1.0 - w) + frame[i] * w);
        }
        m_eraseCount = 0;
    }
    SaveAndDelay(frame);
}

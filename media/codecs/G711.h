#pragma once

// ITU-T G.711 A-law and mu-law, both directions, and a packet-loss concealer
// for 8 kHz G.711 speech after G.711 Appendix I with parameters of its own: a
// 990-sample history, pitch periods of 20 to 60 samples, the last one to
// three periods repeated with quarter-period overlap-adds, fading by 0.2 per
// lost frame and silent after the sixth, output delayed by 30 samples.

#include <cstdint>

namespace G711 {
uint8_t LinearToALaw(int16_t sample);
int16_t ALawToLinear(uint8_t code);
uint8_t LinearToULaw(int16_t sample);
int16_t ULawToLinear(uint8_t code);
} // namespace G711

class G711Concealer {
public:
    static constexpr int kHistoryLength = 990;
    static constexpr int kDelay = 30;
    // The longest frame the history can serve: the output is taken 30
    // samples before its end.
    static constexpr int kMaxFrameSize = kHistoryLength - kDelay;

    G711Concealer();

    // Clears everything; `frameSize` must lie in 1..kMaxFrameSize (anything
    // else is taken as the nearest end).
    void Init(int frameSize);
    int16_t GetFrameSize() const { return m_frameSize; }
    // In place: the frame becomes the output for its time slot.
    void AddGoodFrame(int16_t* frame);
    // Writes a synthetic frame in place.
    void ConcealFrame(int16_t* frame);

    int16_t m_eraseCount;     // consecutive concealed frames, 0..6
    int16_t m_overlap;        // a quarter of the pitch period
    int16_t m_pitchOffset;    // read position in the active part of the pitch buffer
    int16_t m_pitch;          // 20..60 samples
    int16_t m_pitchBufLen;    // 1, 2 or 3 periods
    int16_t* m_pPitchBufEnd;
    int16_t* m_pPitchBufStart;
    int16_t m_pitchBuf[kHistoryLength];
    int16_t m_lastQuarter[30];
    int16_t m_history[kHistoryLength];
    int16_t m_frameSize;
    double m_attenStep;       // gain decrease per sample
    int16_t m_corrLen;
    int16_t m_corrBufLen;
    int16_t m_pitchDiff;
    int16_t m_pitchMax;
    int16_t m_overlapStep;

private:
    G711Concealer(const G711Concealer&) = delete;
    G711Concealer& operator=(const G711Concealer&) = delete;

    void FindPitch();
    void ReadPitchBuffer(int16_t* out, int count);
    void Attenuate(int16_t* frame) const;
    void SaveAndDelay(int16_t* frame);
};

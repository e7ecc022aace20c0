#pragma once

// Catch-up playback of live stream audio: a speed adjuster shortens every run
// of `interval` frames by about one frame, by dropping frames or, keeping the
// pitch, by time-scale compression. Interval 0 is normal speed. Samples are
// 16-bit, interleaved for stereo.

#include "media/sound/TimeScaler.h"

#include <cstddef>
#include <cstdint>

class SpeedAdjuster {
public:
    SpeedAdjuster() = default;
    virtual ~SpeedAdjuster();
    SpeedAdjuster(const SpeedAdjuster&) = delete;
    SpeedAdjuster& operator=(const SpeedAdjuster&) = delete;

    static void* operator new(size_t size);
    static void operator delete(void* p);

    // Process over the samples of an audio packet whose record holds
    // `packetBytes` bytes of room (the stream audio player's packets).
    virtual int ProcessPacket(int16_t* samples, int packetBytes, int frames, int interval, const int32_t* format);
    // Samples waiting inside the adjuster: their count without a buffer,
    // else up to `frames` of them copied out.
    virtual int ReadPending(int16_t* buffer, int frames);
    // Shortens `frames` frames in place (room: `capacity` bytes); answers the
    // frames now there, or the count needed when the room is short.
    virtual int Process(int16_t* samples, int frames, int interval, int capacity, const int32_t* format) = 0;
};

class FrameDropSpeedAdjuster : public SpeedAdjuster {
public:
    // Removes every frame whose index is a multiple of the interval.
    int Process(int16_t* samples, int frames, int interval, int capacity, const int32_t* format) override;
};

class TimeScaleSpeedAdjuster : public SpeedAdjuster {
public:
    TimeScaleSpeedAdjuster();
    ~TimeScaleSpeedAdjuster() override;

    int ReadPending(int16_t* buffer, int frames) override;
    int Process(int16_t* samples, int frames, int interval, int capacity, const int32_t* format) override;

    static constexpr int kMaxFrames = 4096;

    TimeScaler* m_pScaler;      // mono, or the mid channel of stereo
    TimeScaler* m_pSideScaler;  // the side channel of stereo
    int32_t m_rate;
    int16_t m_mid[kMaxFrames];
    int16_t m_midOut[kMaxFrames];
    int16_t m_sideOut[kMaxFrames];
    double m_ratio;

private:
    bool Prepare(double ratio, int rate, bool stereo);
    void DropScalers();
};

#pragma once

// The decoder interface of the sound codecs. A decompressor turns the coded
// data of one SoundFormat into sample frames in the size, channels and rate
// its format word declares; where a codec's own rate can differ from the
// declared one (MP3, AAC) it converts through the resampling filter whose
// history and phase live here. Objects come from the global allocator and go
// through the virtual destructor.

#include "media/Forward.h"
#include "media/sound/ResampleFilter.h"

#include <cstddef>
#include <cstdint>

class SoundDecompressor {
public:
    explicit SoundDecompressor(CorePlayer* player);
    virtual ~SoundDecompressor();

    SoundDecompressor(const SoundDecompressor&) = delete;
    SoundDecompressor& operator=(const SoundDecompressor&) = delete;

    static void* operator new(size_t size);
    static void operator delete(void* p);

    // Keeps the sound, points the cursor at its data and calls ResetHook.
    virtual void Setup(SoundFormat* sound, bool reset, bool recount);
    virtual void Resync(SoundFormat* sound);
    // Writes up to `frames` frames into `buffer`, or skips them when it is
    // null; answers the frames written or skipped, never more than asked.
    virtual int Decompress(void* buffer, int frames);
    virtual int Status();
    // Fills `buffer` for a lost packet where the codec can; answers frames.
    virtual int Conceal(void* buffer, int frames);
    virtual int SamplesAvailable();
    virtual void GetConfig(SoundFormat* sound);
    virtual int GetActivity();
    virtual int Reserved();
    // Appends a description of the stream to the zero-terminated `text` of
    // `capacity` bytes; false when there is none.
    virtual bool Describe(char* text, size_t capacity);
    virtual void ResetHook(SoundFormat* sound, bool reset);

    static constexpr int kUnlimitedSamples = 0x40000000;
    static constexpr int kDefaultActivity = 100;

    // Points m_pFilter at the process's filter for the rates; null (no
    // filtering) when the rates or phases cannot make one.
    void SelectResampleFilter(double outputRate, double inputRate, int phases);

    // The row nearest to (phase + R) x phases / R for output rate R, kept in
    // 0..phases whatever the accumulator holds (NaN gives row 0).
    int ResampleRow(double phase, double outputRate) const;

    // The filter over the history with row `row` (clamped to 0..phases).
    void FilterFrame(int row, float* left, float* right) const;

    // Writes one input frame over the oldest slot of the history.
    void PushHistory(float left, float right);
    // The oldest frame of the history (what the output is without a filter).
    const float* OldestHistoryFrame() const { return m_history[HistorySlot()]; }
    // Empties the history and the phase.
    void ClearResampler();

    double m_phase;
    // Frames pushed so far; modulo 32 the next slot to write, which is also
    // the oldest frame. Counted with wrapping arithmetic.
    int32_t m_historyCount;
    float m_history[kResampleTaps][2];
    const uint8_t* m_pCursor;
    SoundFormat* m_pSound;
    ResampleFilter* m_pFilter; // shared, not owned
    CorePlayer* m_pPlayer;     // may be null

protected:
    int HistorySlot() const { return static_cast<int>(static_cast<uint32_t>(m_historyCount) & (kResampleTaps - 1)); }
};

// A new decompressor for the codec of `codec` (format word bits in place), or
// null for a codec without one.
SoundDecompressor* CreateSoundDecompressor(int32_t codec, CorePlayer* player);

// One decompressor per codec family, made on first use (a net stream keeps
// one set).
class SoundDecompressorSet {
public:
    enum Family { kPCM, kADPCM, kMP3, kNellymoser, kSpeex, kAAC, kG711, kFamilyCount };

    void Init(CorePlayer* player);
    // The family's decompressor, created when the slot is empty and `create`
    // is set; null for a codec without a family.
    SoundDecompressor* Get(int32_t codec, bool create);
    bool Contains(const SoundDecompressor* decompressor) const;
    void DestroyAll();

    // The family slot of a codec, or -1.
    static int FamilyOf(int32_t codec);

    CorePlayer* m_pPlayer;
    SoundDecompressor* m_slots[kFamilyCount];
};

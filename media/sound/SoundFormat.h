#pragma once

// One sound's description: the sound-format word taken from the SWF or FLV
// data, how many sample frames the sound holds and where its coded bytes are.
// Event sounds, stream sound, net-stream audio, microphone packets and
// generated sound all describe themselves with it; the decompressors, the
// channels and the mixer read nothing else to learn what a sound is.

#include <cstddef>
#include <cstdint>

// The bits of the format word. The low byte is the file's sound-flags byte;
// the codec field is wider than the file's nibble so the runtime can add a
// codec of its own (0x100).
enum SoundFormatBits : int32_t {
    kSoundStereo = 0x1,      // stereo (1) or mono (0)
    kSound16Bit = 0x2,       // 16-bit signed (1) or 8-bit unsigned, 128 = silence (0)
    kSoundRateMask = 0xC,    // rate index: 5512, 11025, 22050, 44100 Hz
    kSoundRateShift = 2,     // position of the rate index
    kSoundCodecMask = 0xFFF0 // codec number x 16
};

// The codec values of the format word (word AND kSoundCodecMask).
enum SoundCodec : int32_t {
    kSoundCodecPCM = 0x00,            // uncompressed, machine byte order
    kSoundCodecADPCM = 0x10,          // the SWF variant of IMA ADPCM
    kSoundCodecMP3 = 0x20,
    kSoundCodecPCMLittleEndian = 0x30,
    kSoundCodecNellymoser16k = 0x40,  // 16 kHz mono
    kSoundCodecNellymoser8k = 0x50,   // 8 kHz mono
    kSoundCodecNellymoser = 0x60,     // at the rate of the rate index
    kSoundCodecALaw = 0x70,           // G.711 A-law, 8 kHz
    kSoundCodecMuLaw = 0x80,          // G.711 mu-law, 8 kHz
    kSoundCodecAAC = 0xA0,
    kSoundCodecSpeex = 0xB0,          // 16 kHz wideband
    kSoundCodecGenerated = 0x100,     // supplied by a script; never in a file
};

struct SoundFormat {
    int32_t format;          // the format word
    int32_t sampleCount;     // frames at the sound's own rate (a stream: per block)
    const uint8_t* data;     // first coded byte; not owned
    int32_t dataLength;      // bytes of coded data
    int32_t seekSamples;     // MP3 event sounds: decoder delay in samples
    uint8_t complete;        // 1 when all data is present; 0 while arriving
    uint8_t underrun;        // set by the mixer, cleared by the owner
    int32_t samplesPerFrame; // stream sound: samples per timeline frame
    uint8_t recount;         // third set-up argument of a starting stream channel
    double exactSampleCount; // what the data can really yield (ClampSampleCount)

    // 5512, 11025, 22050 and 44100 Hz by rate index, and the shifts that turn
    // a count at that rate into 44.1 kHz units (5512 Hz counts as exactly one
    // eighth).
    static constexpr int kRates[4] = {5512, 11025, 22050, 44100};
    static constexpr int kRateShifts[4] = {3, 2, 1, 0};

    int Codec() const { return format & kSoundCodecMask; }
    int RateIndex() const { return (format & kSoundRateMask) >> kSoundRateShift; }
    int RateShift() const { return kRateShifts[RateIndex()]; }
    int IndexedRate() const { return kRates[RateIndex()]; }
    bool IsStereo() const { return (format & kSoundStereo) != 0; }
    bool Is16Bit() const { return (format & kSound16Bit) != 0; }
    // 1, 2 or 4: one output sample frame in the declared size and channels.
    int BytesPerFrame() const { return (Is16Bit() ? 2 : 1) * (IsStereo() ? 2 : 1); }

    // The one sample-rate rule: 8000 Hz for Nellymoser 8 kHz and G.711,
    // 16000 Hz for Nellymoser 16 kHz and Speex, else the rate index's.
    int GetSampleRate() const;

    // Optionally clears the record (complete 1, the word stored), then sets
    // sampleCount to the samples per block of the record's codec.
    void Init(int32_t formatWord, int32_t length, bool reset, int framesPerPacket, int rateKHz);

    void SetData(const uint8_t* bytes) { data = bytes; }
    // Points the record at bytes; false, changing nothing, when the length
    // does not fit the record's 32-bit field.
    bool SetDataRange(const uint8_t* bytes, size_t length);

    // Computes exactSampleCount from the data by codec and lowers sampleCount
    // to it (rounded) when the declared count is larger.
    void ClampSampleCount();
};

// True for the codecs that have a decoder: 0x00 to 0x80, 0xA0 and 0xB0.
bool IsSupportedSoundCodec(int32_t formatWord);

// A double rounded to the nearest int32; NaN gives 0 and values out of range
// the nearest end. Used wherever a computed count or sample becomes integer.
int32_t RoundToInt32(double value);

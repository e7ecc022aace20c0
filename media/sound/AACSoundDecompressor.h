#pragma once

// AAC sound (codec 0xA0): FLV-style packets whose first byte is the packet
// type (0 the AudioSpecificConfig, 1 a raw access unit). Frames are decoded
// as they arrive, queued as float PCM and converted to 44.1 kHz 16-bit
// stereo through the resampling filter, which is what the format word of an
// AAC sound declares.

#include "media/aac/AacDecoder.h"
#include "media/sound/SoundDecompressor.h"

class AACSoundDecompressor : public SoundDecompressor {
public:
    explicit AACSoundDecompressor(CorePlayer* player);
    ~AACSoundDecompressor() override;

    void Setup(SoundFormat* sound, bool reset, bool recount) override;
    int Decompress(void* buffer, int frames) override;
    void GetConfig(SoundFormat* sound) override;
    bool Describe(char* text, size_t capacity) override;

    static constexpr int kPcmBytes = 0x60000;
    static constexpr int kMaxChunks = 16;
    static constexpr int kOutputRate = 44100;

    // Name of an audio object type as Describe prints it.
    static const char* ObjectTypeName(int objectType);

    // Test view: decoded chunks waiting and the stored sequence header.
    int QueuedChunks() const { return m_chunkCount; }
    int ConfigLength() const { return m_configLength; }
    bool Configured() const { return m_configured; }

private:
    struct Chunk {
        int32_t bytes;
        int32_t sampleRate;
        int32_t channels;
        int32_t frames;
    };

    void Configure(const uint8_t* packet, int32_t length);
    bool DecodeFrame(const uint8_t* data, int32_t length);
    // Produces up to `frames` output frames into `out` (null drops them).
    int Produce(int16_t* out, int frames);
    void DropFrontChunk();

    AacDecoder m_decoder;
    bool m_configured;
    int32_t m_channels;
    int32_t m_objectType;
    int32_t m_sampleRate;
    uint8_t* m_config;      // the last sequence-header packet, type byte included
    int32_t m_configLength;
    uint8_t* m_pcm;         // kPcmBytes of queued float PCM
    int32_t m_pcmFill;
    int32_t m_readFrames;   // frames of the front chunk already used
    Chunk m_chunks[kMaxChunks];
    int32_t m_chunkCount;
    int32_t m_pendingSkip;
    int32_t m_filterRate;
};

#pragma once

// The MP3 decoder library: push-driven Layer III decoding into interleaved
// 16-bit PCM, one frame per decode call. Its only outside needs are the
// allocator and the C library; it takes no locks (one instance per thread at
// a time). The caller owns a pointer-sized slot that holds the handle, so an
// operation that destroys the decoder can clear it.

#include "media/codecs/MP3FrameHeader.h"
#include "media/codecs/MP3Result.h"

#include <cstdint>

struct MP3DecoderHandle;

// What the last located frame was (13 words).
struct MP3StreamInfo {
    int32_t layer;
    int32_t versionIndex;
    int32_t bitrate;
    int32_t bitrateIndex;
    int32_t channels;
    int32_t sampleRate;
    int32_t outputChannels;
    int32_t outputSampleRate;
    int32_t bitsPerSample;
    int32_t frameBits;
    float durationMs;
    int32_t sideInfoWarning;
    int32_t reservoirWarning;
};

// Slot-level operations: what the player calls.
uint32_t CreateMP3Decoder(MP3DecoderHandle** slot);
uint32_t DestroyMP3Decoder(MP3DecoderHandle** slot);
uint32_t ResetMP3Decoder(MP3DecoderHandle** slot);
// Bytes taken (0..count), or -1 without a decoder or when the input ring is
// full (which also ends the input).
int PushMP3Data(MP3DecoderHandle** slot, int count, const uint8_t* bytes);

// DecodeMP3Data results.
enum MP3DecodeStatus {
    kMP3FrameDecoded = 0,
    kMP3NeedInput = 1,
    kMP3SyncLost = 2,
    kMP3DecoderFailed = 3,
    kMP3EndOfStream = 4,
};
// Decodes one frame into `out` (`capacity` bytes). `bytesOut` is required;
// `rate` and `channels` are written only when both are given.
int DecodeMP3Data(MP3DecoderHandle** slot, int16_t* out, int capacity, int* bytesOut, int* rate, int* channels);

// Handle-level operations.
uint32_t MP3DecCreate(MP3DecoderHandle** slot);
uint32_t MP3DecDestroy(MP3DecoderHandle* handle);
uint32_t MP3DecReset(MP3DecoderHandle* handle);
uint32_t MP3DecSetEndOfInput(MP3DecoderHandle* handle);
uint32_t MP3DecGetFreeBytes(MP3DecoderHandle* handle, int* count);
uint32_t MP3DecWrite(MP3DecoderHandle* handle, const uint8_t* bytes, int count, int* taken);
const MP3StreamInfo* MP3DecGetInfo(MP3DecoderHandle* handle);
uint32_t MP3DecDecodeFrame(MP3DecoderHandle* handle, int16_t* out, int capacity, int* bytesOut);

// Test tap, not part of the product interface: every following decoded
// sample, before its 16-bit conversion, is also written to `tap` (which
// advances; null stops it).
void MP3DecSetFloatTapForTesting(MP3DecoderHandle* handle, float* tap);

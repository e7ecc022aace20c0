#pragma once

// Whole-file decompression of "CWS" (zlib) and "ZWS" (LZMA) movies, chunk by
// chunk as the bytes arrive, straight into the movie buffer: the caller
// provides the output room, so the decoder keeps no output buffer of its own.
//
// LZMA is decoded with liblzma's raw LZMA1 decoder; the movie is complete at
// its declared length, whether or not the producer wrote an end marker. The
// dictionary size comes from the file's property bytes and may claim up to
// 4 GB; since the output of a movie can never exceed its declared length,
// the decoder's dictionary is clamped to that length (a match can never
// reach further back than the bytes produced), so a hostile header cannot
// make it allocate more than the movie itself may take.

#include <cstdint>

#include <lzma.h>
#include <zlib.h>

class SwfDecompressor {
public:
    enum Kind : int32_t { kZlib = 0, kLzma = 1 };
    // Compressed length (u32) and the five LZMA property bytes that follow
    // the 8-byte header of a "ZWS" file.
    static constexpr int kLzmaHeaderSize = 9;

    SwfDecompressor();
    ~SwfDecompressor() { End(); }
    SwfDecompressor(const SwfDecompressor&) = delete;
    SwfDecompressor& operator=(const SwfDecompressor&) = delete;

    // Bytes of the movie body after the 8-byte header (declared length - 8):
    // the LZMA decoder stops there and its dictionary never exceeds it.
    void SetOutputSize(uint32_t bytes) { outputSize = bytes; }

    // Collects the 9 LZMA header bytes; returns the count taken from src.
    uint32_t AddLzmaHeader(const uint8_t* src, uint32_t len, bool* complete);
    // Decode a chunk into out. Without `consumed`, the whole chunk must be
    // taken (output room for all of it). With it, a full output ends the call
    // early with true, and *consumed tells how much of the chunk was taken,
    // so that the caller can grow its buffer and go on.
    bool DecodeLzma(const uint8_t* in, uint32_t inLen, uint8_t* out, int32_t outLen, int32_t* produced,
                    uint32_t* consumed = nullptr);
    bool DecodeZlib(const uint8_t* in, int32_t inLen, uint8_t* out, int32_t outLen, int32_t* produced,
                    uint32_t* consumed = nullptr);
    void End();

    bool Finished() const { return finished != 0; }
    uint32_t LzmaCompressedLength() const;

    int32_t kind = kZlib;

private:
    bool StartLzma();

    int32_t leftover = 0;  // zlib input not taken by the last call; makes later calls fail
    uint8_t finished = 0;  // the compressed stream has ended
    uint8_t lzmaHeader[kLzmaHeaderSize] = {};
    int32_t headerCollected = 0;
    uint32_t lzmaConsumed = 0;
    uint32_t lzmaProduced = 0;
    uint32_t outputSize = 0;
    bool lzmaStarted = false;
    bool zlibStarted = false;
    lzma_stream lzma = LZMA_STREAM_INIT;
    z_stream zlib = {};
};

#pragma once

// The Nellymoser codec of SWF and FLV sound: 256 mono 16-bit samples in one
// 64-byte block, both directions. Two MDCT sub-frames of 128 coefficients
// share one set of 23 band energies; the bit allocation is computed from the
// energies alone, so the decoder needs no side information. Operations
// answer 0 or an error code of 6000 to 6170; no rate is involved.

#include <cstdint>

enum NellymoserError : int {
    kNellymoserNoMemory = 6000,
    kNellymoserBadHandle = 6100,
    kNellymoserWrongKind = 6110,
    kNellymoserWrongKindDecode = 6115,
    kNellymoserNoSamples = 6125,
    kNellymoserNoData = 6130,
    kNellymoserReadBit = 6135,
    kNellymoserWriteBit = 6140,
    kNellymoserReadByte = 6145,
    kNellymoserWriteByte = 6150,
    kNellymoserMissing = 6170,
};

constexpr int kNellymoserBlockBytes = 64;
constexpr int kNellymoserBlockSamples = 256;
constexpr int kNellymoserBands = 23;
constexpr int kNellymoserCodedCoefficients = 124;
constexpr int kNellymoserBitsPerSubframe = 198;

struct NellymoserHandle;

// One block's worth of work: samples in (encode) or out (decode), and the
// coded bytes as a ring of dataSize bytes with separate read and write
// positions (LSB-first bits).
struct NellymoserFrame {
    int16_t* samples;
    uint16_t sampleCount;
    uint8_t* data;
    uint16_t dataSize;
    uint16_t readByte;
    uint8_t readBit;
    uint16_t writeByte;
    uint8_t writeBit;
};

int NellymoserCreateDecoder(NellymoserHandle** handle);
int NellymoserCreateEncoder(NellymoserHandle** handle);
int NellymoserDestroyDecoder(NellymoserHandle** handle);
int NellymoserDestroyEncoder(NellymoserHandle** handle);
int NellymoserDecode(NellymoserHandle* handle, NellymoserFrame* frame);
int NellymoserEncode(NellymoserHandle* handle, NellymoserFrame* frame);

// The bit allocation of one block from its 124 level values: bits per
// coefficient (0..6) and the bits of the 198 left unused. Answers whether
// the first offset already gave 198 bits (no search was needed).
bool NellymoserAllocateBits(const float* levels, int8_t* bits, int* leftover);

#pragma once

// Decodes one Layer III frame that the input stream has found complete:
// side information, the bit reservoir, scalefactors and Huffman decoding,
// then per granule requantisation, joint stereo, short-block reordering,
// alias reduction, concealment and the filter banks, writing 16-bit PCM.
// MPEG-1, MPEG-2 low sampling frequencies and MPEG 2.5 (parsed with the
// MPEG-2 rules and its own band tables). Spectral values are single
// precision throughout.

#include "media/codecs/Layer3Types.h"
#include "media/codecs/MP3BitStream.h"
#include "media/codecs/MP3FilterBank.h"
#include "media/codecs/MP3FrameConcealer.h"

#include <cstdint>

// One Huffman code as a 4-ary tree read two bits per step. An entry is a
// leaf (its code length in bits 8-15, its value in bits 0-7) or, with a zero
// length byte, the index of a child node in bits 16-31. Trees are checked
// when built: every child lies inside the tree and every branch no codeword
// reaches is a leaf of value 0, so any bits end on a leaf.
struct HuffmanTree {
    const uint32_t (*nodes)[4];
    int32_t nodeCount;
};
constexpr int kHuffmanLengthShift = 8;
constexpr int kHuffmanChildShift = 16;

// The 34 table slots: 0, 4 and 14 without a tree; 1-15 the pair tables of
// that number; 16-23 and 24-31 share the trees of 16 and 24 with their own
// linbits; 32 and 33 the count1 tables A and B.
struct HuffmanTableSlot {
    const HuffmanTree* tree;
    int32_t linbits;
};
constexpr int kHuffmanSlots = 34;
const HuffmanTableSlot* Layer3HuffmanSlots();

class Layer3HuffmanDecoder {
public:
    virtual ~Layer3HuffmanDecoder() = default;

protected:
    // The value of the next codeword of `tree`, read from `ring`. The
    // standard codes are at most 19 bits long and the unreached branches end
    // two bits below the deepest code, so a walk over 24 peeked bits ends on
    // a leaf; a deeper one starts over two bits at a time.
    template <class Reader>
    static int DecodeValue(Reader& ring, const HuffmanTree& tree)
    {
        const uint32_t bits = ring.PeekBits24();
        uint32_t node = 0;
        for (int shift = 22; shift >= 0; shift -= 2) {
            const uint32_t entry = tree.nodes[node][(bits >> shift) & 3];
            const int length = static_cast<int>((entry >> kHuffmanLengthShift) & 0xFF);
            if (length) {
                ring.SkipBits(length);
                return static_cast<int>(entry & 0xFF);
            }
            node = entry >> kHuffmanChildShift;
        }
        return DecodeDeepValue(ring, tree);
    }
    template <class Reader>
    static int DecodeDeepValue(Reader& ring, const HuffmanTree& tree)
    {
        uint32_t node = 0;
        for (int steps = 1;; steps++) {
            const uint32_t entry = tree.nodes[node][ring.ReadBits(2)];
            const int length = static_cast<int>((entry >> kHuffmanLengthShift) & 0xFF);
            if (length) {
                // An odd length read one bit of the next code.
                ring.RewindBits(2 * steps - length);
                return static_cast<int>(entry & 0xFF);
            }
            node = entry >> kHuffmanChildShift;
        }
    }
};

class Layer3Decoder : public Layer3HuffmanDecoder {
public:
    explicit Layer3Decoder(MP3FrameStream* stream);
    ~Layer3Decoder() override = default;

    // Decodes the located frame into `out` (16-bit samples, `capacity` bytes).
    uint32_t DecodeFrame(int16_t* out, int capacity, int* bytesOut);
    // Empties the reservoir; `full` also clears every stage's history.
    void ResetState(bool full);
    bool HasStorage() const { return m_reservoir.HasStorage(); }

    // Test tap: receives every sample before its 16-bit conversion.
    void SetFloatTap(float* tap) { m_synthesis.floatTap = tap; }

    static constexpr int kReservoirBytes = 2048;

    bool ReadSideInfo();
    bool LoadMainData();
    void ReadScalefactors(int gr, int ch);
    void DecodeSpectrum(int gr, int ch);

private:
    uint32_t DecodeGranules(bool ok, int16_t* out);
    uint32_t ConcealGranules(int16_t* out);
    void Requantize(int gr, int ch);
    uint32_t ProcessStereo(int gr);
    void ReorderShortBlocks(int gr, int ch);
    void ReduceAliasing(int gr, int ch);
    int16_t* FilterGranule(int gr, int16_t* out, bool substitute);
    void ReadMpeg2Scalefactors(int gr, int ch);
    void ComputeExtents(GranuleChannelInfo& info, const int32_t* values);

    HybridFilterBank m_hybrid;
    SynthesisFilterBank m_synthesis;
    FrameConcealer m_concealer;
    Layer3FrameInfo m_frame;
    MP3FrameStream* m_pStream;
    BitRingBuffer m_reservoir;
    Layer3SideInfo m_side;
    ScalefactorBlock m_scale[2];
    int32_t m_values[2][kGranuleLines];
    float m_spectrum[2][kGranuleLines];
    float m_synthesisInput[2][kSubbandLines][kSubbands];
};

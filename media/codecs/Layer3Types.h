#pragma once

// The records the Layer III stages share: what the header says of a frame,
// the side information, and the scalefactors of one channel.

#include <cstdint>

constexpr int kGranuleLines = 576;
constexpr int kSubbands = 32;
constexpr int kSubbandLines = 18;
constexpr int kLongBands = 22;  // 23 boundaries
constexpr int kShortBands = 13; // 14 boundaries

struct Layer3FrameInfo {
    int32_t channels;
    int32_t sampleRateIndex;
    int32_t frameBits;
    int32_t mode;
    int32_t modeExtension;
    int32_t headerBits;       // 32, or 48 with a CRC
    int32_t tableSet;         // 1 MPEG-1, 0 MPEG-2, 2 MPEG 2.5
    int32_t crcPresent;
    int32_t mpeg1;

    // Row of the scalefactor-band tables: MPEG-1, MPEG-2, MPEG 2.5 by rate.
    int BandRow() const { return (tableSet == 1 ? 0 : tableSet == 0 ? 3 : 6) + sampleRateIndex; }
    int Granules() const { return mpeg1 ? 2 : 1; }
};

// One granule of one channel (27 words). Words from intensityScale on are
// this decoder's extents, cleared before each frame's side information.
struct GranuleChannelInfo {
    int32_t part23Length;
    int32_t bigValues;
    int32_t globalGain;
    int32_t scalefacCompress;
    int32_t windowSwitching;
    int32_t blockType;        // 0 without window switching
    int32_t mixedBlock;
    int32_t tableSelect[3];
    int32_t subblockGain[3];
    int32_t region0Count;
    int32_t region1Count;
    int32_t preflag;
    int32_t scalefacScale;
    int32_t count1Table;
    int32_t intensityScale;   // MPEG-2 intensity right channel: scalefac_compress bit 0
    int32_t nonzeroCount;     // lines 0 up to past the last nonzero one
    int32_t longOnly;         // every nonzero line lies in long blocks
    int32_t longExtent;       // long bands starting below the nonzero count
    int32_t shortExtent;      // first short band b with 3 x start(b) >= nonzero count (13: none)
    int32_t windowExtent[3];  // per window: 1 + highest nonzero short band below shortExtent
    int32_t nonzeroSubbands;  // subbands of 18 lines reaching the nonzero lines

    bool IsShort() const { return windowSwitching && blockType == 2; }
};
static_assert(sizeof(GranuleChannelInfo) == 27 * 4, "27 words");

struct Layer3SideInfo {
    int32_t mainDataBegin;
    int32_t privateBits;
    int32_t scfsi[2][4];
    GranuleChannelInfo granule[2][2]; // [granule][channel]
};
static_assert(sizeof(Layer3SideInfo) == 118 * 4, "118 words");

// Scalefactors of one channel (98 words), with the illegal-intensity-position
// marker of every band.
struct ScalefactorBlock {
    int32_t longScale[23];
    int32_t shortScale[13][3];
    int32_t longMarker[23];
    int32_t shortMarker[13];
};
static_assert(sizeof(ScalefactorBlock) == 98 * 4, "98 words");

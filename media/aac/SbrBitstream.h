#pragma once

#include "media/aac/AacBitReader.h"
#include "media/aac/PsState.h"
#include "media/aac/SbrData.h"

namespace aac {

// The default header for a core rate: 16 time slots of 2 QMF slots, the SBR
// rate twice a core rate of 24000 Hz or less, and the standard's defaults.
void SbrInitHeader(SbrHeader& header, int coreRate);

// The header fields; 1 when the band tables must be rebuilt, else 0.
int SbrParseHeader(SbrHeader& header, AacBitReader& r, bool isChannelPair);

// `ps` receives a parametric stereo block of the extended data (which sets
// channel mode 3); null refuses one.
bool SbrParseSingleChannelElement(SbrHeader& header, const SbrFrequencyTables& t, SbrChannelData& data, PsState* ps,
                                  AacBitReader& r);
bool SbrParseChannelPairElement(SbrHeader& header, const SbrFrequencyTables& t, SbrChannelData& data0,
                                SbrChannelData& data1, AacBitReader& r);

// The 10-bit CRC that comes next against the `bitCount` bits after it; the
// CRC word is consumed, the checked bits are not.
bool SbrCheckCrc(AacBitReader& r, int bitCount);

// The time grid of one channel: its classes' syntax, then its validity.
bool SbrParseGrid(const SbrHeader& header, SbrChannelData& data, AacBitReader& r);
bool SbrCheckGrid(const SbrHeader& header, const SbrChannelData& data);

}  // namespace aac

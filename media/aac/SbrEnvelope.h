#pragma once

#include "media/aac/SbrData.h"

namespace aac {

void SbrResetHistory(SbrChannelHistory& history, int numTimeSlots);

// Turns the coded envelopes and noise floors of one or two channels into
// energies and noise levels, with concealment, grid joining and the
// recombination of coupled channels. data1 and history1 are null for a
// single channel.
void SbrDecodeEnvelopeAndNoise(SbrHeader& header, const SbrFrequencyTables& t, SbrChannelData& data0,
                               SbrChannelHistory& history0, SbrChannelData* data1, SbrChannelHistory* history1);

}  // namespace aac

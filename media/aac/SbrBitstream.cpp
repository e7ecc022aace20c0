#include "media/aac/SbrBitstream.h"

#include <cstring>

#include "media/aac/AacHuffman.h"
#include "media/aac/generated/SbrTables.h"

namespace aac {

namespace {

enum { kFixFix = 0, kFixVar = 1, kVarFix = 2, kVarVar = 3 };

enum SbrBook {
  kEnvT15, kEnvF15, kBalT15, kBalF15, kEnvT30, kEnvF30, kBalT30, kBalF30, kNoiseT, kNoiseBalT, kBookCount
};

struct SbrBooks {
  HuffmanTree tree[kBookCount];
};

SbrBooks BuildBooks() {
  using namespace sbr_tables;
  SbrBooks b;
  const HuffmanCode* codes[kBookCount] = {
      sbr_huffman_t_env_1_5dB, sbr_huffman_f_env_1_5dB, sbr_huffman_t_env_bal_1_5dB, sbr_huffman_f_env_bal_1_5dB,
      sbr_huffman_t_env_3_0dB, sbr_huffman_f_env_3_0dB, sbr_huffman_t_env_bal_3_0dB, sbr_huffman_f_env_bal_3_0dB,
      sbr_huffman_t_noise_3_0dB, sbr_huffman_t_noise_bal_3_0dB};
  const int counts[kBookCount] = {121, 121, 49, 49, 63, 63, 25, 25, 63, 25};
  for (int i = 0; i < kBookCount; ++i) {
    b.tree[i].Build(codes[i], counts[i]);
  }
  return b;
}

int Delta(AacBitReader& r, SbrBook book) {
  static const SbrBooks books = BuildBooks();
  const HuffmanTree& tree = books.tree[book];
  int index = tree.Decode(r);
  return index < 0 ? 0 : tree.Codes()[index].value[0];
}

// ceil(log2(n + 1)) bits for a pointer into n envelopes.
int PointerBits(int numEnv) {
  int bits = 0;
  while ((1 << bits) < numEnv + 1) {
    ++bits;
  }
  return bits;
}

void NoiseBordersOfVariableGrid(SbrChannelData& d, int pointer) {
  d.numNoise = d.numEnv == 1 ? 1 : 2;
  d.tQ[0] = d.tE[0];
  d.tQ[d.numNoise] = d.tE[d.numEnv];
  if (d.numNoise == 2) {
    if (pointer >= 2) {
      d.tQ[1] = d.tE[d.transientEnv];
    } else if (d.frameClass == kVarFix && pointer == 0) {
      d.tQ[1] = d.tE[1];
    } else {
      d.tQ[1] = d.tE[d.numEnv - 1];
    }
  }
}

void ParseDtdf(const SbrChannelData& dIn, SbrChannelData& d, AacBitReader& r) {
  (void)dIn;
  for (int l = 0; l < d.numEnv; ++l) {
    d.dfEnv[l] = r.ReadBit();
  }
  for (int q = 0; q < d.numNoise; ++q) {
    d.dfNoise[q] = r.ReadBit();
  }
}

void ParseInvf(const SbrFrequencyTables& t, SbrChannelData& d, AacBitReader& r) {
  for (int q = 0; q < t.numNoise; ++q) {
    d.invfMode[q] = static_cast<int>(r.ReadBits(2));
  }
}

bool ParseEnvelope(const SbrHeader& h, const SbrFrequencyTables& t, SbrChannelData& d, AacBitReader& r) {
  d.ampResUsed = (d.frameClass == kFixFix && d.numEnv == 1) ? 0 : h.ampRes;
  int total = 0;
  for (int l = 0; l < d.numEnv; ++l) {
    total += d.freqRes[l] ? t.numHigh : t.numLow;
  }
  if (total > kSbrMaxValues) {
    return false;
  }
  d.numValues = total;
  const bool balance = d.coupling == 2;
  const int startBits = (d.ampResUsed ? 6 : 7) - (balance ? 1 : 0);
  const SbrBook timeBook = d.ampResUsed ? (balance ? kBalT30 : kEnvT30) : (balance ? kBalT15 : kEnvT15);
  const SbrBook freqBook = d.ampResUsed ? (balance ? kBalF30 : kEnvF30) : (balance ? kBalF15 : kEnvF15);
  const float scale = balance ? 2.0f : 1.0f;
  int k = 0;
  for (int l = 0; l < d.numEnv; ++l) {
    int n = d.freqRes[l] ? t.numHigh : t.numLow;
    for (int i = 0; i < n; ++i, ++k) {
      int v;
      if (d.dfEnv[l]) {
        v = Delta(r, timeBook);
      } else if (i == 0) {
        v = static_cast<int>(r.ReadBits(startBits));
      } else {
        v = Delta(r, freqBook);
      }
      d.env[k] = static_cast<float>(v) * scale;
    }
  }
  return true;
}

void ParseNoise(const SbrFrequencyTables& t, SbrChannelData& d, AacBitReader& r) {
  const bool balance = d.coupling == 2;
  const float scale = balance ? 2.0f : 1.0f;
  for (int q = 0; q < d.numNoise; ++q) {
    for (int b = 0; b < t.numNoise; ++b) {
      int v;
      if (d.dfNoise[q]) {
        v = Delta(r, balance ? kNoiseBalT : kNoiseT);
      } else if (b == 0) {
        v = static_cast<int>(r.ReadBits(5));
      } else {
        v = Delta(r, balance ? kBalF30 : kEnvF30);
      }
      d.noise[q * 5 + b] = static_cast<float>(v) * scale;
    }
  }
}

void ParseSinusoids(const SbrFrequencyTables& t, SbrChannelData& d, AacBitReader& r) {
  std::memset(d.addHarmonic, 0, sizeof d.addHarmonic);
  if (r.ReadBit()) {
    for (int n = 0; n < t.numHigh; ++n) {
      d.addHarmonic[n] = static_cast<std::uint8_t>(r.ReadBit());
    }
  }
}

// Extended data: a parametric stereo block (id 2) goes to the PS state, once
// per payload; a channel pair may not carry one. Other blocks are skipped.
bool ParseExtendedData(SbrHeader& h, AacBitReader& r, PsState* ps) {
  if (!r.ReadBit()) {
    return true;
  }
  int size = static_cast<int>(r.ReadBits(4));
  if (size == 15) {
    size += static_cast<int>(r.ReadBits(8));
  }
  int bits = 8 * size;
  bool psRead = false;
  while (bits > 7) {
    const int id = static_cast<int>(r.ReadBits(2));
    bits -= 2;
    if (id == 2) {
      if (!ps) {
        return false;
      }
      if (!psRead && !ps->disabled) {
        bits -= PsParseData(*ps, r, bits);
        h.channelMode = 3;
        psRead = true;
        continue;
      }
    }
    r.SkipBits(bits & ~7);
    bits &= 7;
  }
  if (bits > 0) {
    r.SkipBits(bits);
  }
  return true;
}

bool ReadChannelGridAndCheck(const SbrHeader& h, SbrChannelData& d, AacBitReader& r) {
  return SbrParseGrid(h, d, r) && SbrCheckGrid(h, d);
}

}  // namespace

void SbrInitHeader(SbrHeader& h, int coreRate) {
  std::memset(&h, 0, sizeof h);
  h.numTimeSlots = 16;
  h.rate = 2;
  h.frameLength = 1024;
  h.sbrRate = coreRate <= 24000 ? 2 * coreRate : coreRate;
  h.ampRes = 1;
  h.startFreq = 5;
  h.stopFreq = 0;
  h.xoverBand = 0;
  h.freqScale = 2;
  h.alterScale = 1;
  h.noiseBands = 2;
  h.limiterBands = 2;
  h.limiterGains = 2;
  h.interpolFreq = 1;
  h.smoothingMode = 1;
}

bool SbrCheckCrc(AacBitReader& r, int bitCount) {
  const int word = static_cast<int>(r.ReadBits(10));
  AacBitReader copy = r;
  int n = bitCount < copy.BitsLeft() ? bitCount : copy.BitsLeft();
  if (copy.BitsLeft() <= 0 || n <= 0) {
    return false;
  }
  unsigned reg = 0;
  for (int i = 0; i < n; ++i) {
    unsigned f = static_cast<unsigned>(copy.ReadBit()) ^ ((reg >> 9) & 1u);
    reg <<= 1;
    if (f) {
      reg ^= 0x233u;
    }
  }
  return static_cast<int>(reg & 0x3FFu) == word;
}

int SbrParseHeader(SbrHeader& h, AacBitReader& r, bool isChannelPair) {
  const int kept[6] = {h.startFreq, h.stopFreq, h.xoverBand, h.freqScale, h.alterScale, h.noiseBands};
  h.channelMode = isChannelPair ? 2 : 1;
  h.ampRes = r.ReadBit();
  h.startFreq = static_cast<int>(r.ReadBits(4));
  h.stopFreq = static_cast<int>(r.ReadBits(4));
  h.xoverBand = static_cast<int>(r.ReadBits(3));
  r.ReadBits(2);
  int extra1 = r.ReadBit();
  int extra2 = r.ReadBit();
  if (extra1) {
    h.freqScale = static_cast<int>(r.ReadBits(2));
    h.alterScale = r.ReadBit();
    h.noiseBands = static_cast<int>(r.ReadBits(2));
  } else {
    h.freqScale = 2;
    h.alterScale = 1;
    h.noiseBands = 2;
  }
  if (extra2) {
    h.limiterBands = static_cast<int>(r.ReadBits(2));
    h.limiterGains = static_cast<int>(r.ReadBits(2));
    h.interpolFreq = r.ReadBit();
    h.smoothingMode = r.ReadBit();
  } else {
    h.limiterBands = 2;
    h.limiterGains = 2;
    h.interpolFreq = 1;
    h.smoothingMode = 1;
  }
  const int now[6] = {h.startFreq, h.stopFreq, h.xoverBand, h.freqScale, h.alterScale, h.noiseBands};
  return (h.state != 2 || std::memcmp(kept, now, sizeof kept) != 0) ? 1 : 0;
}

bool SbrParseGrid(const SbrHeader& h, SbrChannelData& d, AacBitReader& r) {
  const int n = h.numTimeSlots;
  d.frameClass = static_cast<int>(r.ReadBits(2));
  int pointer = 0;
  switch (d.frameClass) {
    case kFixFix: {
      int envelopes = 1 << r.ReadBits(2);
      int res = r.ReadBit();
      // Eight envelopes would need nine borders: refused before writing.
      if (envelopes > 5) {
        return false;
      }
      d.numEnv = envelopes;
      d.transientEnv = -1;
      for (int l = 0; l < envelopes; ++l) {
        d.freqRes[l] = res;
      }
      if (n != 16) {
        return true;  // the grid check rejects it
      }
      for (int l = 0; l <= envelopes; ++l) {
        d.tE[l] = l * 16 / envelopes;
      }
      d.numNoise = envelopes == 1 ? 1 : 2;
      d.tQ[0] = 0;
      d.tQ[d.numNoise] = 16;
      if (d.numNoise == 2) {
        d.tQ[1] = 8;
      }
      return true;
    }
    case kFixVar: {
      int border = static_cast<int>(r.ReadBits(2)) + n;
      int rel = static_cast<int>(r.ReadBits(2));
      d.numEnv = rel + 1;
      d.tE[d.numEnv] = border;
      for (int l = d.numEnv - 1; l >= 1; --l) {
        d.tE[l] = d.tE[l + 1] - (2 * static_cast<int>(r.ReadBits(2)) + 2);
      }
      d.tE[0] = 0;
      pointer = static_cast<int>(r.ReadBits(PointerBits(d.numEnv)));
      if (pointer > d.numEnv) {
        return false;
      }
      d.transientEnv = pointer == 0 ? -1 : d.numEnv + 1 - pointer;
      for (int l = d.numEnv - 1; l >= 0; --l) {
        d.freqRes[l] = r.ReadBit();
      }
      break;
    }
    case kVarFix: {
      d.tE[0] = static_cast<int>(r.ReadBits(2));
      int rel = static_cast<int>(r.ReadBits(2));
      d.numEnv = rel + 1;
      for (int l = 1; l <= rel; ++l) {
        d.tE[l] = d.tE[l - 1] + 2 * static_cast<int>(r.ReadBits(2)) + 2;
      }
      d.tE[d.numEnv] = n;
      pointer = static_cast<int>(r.ReadBits(PointerBits(d.numEnv)));
      if (pointer > d.numEnv) {
        return false;
      }
      d.transientEnv = pointer <= 1 ? -1 : pointer - 1;
      for (int l = 0; l < d.numEnv; ++l) {
        d.freqRes[l] = r.ReadBit();
      }
      break;
    }
    default: {
      int border0 = static_cast<int>(r.ReadBits(2));
      int border1 = static_cast<int>(r.ReadBits(2)) + n;
      int rel0 = static_cast<int>(r.ReadBits(2));
      int rel1 = static_cast<int>(r.ReadBits(2));
      if (rel0 + rel1 + 1 > 5) {
        return false;
      }
      d.numEnv = rel0 + rel1 + 1;
      d.tE[0] = border0;
      for (int l = 1; l <= rel0; ++l) {
        d.tE[l] = d.tE[l - 1] + 2 * static_cast<int>(r.ReadBits(2)) + 2;
      }
      d.tE[d.numEnv] = border1;
      for (int i = 0; i < rel1; ++i) {
        int l = d.numEnv - 1 - i;
        d.tE[l] = d.tE[l + 1] - (2 * static_cast<int>(r.ReadBits(2)) + 2);
      }
      pointer = static_cast<int>(r.ReadBits(PointerBits(d.numEnv)));
      if (pointer > d.numEnv) {
        return false;
      }
      d.transientEnv = pointer == 0 ? -1 : d.numEnv + 1 - pointer;
      for (int l = 0; l < d.numEnv; ++l) {
        d.freqRes[l] = r.ReadBit();
      }
      break;
    }
  }
  NoiseBordersOfVariableGrid(d, pointer);
  return true;
}

bool SbrCheckGrid(const SbrHeader& h, const SbrChannelData& d) {
  if (d.numEnv < 1 || d.numEnv > 5 || d.numNoise < 1 || d.numNoise > 2 || h.numTimeSlots != 16) {
    return false;
  }
  if (d.tE[0] > 3 || d.tE[d.numEnv] < 16 || d.tE[d.numEnv] > 19 || d.transientEnv > d.numEnv) {
    return false;
  }
  for (int l = 1; l <= d.numEnv; ++l) {
    if (d.tE[l] <= d.tE[l - 1]) {
      return false;
    }
  }
  if (d.numEnv == 1 && d.numNoise == 2) {
    return false;
  }
  if (d.tQ[0] != d.tE[0] || d.tQ[d.numNoise] != d.tE[d.numEnv]) {
    return false;
  }
  for (int q = 1; q <= d.numNoise; ++q) {
    if (d.tQ[q] <= d.tQ[q - 1]) {
      return false;
    }
  }
  for (int q = 0; q < d.numNoise; ++q) {
    bool found = false;
    for (int l = 0; l <= d.numEnv; ++l) {
      found = found || d.tQ[q] == d.tE[l];
    }
    if (!found) {
      return false;
    }
  }
  return true;
}

bool SbrParseSingleChannelElement(SbrHeader& h, const SbrFrequencyTables& t, SbrChannelData& d, PsState* ps,
                                  AacBitReader& r) {
  d.coupling = 0;
  if (r.ReadBit()) {
    r.ReadBits(4);
  }
  if (!ReadChannelGridAndCheck(h, d, r)) {
    return false;
  }
  ParseDtdf(d, d, r);
  if (d.dfEnv[0] == 0) {
    h.frameError = false;
  }
  ParseInvf(t, d, r);
  if (!ParseEnvelope(h, t, d, r)) {
    return false;
  }
  ParseNoise(t, d, r);
  ParseSinusoids(t, d, r);
  return ParseExtendedData(h, r, ps);
}

bool SbrParseChannelPairElement(SbrHeader& h, const SbrFrequencyTables& t, SbrChannelData& d0, SbrChannelData& d1,
                                AacBitReader& r) {
  if (r.ReadBit()) {
    r.ReadBits(8);
  }
  if (h.channelMode != 2) {
    h.state = 1;
    return false;
  }
  const bool coupled = r.ReadBit();
  d0.coupling = coupled ? 1 : 0;
  d1.coupling = coupled ? 2 : 0;
  if (!ReadChannelGridAndCheck(h, d0, r)) {
    return false;
  }
  if (coupled) {
    d1.frameClass = d0.frameClass;
    d1.numEnv = d0.numEnv;
    std::memcpy(d1.tE, d0.tE, sizeof d0.tE);
    std::memcpy(d1.freqRes, d0.freqRes, sizeof d0.freqRes);
    d1.transientEnv = d0.transientEnv;
    d1.numNoise = d0.numNoise;
    std::memcpy(d1.tQ, d0.tQ, sizeof d0.tQ);
  } else if (!ReadChannelGridAndCheck(h, d1, r)) {
    return false;
  }
  ParseDtdf(d0, d0, r);
  ParseDtdf(d1, d1, r);
  if (d0.dfEnv[0] == 0 && d1.dfEnv[0] == 0) {
    h.frameError = false;
  }
  ParseInvf(t, d0, r);
  if (coupled) {
    std::memcpy(d1.invfMode, d0.invfMode, sizeof d0.invfMode);
  } else {
    ParseInvf(t, d1, r);
  }
  if (coupled) {
    if (!ParseEnvelope(h, t, d0, r)) {
      return false;
    }
    ParseNoise(t, d0, r);
    if (!ParseEnvelope(h, t, d1, r)) {
      return false;
    }
    ParseNoise(t, d1, r);
  } else {
    if (!ParseEnvelope(h, t, d0, r) || !ParseEnvelope(h, t, d1, r)) {
      return false;
    }
    ParseNoise(t, d0, r);
    ParseNoise(t, d1, r);
  }
  ParseSinusoids(t, d0, r);
  ParseSinusoids(t, d1, r);
  return ParseExtendedData(h, r, nullptr);
}

}  // namespace aac

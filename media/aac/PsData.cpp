#include "media/aac/PsState.h"

#include <cstring>

#include "media/aac/AacHuffman.h"
#include "media/aac/generated/PsTables.h"

namespace aac {

namespace {

enum PsBook { kIidFreq, kIidTime, kIidFineFreq, kIidFineTime, kIccFreq, kIccTime, kPsBookCount };

struct PsBooks {
  HuffmanTree tree[kPsBookCount];
};

PsBooks BuildBooks() {
  using namespace ps_tables;
  PsBooks b;
  const HuffmanCode* codes[kPsBookCount] = {ps_huffman_iid_df_default, ps_huffman_iid_dt_default,
                                            ps_huffman_iid_df_fine,    ps_huffman_iid_dt_fine,
                                            ps_huffman_icc_df,         ps_huffman_icc_dt};
  const int counts[kPsBookCount] = {29, 29, 61, 61, 15, 15};
  for (int i = 0; i < kPsBookCount; ++i) {
    b.tree[i].Build(codes[i], counts[i]);
  }
  return b;
}

int Delta(AacBitReader& r, PsBook book) {
  static const PsBooks books = BuildBooks();
  const HuffmanTree& tree = books.tree[book];
  const int index = tree.Decode(r);
  return index < 0 ? 0 : tree.Codes()[index].value[0];
}

constexpr int kBandsOfMode[3] = {10, 20, 34};

int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// One envelope's values from their deltas, then 10 bands expanded to 20.
void DecodeEnvelope(int* v, const int* previous, bool enabled, int mode, bool timeCoded, int lo, int hi) {
  if (!enabled) {
    std::memset(v, 0, sizeof(int) * 34);
    return;
  }
  const int bands = kBandsOfMode[mode];
  const int stride = mode == 0 ? 2 : 1;
  for (int b = 0; b < bands; ++b) {
    const int base = timeCoded ? previous[b * stride] : b == 0 ? 0 : v[b - 1];
    v[b] = Clamp(base + v[b], lo, hi);
  }
  if (mode == 0) {
    for (int b = 19; b >= 1; --b) {
      v[b] = v[b / 2];
    }
  }
}

}  // namespace

int PsParseData(PsState& ps, AacBitReader& r, int bitCount) {
  const int start = r.BitsConsumed();
  if (r.ReadBit()) {
    ps.enableIid = r.ReadBit();
    if (ps.enableIid) {
      int mode = static_cast<int>(r.ReadBits(3));
      ps.iidFine = mode >= 3;
      ps.iidMode = mode >= 3 ? mode - 3 : mode;
    }
    ps.enableIcc = r.ReadBit();
    if (ps.enableIcc) {
      int mode = static_cast<int>(r.ReadBits(3));
      ps.iccMode = mode > 2 ? mode - 3 : mode;
    }
    ps.enableExt = r.ReadBit();
  }
  ps.frameClass = r.ReadBit();
  if (ps.frameClass == 0) {
    static constexpr int kEnvelopes[4] = {0, 1, 2, 4};
    ps.numEnv = kEnvelopes[r.ReadBits(2)];
  } else {
    ps.numEnv = static_cast<int>(r.ReadBits(2)) + 1;
    for (int e = 1; e <= ps.numEnv; ++e) {
      ps.border[e] = static_cast<int>(r.ReadBits(5)) + 1;
    }
  }
  if (ps.iidMode >= 3 || ps.iccMode >= 3) {
    // Reserved modes: the block is consumed and the previous parameters
    // stay in force.
    ps.dataValid = 0;
    int rest = bitCount - (r.BitsConsumed() - start);
    while (rest > 0) {
      const int chunk = rest > 8 ? 8 : rest;
      r.SkipBits(chunk);
      rest -= chunk;
    }
    return r.BitsConsumed() - start;
  }
  if (ps.enableIid) {
    const PsBook freq = ps.iidFine ? kIidFineFreq : kIidFreq;
    const PsBook time = ps.iidFine ? kIidFineTime : kIidTime;
    for (int e = 0; e < ps.numEnv; ++e) {
      ps.iidDt[e] = r.ReadBit();
      for (int b = 0; b < kBandsOfMode[ps.iidMode]; ++b) {
        ps.iid[e][b] = Delta(r, ps.iidDt[e] ? time : freq);
      }
    }
  }
  if (ps.enableIcc) {
    for (int e = 0; e < ps.numEnv; ++e) {
      ps.iccDt[e] = r.ReadBit();
      for (int b = 0; b < kBandsOfMode[ps.iccMode]; ++b) {
        ps.icc[e][b] = Delta(r, ps.iccDt[e] ? kIccTime : kIccFreq);
      }
    }
  }
  if (ps.enableExt) {
    int count = static_cast<int>(r.ReadBits(4));
    if (count == 15) {
      count += static_cast<int>(r.ReadBits(8));
    }
    r.SkipBits(8 * count);
  }
  ps.dataValid = 1;
  return r.BitsConsumed() - start;
}

void PsDecodeParameters(PsState& ps) {
  if (!ps.dataValid) {
    ps.numEnv = 0;
  }
  const int iidLimit = ps.iidFine ? 15 : 7;
  for (int e = 0; e < ps.numEnv; ++e) {
    DecodeEnvelope(ps.iid[e], e == 0 ? ps.prevIid : ps.iid[e - 1], ps.enableIid, ps.iidMode, ps.iidDt[e], -iidLimit,
                   iidLimit);
    DecodeEnvelope(ps.icc[e], e == 0 ? ps.prevIcc : ps.icc[e - 1], ps.enableIcc, ps.iccMode, ps.iccDt[e], 0, 7);
  }
  if (ps.numEnv == 0) {
    ps.numEnv = 1;
    if (ps.enableIid) {
      std::memcpy(ps.iid[0], ps.prevIid, sizeof ps.prevIid);
    } else {
      std::memset(ps.iid[0], 0, sizeof ps.iid[0]);
    }
    if (ps.enableIcc) {
      std::memcpy(ps.icc[0], ps.prevIcc, sizeof ps.prevIcc);
    } else {
      std::memset(ps.icc[0], 0, sizeof ps.icc[0]);
    }
    ps.frameClass = 0;
  }
  std::memcpy(ps.prevIid, ps.iid[ps.numEnv - 1], sizeof ps.prevIid);
  std::memcpy(ps.prevIcc, ps.icc[ps.numEnv - 1], sizeof ps.prevIcc);
  ps.dataValid = 0;

  const int n = ps.numSlots;
  ps.border[0] = 0;
  if (ps.frameClass == 0) {
    const int shift = ps.numEnv == 4 ? 2 : 1;
    for (int e = 1; e < ps.numEnv; ++e) {
      ps.border[e] = (e * n) >> shift;
    }
    ps.border[ps.numEnv] = n;
  } else {
    if (ps.border[ps.numEnv] < n) {
      // The last envelope is stretched to the frame end by a copy.
      std::memcpy(ps.iid[ps.numEnv], ps.iid[ps.numEnv - 1], sizeof ps.iid[0]);
      std::memcpy(ps.icc[ps.numEnv], ps.icc[ps.numEnv - 1], sizeof ps.icc[0]);
      ++ps.numEnv;
      ps.border[ps.numEnv] = n;
    }
    for (int e = 1; e < ps.numEnv; ++e) {
      if (ps.border[e] > n - (ps.numEnv - e)) {
        ps.border[e] = n - (ps.numEnv - e);
      } else if (ps.border[e] < ps.border[e - 1] + 1) {
        ps.border[e] = ps.border[e - 1] + 1;
      }
    }
  }
  for (int e = 0; e < ps.numEnv; ++e) {
    if (ps.iidMode == 2) {
      PsMapParameters34To20(ps.iid[e]);
    }
    if (ps.iccMode == 2) {
      PsMapParameters34To20(ps.icc[e]);
    }
  }
}

void PsMapParameters34To20(int* v) {
  int p[34];
  std::memcpy(p, v, sizeof p);
  v[0] = (2 * p[0] + p[1]) / 3;
  v[1] = (2 * p[2] + p[1]) / 3;
  v[2] = (2 * p[3] + p[4]) / 3;
  v[3] = (2 * p[5] + p[4]) / 3;
  v[4] = (p[6] + p[7]) / 2;
  v[5] = (p[8] + p[9]) / 2;
  v[6] = p[10];
  v[7] = p[11];
  v[8] = (p[12] + p[13]) / 2;
  v[9] = (p[14] + p[15]) / 2;
  v[10] = p[16];
  v[11] = p[17];
  v[12] = p[18];
  v[13] = p[19];
  v[14] = (p[20] + p[21]) / 2;
  v[15] = (p[22] + p[23]) / 2;
  v[16] = (p[24] + p[25]) / 2;
  v[17] = (p[26] + p[27]) / 2;
  v[18] = (p[28] + p[29] + p[30] + p[31]) / 4;
  v[19] = (p[32] + p[33]) / 2;
}

}  // namespace aac

#pragma once

// Test helper (not product code): raw access units of silent LC elements,
// each followed by a fill element with an SBR payload, ADTS framing and a
// per-frame decode, for the decoder tests and the SBR and PS injection
// fuzz targets.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "media/aac/AacDecoder.h"
#include "media/aac/SbrData.h"
#include "media/aac/SbrFrequency.h"
#include "media/aac/generated/SbrTables.h"

namespace aac_test {

struct BitWriter {
  std::vector<int> bits;
  void Put(unsigned v, int n) {
    for (int i = n - 1; i >= 0; --i) {
      bits.push_back((v >> i) & 1);
    }
  }
  void Append(const std::vector<int>& more) { bits.insert(bits.end(), more.begin(), more.end()); }
  void AppendBytes(const std::uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      Put(bytes[i], 8);
    }
  }
  std::vector<std::uint8_t> Bytes() const {
    std::vector<std::uint8_t> out((bits.size() + 7) / 8, 0);
    for (std::size_t i = 0; i < bits.size(); ++i) {
      out[i / 8] |= static_cast<std::uint8_t>(bits[i] << (7 - i % 8));
    }
    return out;
  }
};

// The SBR payload's CRC over `bits` (polynomial x^10 + x^9 + x^5 + x^4 + x + 1).
inline unsigned SbrCrc(const std::vector<int>& bits) {
  unsigned r = 0;
  for (int bit : bits) {
    const unsigned f = static_cast<unsigned>(bit) ^ ((r >> 9) & 1);
    r = (r << 1) & 0x3FF;
    if (f) {
      r ^= 0x233;
    }
  }
  return r & 0x3FF;
}

// Extended data holding one parametric stereo block (id 2): its flag, size
// in bytes, id, the block and zero padding.
inline std::vector<int> ExtendedPsData(const std::vector<int>& psBits) {
  const std::size_t bytes = (2 + psBits.size() + 7) / 8;
  BitWriter w;
  w.Put(1, 1);
  if (bytes >= 15) {
    w.Put(15, 4);
    w.Put(static_cast<unsigned>(bytes - 15), 8);
  } else {
    w.Put(static_cast<unsigned>(bytes), 4);
  }
  w.Put(2, 2);
  w.Append(psBits);
  w.Put(0, static_cast<int>(bytes * 8 - 2 - psBits.size()));
  return w.bits;
}

// The default header (start 5, stop 0) and one frame of constant envelope
// values: a single channel, with `ps` bytes as a parametric stereo block of
// its extended data when given, or an uncoupled channel pair whose two
// channels carry the same values.
inline std::vector<int> SbrFrameBits(int coreRate, bool header, bool pair, const std::uint8_t* ps = nullptr,
                                     std::size_t psCount = 0) {
  aac::SbrHeader h{};
  h.numTimeSlots = 16;
  h.sbrRate = 2 * coreRate;
  h.ampRes = 1, h.startFreq = 5, h.freqScale = 2, h.alterScale = 1, h.noiseBands = 2;
  aac::SbrFrequencyTables t{};
  aac::SbrBuildTables(h, t);
  const int channels = pair ? 2 : 1;
  BitWriter w;
  w.Put(header, 1);
  if (header) {
    w.Put(1, 1);   // ampRes
    w.Put(5, 4);   // start
    w.Put(0, 4);   // stop
    w.Put(0, 3);   // crossover
    w.Put(0, 2);   // reserved
    w.Put(0, 2);   // no extra headers: the defaults
  }
  w.Put(0, 1);     // no data_extra
  if (pair) {
    w.Put(0, 1);   // not coupled
  }
  for (int c = 0; c < channels; ++c) {
    w.Put(0, 2);   // FIXFIX
    w.Put(0, 2);   // one envelope
    w.Put(1, 1);   // high resolution
  }
  for (int c = 0; c < channels; ++c) {
    w.Put(0, 1);   // envelope frequency-coded
    w.Put(0, 1);   // noise frequency-coded
  }
  for (int c = 0; c < channels; ++c) {
    for (int b = 0; b < t.numNoise; ++b) {
      w.Put(0, 2);  // no inverse filtering
    }
  }
  const codec_tables::HuffmanCode& zeroEnv = sbr_tables::sbr_huffman_f_env_1_5dB[60];
  for (int c = 0; c < channels; ++c) {
    w.Put(40, 7);
    for (int b = 1; b < t.numHigh; ++b) {
      w.Put(zeroEnv.code, zeroEnv.length);
    }
  }
  const codec_tables::HuffmanCode& zeroNoise = sbr_tables::sbr_huffman_f_env_3_0dB[31];
  for (int c = 0; c < channels; ++c) {
    w.Put(10, 5);
    for (int b = 1; b < t.numNoise; ++b) {
      w.Put(zeroNoise.code, zeroNoise.length);
    }
  }
  for (int c = 0; c < channels; ++c) {
    w.Put(0, 1);   // no sinusoids
  }
  if (ps) {
    BitWriter block;
    block.AppendBytes(ps, psCount);
    w.Append(ExtendedPsData(block.bits));
  } else {
    w.Put(0, 1);
  }
  return w.bits;
}

inline std::vector<int> SbrSingleChannelBits(int coreRate, bool header, const std::uint8_t* ps = nullptr,
                                             std::size_t psCount = 0) {
  return SbrFrameBits(coreRate, header, false, ps, psCount);
}

// An SBR extension payload as the fill element carries it: the type nibble
// (13, or 14 followed by the CRC, wrong when `badCrc`), the SBR bits, zero
// padding to whole bytes; cut at the fill element's limit of 269 bytes.
inline std::vector<int> SbrPayloadBits(int type, std::vector<int> sbrBits, bool badCrc = false) {
  // The CRC covers everything after it, the padding included.
  const std::size_t header = type == 14 ? 14 : 4;
  const std::size_t maxBits = 8 * 269 - header;
  if (sbrBits.size() > maxBits) {
    sbrBits.resize(maxBits);
  }
  sbrBits.resize((header + sbrBits.size() + 7) / 8 * 8 - header, 0);
  BitWriter payload;
  payload.Put(static_cast<unsigned>(type), 4);
  if (type == 14) {
    payload.Put((SbrCrc(sbrBits) ^ (badCrc ? 1u : 0u)), 10);
  }
  payload.Append(sbrBits);
  return payload.bits;
}

// One access unit: a silent single channel element (or channel pair) and a
// fill element with an SBR payload; byte-aligned end.
inline std::vector<std::uint8_t> SilentAccessUnit(bool pair, int type, const std::vector<int>& sbrBits,
                                                  bool badCrc = false) {
  BitWriter w;
  w.Put(pair ? 1 : 0, 3);
  w.Put(0, 4);
  if (pair) {
    w.Put(0, 1);  // no common window
  }
  for (int c = 0; c < (pair ? 2 : 1); ++c) {
    w.Put(100, 8);  // global gain
    w.Put(0, 1);    // reserved
    w.Put(0, 2);    // only long
    w.Put(0, 1);    // sine window
    w.Put(0, 6);    // max_sfb 0: no bands
    w.Put(0, 1);    // no prediction
    w.Put(0, 3);    // no pulse, TNS or gain control data
  }
  const std::vector<int> payload = SbrPayloadBits(type, sbrBits, badCrc);
  const std::size_t count = payload.size() / 8;
  w.Put(6, 3);
  if (count >= 15) {
    w.Put(15, 4);
    w.Put(static_cast<unsigned>(count - 14), 8);
  } else {
    w.Put(static_cast<unsigned>(count), 4);
  }
  w.Append(payload);
  w.Put(7, 3);
  return w.Bytes();
}

// An ADTS header of 7 bytes (no CRC) for an LC frame of `length` bytes.
inline std::vector<std::uint8_t> AdtsHeader(int length, int samplingIndex = 4, int channels = 2, int rawBlocks = 0) {
  BitWriter w;
  w.Put(0xFFF, 12);
  w.Put(0, 1);  // MPEG-4
  w.Put(0, 2);
  w.Put(1, 1);  // no CRC
  w.Put(1, 2);  // LC
  w.Put(static_cast<unsigned>(samplingIndex), 4);
  w.Put(0, 1);
  w.Put(static_cast<unsigned>(channels), 3);
  w.Put(0, 4);
  w.Put(static_cast<unsigned>(length), 13);
  w.Put(0x7FF, 11);
  w.Put(static_cast<unsigned>(rawBlocks), 2);
  return w.Bytes();
}

// The access unit in an ADTS frame of LC at `samplingIndex`.
inline std::vector<std::uint8_t> AdtsFrame(int samplingIndex, int channels, const std::vector<std::uint8_t>& unit) {
  std::vector<std::uint8_t> out = AdtsHeader(static_cast<int>(7 + unit.size()), samplingIndex, channels);
  out.insert(out.end(), unit.begin(), unit.end());
  return out;
}

// Decodes an ADTS stream (SBR on, up to six channels); per frame the
// channels and samples per channel written. `silent` tells whether every
// sample written was 0.
inline std::vector<std::pair<int, int>> DecodeFrameShapes(const std::vector<std::uint8_t>& stream,
                                                          bool* silent = nullptr) {
  AacDecoder dec;
  AacDecoderOptions options{0, 6, 1, 0};
  dec.SetOptions(&options);
  AacInputBuffer in{stream.data(), 0, std::int32_t(stream.size()), std::int32_t(stream.size())};
  std::vector<std::uint8_t> out(6 * 4 * 2048);
  std::vector<std::pair<int, int>> frames;
  bool zero = true;
  while (in.position < in.end) {
    AacFrameInfo info{};
    if (dec.ParseFrame(&in, &info) != 0) {
      break;
    }
    AacOutputBuffer ob{out.data(), 0, 0, std::int32_t(out.size())};
    AacPcmInfo pcm{};
    if (dec.DecodeFrame(&ob, &pcm) != 0) {
      frames.emplace_back(-1, -1);
      continue;
    }
    frames.emplace_back(pcm.channels, pcm.channels ? ob.position / 4 / pcm.channels : 0);
    const float* f = reinterpret_cast<const float*>(out.data());
    for (int i = 0; i < ob.position / 4; ++i) {
      zero = zero && f[i] == 0.0f;
    }
  }
  if (silent) {
    *silent = zero;
  }
  return frames;
}

// An AudioSpecificConfig for LC at `samplingIndex` with `channels` channels.
inline std::vector<std::uint8_t> LcConfig(int samplingIndex, int channels) {
  BitWriter w;
  w.Put(2, 5);
  w.Put(static_cast<unsigned>(samplingIndex), 4);
  w.Put(static_cast<unsigned>(channels), 4);
  w.Put(0, 3);
  return w.Bytes();
}

}  // namespace aac_test

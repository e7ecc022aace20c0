// Test tool (not product code): adds SBR data to a mono LC ADTS stream that
// ffmpeg encoded at a core rate of 24 kHz or below, so that decoders which
// detect SBR implicitly (ffmpeg, faad) serve as oracles. Each frame is
// re-framed after its single-channel element (the position our element
// parser reports), where a fill element with an SBR payload (extension
// type 13) is inserted. Payloads are random within the valid ranges: a
// header now and then (changing every few headers), FIXFIX, FIXVAR, VARFIX
// and VARVAR grids kept continuous, time- and frequency-coded envelopes and
// noise floors, inverse-filtering modes and sinusoids. Every payload is
// logged to a side file.
//   sbr_stream_tool IN.aac OUT.aac SEED LOG [OPTIONS]
// OPTIONS (for tracing a difference to a feature): any of "nosines",
// "oneheader" (no header changes), "fixfix" (FIXFIX grids only), "plain"
// (the default header, one FIXFIX envelope of constant values, no noise,
// no inverse filtering), and with "plain": "invf", "noise", "values"
// (random values), "smooth", "interp0", "limiter", "linear" (linear band
// scale), "start10" (start and stop bands 10 and 9), and "start=N",
// "stop=N", "alter=N", "limbands=N", "limgains=N" for those fields. "ps" adds parametric
// stereo data to every payload: random IID and ICC in 10 and 20 bands (and
// 34 with "ps34"), coarse and fine IID, both frame classes, header changes
// and extension bytes; values stay inside their ranges.
#include "media/aac/AacBitReader.h"
#include "media/aac/AacElementParser.h"
#include "media/aac/SbrFrequency.h"
#include "media/aac/generated/AacTables.h"
#include "media/aac/generated/PsTables.h"
#include "media/aac/generated/SbrTables.h"
#include "media/aac/tests/AacTestFiles.h"
#include "media/aac/tests/SbrAccessUnit.h"
#include "vxgc/GCHeap.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

using namespace aac;
using codec_tables::HuffmanCode;

struct Bits {
  std::vector<int> b;
  void Put(unsigned v, int n) {
    for (int i = n - 1; i >= 0; --i) {
      b.push_back((v >> i) & 1);
    }
  }
  void Code(const HuffmanCode* table, int lav, int delta) {
    const HuffmanCode& c = table[delta + lav];
    Put(c.code, c.length);
  }
};

class PayloadWriter {
public:
  PayloadWriter(unsigned seed, int coreRate, FILE* log, const char* options)
      : m_rng(seed), m_coreRate(coreRate), m_log(log), m_sines(!std::strstr(options, "nosines")),
        m_headerChanges(!std::strstr(options, "oneheader")), m_fixfixOnly(std::strstr(options, "fixfix") != nullptr),
        m_plain(std::strstr(options, "plain") != nullptr), m_options(options) {}

  Bits Next() {
    Bits w;
    const bool sendHeader = m_frame == 0 || Rand(4) == 0;
    bool changed = false;
    if (m_frame == 0 || (sendHeader && m_headerChanges && Rand(3) == 0)) {
      NewHeader();
      changed = true;
    }
    w.Put(sendHeader, 1);
    if (sendHeader) {
      WriteHeader(w);
    }
    std::fprintf(m_log, "frame %d: header %d%s ampRes %d start %d stop %d xover %d scale %d alter %d noise %d"
                        " limiter %d/%d interpol %d smoothing %d; bands low %d high %d noise %d\n",
                 m_frame, sendHeader, changed ? " (new)" : "", m_h.ampRes, m_h.startFreq, m_h.stopFreq,
                 m_h.xoverBand, m_h.freqScale, m_h.alterScale, m_h.noiseBands, m_h.limiterBands, m_h.limiterGains,
                 m_h.interpolFreq, m_h.smoothingMode, m_t.numLow, m_t.numHigh, m_t.numNoise);
    WriteChannel(w, changed);
    ++m_frame;
    return w;
  }

private:
  int Rand(int n) { return static_cast<int>(m_rng() % static_cast<unsigned>(n)); }
  bool Has(const char* option) const { return std::strstr(m_options, option) != nullptr; }
  // The number after "NAME=" in the options, or `otherwise`.
  int Value(const char* name, int otherwise) const {
    const char* at = std::strstr(m_options, name);
    return at && at[std::strlen(name)] == '=' ? std::atoi(at + std::strlen(name) + 1) : otherwise;
  }

  void NewHeader() {
    SbrHeader h{};
    h.numTimeSlots = 16;
    h.sbrRate = 2 * m_coreRate;
    for (int tries = 0; tries < 1000; ++tries) {
      h.startFreq = Rand(16);
      h.stopFreq = Rand(16);
      h.xoverBand = Rand(3);
      h.freqScale = Rand(4);
      h.alterScale = Rand(2);
      h.noiseBands = Rand(4);
      if (SbrBuildTables(h, m_t) == 0) {
        break;
      }
    }
    h.ampRes = Rand(2);
    if (m_plain) {
      h.startFreq = 5;
      h.stopFreq = 5;
      h.xoverBand = 0;
      h.freqScale = Has("linear") ? 0 : 2;
      h.alterScale = Has("linear") ? 0 : 1;
      h.noiseBands = 2;
      if (Has("start10")) {
        h.startFreq = 10;
        h.stopFreq = 9;
      }
      h.startFreq = Value("start", h.startFreq);
      h.stopFreq = Value("stop", h.stopFreq);
      h.alterScale = Value("alter", h.alterScale);
      SbrBuildTables(h, m_t);
      h.ampRes = 0;
      h.limiterBands = Has("limiter") ? Rand(4) : Value("limbands", 2);
      h.limiterGains = Has("limiter") ? Rand(4) : Value("limgains", 2);
      h.interpolFreq = Has("interp0") ? 0 : 1;
      h.smoothingMode = Has("smooth") ? 0 : 1;
      m_h = h;
      return;
    }
    h.limiterBands = Rand(4);
    h.limiterGains = Rand(4);
    h.interpolFreq = Rand(2);
    h.smoothingMode = Rand(2);
    m_h = h;
  }

  void WriteHeader(Bits& w) {
    w.Put(m_h.ampRes, 1);
    w.Put(m_h.startFreq, 4);
    w.Put(m_h.stopFreq, 4);
    w.Put(m_h.xoverBand, 3);
    w.Put(0, 2);
    w.Put(1, 1);
    w.Put(1, 1);
    w.Put(m_h.freqScale, 2);
    w.Put(m_h.alterScale, 1);
    w.Put(m_h.noiseBands, 2);
    w.Put(m_h.limiterBands, 2);
    w.Put(m_h.limiterGains, 2);
    w.Put(m_h.interpolFreq, 1);
    w.Put(m_h.smoothingMode, 1);
  }

  void WriteChannel(Bits& w, bool tablesChanged) {
    using namespace sbr_tables;
    w.Put(0, 1);  // no data_extra
    // Grid, continuous with the previous frame.
    const int start = m_prevEnd - 16;
    const int frameClass = (m_fixfixOnly || m_plain) ? 0 : start == 0 ? Rand(2) : 2 + Rand(2);
    int numEnv, end = 16, pointer = 0;
    int freqRes[5];
    w.Put(frameClass, 2);
    if (frameClass == 0) {
      int tmp = m_plain && !Has("grid") ? 0 : Rand(3);
      numEnv = 1 << tmp;
      int res = m_plain && !Has("grid") ? 1 : Rand(2);
      w.Put(tmp, 2);
      w.Put(res, 1);
      for (int l = 0; l < numEnv; ++l) {
        freqRes[l] = res;
      }
    } else {
      const int border1 = (frameClass == 1 || frameClass == 3) ? Rand(4) : 0;
      end = 16 + border1;
      int rel0 = frameClass >= 2 ? Rand(3) : 0;
      int rel1 = (frameClass == 1 || frameClass == 3) ? Rand(3) : 0;
      numEnv = rel0 + rel1 + 1;
      int bits = 0;
      while ((1 << bits) < numEnv + 1) {
        ++bits;
      }
      pointer = Rand(numEnv + 1);
      if (frameClass == 2 || frameClass == 3) {
        w.Put(start, 2);
      }
      if (frameClass == 1 || frameClass == 3) {
        w.Put(border1, 2);
      }
      if (frameClass == 2 || frameClass == 3) {
        w.Put(rel0, 2);
      }
      if (frameClass == 1 || frameClass == 3) {
        w.Put(rel1, 2);
      }
      for (int i = 0; i < rel0 + rel1; ++i) {
        w.Put(0, 2);  // borders two slots apart: every grid fits
      }
      w.Put(pointer, bits);
      for (int l = 0; l < numEnv; ++l) {
        freqRes[l] = Rand(2);
      }
      if (frameClass == 1) {
        for (int l = numEnv - 1; l >= 0; --l) {
          w.Put(freqRes[l], 1);
        }
      } else {
        for (int l = 0; l < numEnv; ++l) {
          w.Put(freqRes[l], 1);
        }
      }
    }
    m_prevEnd = end;
    const int numNoise = numEnv == 1 ? 1 : 2;
    int dfEnv[5], dfNoise[2];
    const int ampResUsed = (frameClass == 0 && numEnv == 1) ? 0 : m_h.ampRes;
    // A time-coded first envelope needs the previous frame's values in the
    // same units: frequency-code it after a change of resolution or tables.
    const bool restart = tablesChanged || (ampResUsed != m_prevAmpRes && !m_allowResChange);
    m_prevAmpRes = ampResUsed;
    for (int l = 0; l < numEnv; ++l) {
      dfEnv[l] = (l == 0 && restart) ? 0 : Rand(2);
      w.Put(dfEnv[l], 1);
    }
    for (int q = 0; q < numNoise; ++q) {
      dfNoise[q] = (q == 0 && tablesChanged) ? 0 : Rand(2);
      w.Put(dfNoise[q], 1);
    }
    std::fprintf(m_log, "  inverse filtering");
    for (int b = 0; b < m_t.numNoise; ++b) {
      const int mode = m_plain && !Has("invf") ? 0 : Rand(4);
      w.Put(mode, 2);
      std::fprintf(m_log, " %d", mode);
    }
    std::fprintf(m_log, "\n");
    // Envelopes, mirroring the decoder's delta decoding.
    const int top = ampResUsed ? 18 : 36;
    const HuffmanCode* timeBook = ampResUsed ? sbr_huffman_t_env_3_0dB : sbr_huffman_t_env_1_5dB;
    const HuffmanCode* freqBook = ampResUsed ? sbr_huffman_f_env_3_0dB : sbr_huffman_f_env_1_5dB;
    const int lav = ampResUsed ? 31 : 60;
    const int odd = 2 * m_t.numLow - m_t.numHigh;
    std::fprintf(m_log, "  class %d envelopes %d end %d pointer %d ampRes %d:", frameClass, numEnv, end, pointer,
                 ampResUsed);
    for (int l = 0; l < numEnv; ++l) {
      const bool high = freqRes[l];
      const int n = high ? m_t.numHigh : m_t.numLow;
      const int base = top / 3 + Rand(top / 2);
      std::fprintf(m_log, " [%s%s", high ? "H" : "L", dfEnv[l] ? "t" : "f");
      int previous = 0;
      for (int i = 0; i < n; ++i) {
        int first = high ? i : (i < odd ? i : 2 * i - odd);
        int last = high ? i : (i < odd ? i : 2 * i - odd + 1);
        int v = base - i / 3 + Rand(3);
        v = v < 0 ? 0 : v > top ? top : v;
        if (m_plain && !Has("values")) {
          v = 24;
        }
        if (dfEnv[l]) {
          w.Code(timeBook, lav, v - static_cast<int>(m_prevEnv[first]));
        } else if (i == 0) {
          w.Put(v, ampResUsed ? 6 : 7);
        } else {
          w.Code(freqBook, lav, v - previous);
        }
        previous = v;
        for (int b = first; b <= last; ++b) {
          m_prevEnv[b] = static_cast<float>(v);
        }
        std::fprintf(m_log, " %d", v);
      }
      std::fprintf(m_log, "]");
    }
    // Noise floors.
    for (int q = 0; q < numNoise; ++q) {
      int previous = 0;
      std::fprintf(m_log, " noise%s", dfNoise[q] ? "t" : "f");
      for (int b = 0; b < m_t.numNoise; ++b) {
        int v = m_plain && !Has("noise") ? 30 : 2 + Rand(20);
        int reference = q == 0 ? m_prevNoise[b] : m_floor0[b];
        if (dfNoise[q]) {
          w.Code(sbr_huffman_t_noise_3_0dB, 31, v - reference);
        } else if (b == 0) {
          w.Put(v, 5);
        } else {
          w.Code(sbr_huffman_f_env_3_0dB, 31, v - previous);
        }
        previous = v;
        if (q == 0) {
          m_floor0[b] = v;
        }
        if (q == numNoise - 1) {
          m_prevNoise[b] = v;
        }
        std::fprintf(m_log, " %d", v);
      }
    }
    // Sinusoids.
    const bool sines = m_sines && !m_plain && Rand(3) == 0;
    w.Put(sines, 1);
    if (sines) {
      std::fprintf(m_log, " sines");
      for (int n = 0; n < m_t.numHigh; ++n) {
        int flag = Rand(6) == 0;
        w.Put(flag, 1);
        std::fprintf(m_log, "%d", flag);
      }
    }
    if (Has("ps")) {
      Bits ps;
      WritePs(ps);
      const std::vector<int> extended = aac_test::ExtendedPsData(ps.b);
      w.b.insert(w.b.end(), extended.begin(), extended.end());
    } else {
      w.Put(0, 1);  // no extended data
    }
    std::fprintf(m_log, "\n");
  }

  // One ps_data block. Time-coded envelopes are used only while the band
  // count and quantisation stay those of the previous envelope, whose values
  // are then the reference in the same indexing.
  void WritePs(Bits& w) {
    using namespace ps_tables;
    static constexpr int kBands[3] = {10, 20, 34};
    const bool header = m_psFrame == 0 || Rand(5) == 0;
    w.Put(header, 1);
    if (header) {
      m_psIidMode = Rand(Has("ps34") ? 3 : 2);
      m_psIccMode = Rand(Has("ps34") ? 3 : 2);
      m_psFine = Rand(2);
      m_psExt = Rand(2);
      w.Put(1, 1);
      w.Put(static_cast<unsigned>(m_psIidMode + 3 * m_psFine), 3);
      w.Put(1, 1);
      w.Put(static_cast<unsigned>(m_psIccMode), 3);
      w.Put(m_psExt, 1);
    }
    const int frameClass = Rand(2);
    w.Put(frameClass, 1);
    int numEnv;
    if (frameClass == 0) {
      const int code = 1 + Rand(3);
      numEnv = code == 3 ? 4 : code;
      w.Put(static_cast<unsigned>(code), 2);
    } else {
      numEnv = 1 + Rand(4);
      w.Put(static_cast<unsigned>(numEnv - 1), 2);
      int border = 0;
      for (int e = 1; e <= numEnv; ++e) {
        border += 1 + Rand(32 - (numEnv - e) - border);  // room for the borders after it
        w.Put(static_cast<unsigned>(border - 1), 5);
      }
    }
    std::fprintf(m_log, "  ps class %d envelopes %d iid %d%s icc %d:", frameClass, numEnv, kBands[m_psIidMode],
                 m_psFine ? " fine" : "", kBands[m_psIccMode]);
    const int iidKey = m_psIidMode * 2 + m_psFine;
    const int limit = m_psFine ? 15 : 7;
    for (int e = 0; e < numEnv; ++e) {
      WritePsEnvelope(w, m_psIid, m_psIidKey, iidKey, kBands[m_psIidMode], -limit, limit,
                      m_psFine ? ps_huffman_iid_dt_fine : ps_huffman_iid_dt_default,
                      m_psFine ? ps_huffman_iid_df_fine : ps_huffman_iid_df_default, m_psFine ? 30 : 14);
    }
    for (int e = 0; e < numEnv; ++e) {
      WritePsEnvelope(w, m_psIcc, m_psIccKey, m_psIccMode, kBands[m_psIccMode], 0, 7, ps_huffman_icc_dt,
                      ps_huffman_icc_df, 7);
    }
    if (m_psExt) {
      w.Put(1, 4);  // one extension byte: id 0 without phase data
      w.Put(0, 8);
    }
    ++m_psFrame;
  }

  void WritePsEnvelope(Bits& w, int* values, int& key, int newKey, int bands, int lo, int hi,
                       const HuffmanCode* timeBook, const HuffmanCode* freqBook, int offset) {
    const bool timeCoded = key == newKey && Rand(2) == 0;
    w.Put(timeCoded, 1);
    std::fprintf(m_log, " [%s", timeCoded ? "t" : "f");
    int previous = 0;
    for (int b = 0; b < bands; ++b) {
      int v = (key == newKey ? values[b] : 0) + Rand(5) - 2;
      v = v < lo ? lo : v > hi ? hi : v;
      w.Code(timeCoded ? timeBook : freqBook, offset, v - (timeCoded ? values[b] : previous));
      previous = v;
      values[b] = v;
      std::fprintf(m_log, " %d", v);
    }
    std::fprintf(m_log, "]");
    key = newKey;
  }

  std::mt19937 m_rng;
  int m_coreRate;
  FILE* m_log;
  SbrHeader m_h{};
  SbrFrequencyTables m_t{};
  float m_prevEnv[48] = {};
  int m_prevNoise[5] = {};
  int m_floor0[5] = {};
  int m_prevEnd = 16;
  int m_frame = 0;
  bool m_sines;
  bool m_headerChanges;
  bool m_fixfixOnly;
  bool m_plain;
  const char* m_options;
  bool m_allowResChange = false;
  int m_prevAmpRes = -1;
  int m_psFrame = 0;
  int m_psIidMode = 0, m_psIccMode = 0, m_psFine = 0, m_psExt = 0;
  int m_psIid[34] = {}, m_psIcc[34] = {};
  int m_psIidKey = -1, m_psIccKey = -1;
};

std::vector<std::uint8_t> Bytes(const std::vector<int>& bits) {
  std::vector<std::uint8_t> out((bits.size() + 7) / 8, 0);
  for (size_t i = 0; i < bits.size(); ++i) {
    out[i / 8] |= static_cast<std::uint8_t>(bits[i] << (7 - i % 8));
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s IN.aac OUT.aac SEED LOG\n", argv[0]);
    return 2;
  }
  VXgc::GCHeap::initEntryLock();
  VXgc::GCHeap::init(VXgc::GCHeapConfig());
  std::vector<std::uint8_t> in = ReadWholeFile(argv[1]);
  FILE* out = std::fopen(argv[2], "wb");
  FILE* log = std::fopen(argv[4], "w");
  if (in.size() < 7 || !out || !log) {
    std::fprintf(stderr, "cannot read %s or write %s, %s\n", argv[1], argv[2], argv[4]);
    return 1;
  }
  int status = 0;
  {
    const int samplingIndex = (in[2] >> 2) & 15;
    const int coreRate = aac_tables::sampling_frequency_index[samplingIndex];
    PayloadWriter writer(static_cast<unsigned>(std::atoi(argv[3])), coreRate, log, argc > 5 ? argv[5] : "");
    AacElementParser parser;
    size_t pos = 0;
    while (pos + 7 <= in.size()) {
      const std::uint8_t* h = &in[pos];
      const int length = ((h[3] & 3) << 11) | (h[4] << 3) | (h[5] >> 5);
      const int headerBytes = (h[1] & 1) ? 7 : 9;
      if (length < headerBytes || pos + length > in.size()) {
        break;
      }
      AacBitReader r;
      r.Bind(h + headerBytes, length - headerBytes);
      AacSyntaxConfig config{2, samplingIndex, 0, false};
      if (parser.Parse(r, config) != 0 || parser.ElementsInFrame() < 1 || parser.ElementAt(0).id != kSce) {
        std::fprintf(stderr, "frame at %zu: not a mono LC frame\n", pos);
        status = 1;
        break;
      }
      const int split = parser.ElementAt(0).endBits;
      Bits block;
      AacBitReader copy;
      copy.Bind(h + headerBytes, length - headerBytes);
      for (int i = 0; i < split; ++i) {
        block.b.push_back(copy.ReadBit());
      }
      Bits payload = writer.Next();
      const int count = static_cast<int>((4 + payload.b.size() + 7) / 8);
      block.Put(kFil, 3);
      if (count >= 15) {
        block.Put(15, 4);
        block.Put(static_cast<unsigned>(count - 14), 8);
      } else {
        block.Put(static_cast<unsigned>(count), 4);
      }
      block.Put(13, 4);
      block.b.insert(block.b.end(), payload.b.begin(), payload.b.end());
      // The extension payload is count bytes: type, SBR bits, zero padding.
      block.b.insert(block.b.end(), static_cast<size_t>(count * 8) - 4 - payload.b.size(), 0);
      const int rest = (length - headerBytes) * 8 - split;
      for (int i = 0; i < rest; ++i) {
        block.b.push_back(copy.ReadBit());
      }
      std::vector<std::uint8_t> body = Bytes(block.b);
      const int newLength = 7 + static_cast<int>(body.size());
      std::uint8_t header[7] = {h[0], static_cast<std::uint8_t>(h[1] | 1), h[2], h[3], h[4], h[5], h[6]};
      header[3] = static_cast<std::uint8_t>((header[3] & ~3) | ((newLength >> 11) & 3));
      header[4] = static_cast<std::uint8_t>((newLength >> 3) & 0xFF);
      header[5] = static_cast<std::uint8_t>((header[5] & 0x1F) | ((newLength & 7) << 5));
      std::fwrite(header, 1, 7, out);
      std::fwrite(body.data(), 1, body.size(), out);
      pos += length;
    }
  }
  std::fclose(out);
  std::fclose(log);
  VXgc::GCHeap::destroy();
  VXgc::GCHeap::clearEntryLock();
  return status;
}

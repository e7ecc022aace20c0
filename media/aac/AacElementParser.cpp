#include "media/aac/AacElementParser.h"

#include <cstring>
#include <new>

#include "media/aac/AacHuffman.h"
#include "media/aac/generated/AacTables.h"
#include "vxgc/VXAlloc.h"

namespace aac {

namespace {

using namespace aac_tables;

struct Codebooks {
  HuffmanTree scalefactor;
  HuffmanTree spectral[12];  // 1-11
};

Codebooks BuildCodebooks() {
  Codebooks c;
  c.scalefactor.Build(scalefactor_codebook, 121);
  const HuffmanCode* books[12] = {nullptr,
                                  spectral_codebook_1,
                                  spectral_codebook_2,
                                  spectral_codebook_3,
                                  spectral_codebook_4,
                                  spectral_codebook_5,
                                  spectral_codebook_6,
                                  spectral_codebook_7,
                                  spectral_codebook_8,
                                  spectral_codebook_9,
                                  spectral_codebook_10,
                                  spectral_codebook_11};
  const int sizes[12] = {0, 81, 81, 81, 81, 81, 81, 64, 64, 169, 169, 289};
  for (int i = 1; i < 12; ++i) {
    c.spectral[i].Build(books[i], sizes[i]);
  }
  return c;
}

const Codebooks& SharedCodebooks() {
  static const Codebooks codebooks = BuildCodebooks();
  return codebooks;
}

template <class T>
T* NewStore() {
  void* p = vxAllocFlags(sizeof(T), 0);
  if (!p) {
    return nullptr;
  }
  std::memset(p, 0, sizeof(T));
  return static_cast<T*>(p);
}

bool IsUnsigned(int cb) { return cb == 3 || cb == 4 || cb >= 7; }

int ScalefactorDelta(AacBitReader& r) {
  return SharedCodebooks().scalefactor.Decode(r) - 60;
}

}  // namespace

AacElementParser::~AacElementParser() {
  for (int i = 0; i < m_created; ++i) {
    AacChannelStream* ch = m_slot[i];
    vxFree(ch->prediction);
    vxFree(ch->tns);
    vxFree(ch->joint);
    vxFree(ch);
  }
}

void AacElementParser::ResetChannels() {
  for (int i = 0; i < m_channels && i < m_created; ++i) {
    AacChannelStream* ch = m_slot[i];
    std::memset(ch->pcm, 0, sizeof ch->pcm);
    std::memset(ch->spectrum, 0, sizeof ch->spectrum);
    std::memset(ch->overlap, 0, sizeof ch->overlap);
  }
}

AacChannelStream* AacElementParser::Acquire() {
  if (m_channels >= kMaxChannelSlots) {
    return nullptr;
  }
  if (m_channels == m_created) {
    AacChannelStream* ch = NewStore<AacChannelStream>();
    if (!ch) {
      return nullptr;
    }
    ch->prevWindowShape = -1;
    m_slot[m_created++] = ch;
  }
  AacChannelStream* ch = m_slot[m_channels++];
  ch->sbr.elementId = -1;
  ch->sbr.type = -1;
  ch->sbr.count = 0;
  return ch;
}

int AacElementParser::Parse(AacBitReader& r, AacSyntaxConfig& c) {
  m_channels = 0;
  m_elements = 0;
  m_sbrSeen = false;
  m_lastChannelElementFirst = -1;
  int previous = kEnd;
  for (;;) {
    int id = static_cast<int>(r.ReadBits(3));
    int before = m_channels;
    int result = 0;
    switch (id) {
      case kSce:
      case kLfe:
      case kCpe:
        if (m_channels + (id == kCpe ? 2 : 1) > kMaxChannelSlots) {
          // More channels than slots: a broken or hostile stream. Report it
          // as corrupt so that the caller skips the frame instead of
          // stalling on it.
          return -5;
        }
        result = id == kCpe ? ReadPair(r, c) : ReadSingle(r, c, id);
        if (result == 0) {
          m_element[m_elements++] = {id, before, r.BitsConsumed()};
          m_lastChannelElementFirst = before;
        }
        break;
      case kCce:
        return -4;
      case kDse: {
        if (c.crcPresent) {
          r.CrcStart(0);
        }
        r.ReadBits(4);
        int align = r.ReadBit();
        int count = static_cast<int>(r.ReadBits(8));
        if (count == 255) {
          count += static_cast<int>(r.ReadBits(8));
        }
        if (align) {
          r.ByteAlign();
        }
        r.SkipBits(count * 8);
        r.CrcFinish();
        break;
      }
      case kPce:
        if (c.crcPresent) {
          r.CrcStart(0);
        }
        result = ReadProgramConfig(r) < 0 ? -5 : 0;
        r.CrcFinish();
        break;
      case kFil:
        result = ReadFill(r, previous);
        break;
      case kEnd:
        if (m_channels == 0) {
          return -5;
        }
        if (c.transport == 5) {
          c.transport = 2;
        }
        return 0;
    }
    if (r.Overrun()) {
      return 1;
    }
    if (result < 0) {
      if (c.transport == 5) {
        c.transport = 0;
        return 1;
      }
      return result;
    }
    previous = id;
  }
}

int AacElementParser::ReadSingle(AacBitReader& r, AacSyntaxConfig& c, int id) {
  if (c.crcPresent) {
    r.CrcStart(192);
  }
  AacChannelStream* ch = Acquire();
  if (!ch) {
    return -3;
  }
  r.ReadBits(4);  // element_instance_tag
  ch->role = id == kLfe ? kLfeChannel : kSingle;
  int result = ReadIcs(r, c, *ch, false);
  r.CrcFinish();
  return result;
}

int AacElementParser::ReadPair(AacBitReader& r, AacSyntaxConfig& c) {
  if (c.crcPresent) {
    r.CrcStart(192);
  }
  AacChannelStream* first = Acquire();
  AacChannelStream* second = first ? Acquire() : nullptr;
  if (!second) {
    return -3;
  }
  r.ReadBits(4);  // element_instance_tag
  int common = r.ReadBit();
  first->role = kPairFirst;
  second->role = kPairSecond;
  if (!first->joint && !(first->joint = NewStore<AacJointStereo>())) {
    return -3;
  }
  AacJointStereo& joint = *first->joint;
  joint.msMaskPresent = 0;
  if (common) {
    int result = ReadIcsInfo(r, c, *first, second);
    if (result < 0) {
      return result;
    }
    joint.msMaskPresent = static_cast<int>(r.ReadBits(2));
    if (joint.msMaskPresent == 3) {
      return -5;
    }
    if (joint.msMaskPresent == 1) {
      for (int g = 0; g < first->ics.numGroups; ++g) {
        for (int b = 0; b < first->ics.maxSfb; ++b) {
          joint.msUsed[g * kMaxBands + b] = static_cast<std::uint8_t>(r.ReadBit());
        }
      }
    }
  }
  int result = ReadIcs(r, c, *first, common);
  if (result < 0) {
    return result;
  }
  if (c.crcPresent && r.CrcCount() < 192) {
    // The 192-bit window runs on into the second channel stream; read it
    // once for the CRC only, then again in its own 128-bit window.
    r.SaveSecondMark();
    ReadIcs(r, c, *second, common);
    r.RestoreSecondMark();
  }
  if (c.crcPresent) {
    r.CrcFinish();
    r.CrcStart(128);
  }
  result = ReadIcs(r, c, *second, common);
  r.CrcFinish();
  return result;
}

int AacElementParser::ReadIcsInfo(AacBitReader& r, const AacSyntaxConfig& c, AacChannelStream& ch,
                                  AacChannelStream* shared) {
  AacIcsInfo& ics = ch.ics;
  if (r.ReadBit()) {
    return -5;  // ics_reserved_bit
  }
  ics.windowSequence = static_cast<int>(r.ReadBits(2));
  ics.windowShape = r.ReadBit();
  for (int& g : ics.groupLength) {
    g = 0;
  }
  ics.groupLength[0] = 1;
  ics.numGroups = 1;
  const int sf = c.samplingIndex;
  if (ics.windowSequence == kEightShort) {
    ics.maxSfb = static_cast<int>(r.ReadBits(4));
    int grouping = static_cast<int>(r.ReadBits(7));
    for (int w = 1; w < 8; ++w) {
      if (grouping & (0x40 >> (w - 1))) {
        ++ics.groupLength[ics.numGroups - 1];
      } else {
        ics.groupLength[ics.numGroups++] = 1;
      }
    }
    ics.numSwb = num_swb_short[sf];
    ics.swbOffset = swb_offset_short + swb_offset_short_rows[sf];
  } else {
    ics.maxSfb = static_cast<int>(r.ReadBits(6));
    ics.numSwb = num_swb_long[sf];
    ics.swbOffset = swb_offset_long + swb_offset_long_rows[sf];
  }
  if (ics.maxSfb > ics.numSwb) {
    return -5;
  }
  if (ics.windowSequence != kEightShort) {
    if (c.objectType == 1) {
      if (!ch.prediction && !(ch.prediction = NewStore<AacPredictionStore>())) {
        return -3;
      }
      if (shared && !shared->prediction && !(shared->prediction = NewStore<AacPredictionStore>())) {
        return -3;
      }
      AacPredictionStore& ps = *ch.prediction;
      ps.dataPresent = r.ReadBit();
      ps.reset = false;
      int limit = pred_sfb_max[sf];
      ps.bandLimit = ics.maxSfb < limit ? ics.maxSfb : limit;
      if (ps.dataPresent) {
        ps.reset = r.ReadBit();
        if (ps.reset) {
          ps.resetGroup = static_cast<int>(r.ReadBits(5));
          if (ps.resetGroup == 0 || ps.resetGroup == 31) {
            return -5;
          }
        }
        for (int b = 0; b < ps.bandLimit; ++b) {
          ps.used[b] = static_cast<std::uint8_t>(r.ReadBit());
        }
      }
      if (shared) {
        AacPredictionStore& other = *shared->prediction;
        other.dataPresent = ps.dataPresent;
        other.reset = ps.reset;
        other.resetGroup = ps.resetGroup;
        other.bandLimit = ps.bandLimit;
        std::memcpy(other.used, ps.used, sizeof ps.used);
      }
    } else if (r.ReadBit()) {
      // Long-term prediction side data (one per channel sharing the window):
      // parsed, not applied.
      for (int n = 0; n < (shared ? 2 : 1); ++n) {
        if (r.ReadBit()) {
          r.ReadBits(11);  // ltp_lag
          r.ReadBits(3);   // ltp_coef
          r.SkipBits(ics.maxSfb < 40 ? ics.maxSfb : 40);
        }
      }
    }
  }
  if (shared) {
    AacIcsInfo& other = shared->ics;
    other.windowSequence = ics.windowSequence;
    other.windowShape = ics.windowShape;
    other.numSwb = ics.numSwb;
    other.maxSfb = ics.maxSfb;
    other.swbOffset = ics.swbOffset;
    other.numGroups = ics.numGroups;
    std::memcpy(other.groupLength, ics.groupLength, sizeof ics.groupLength);
  }
  return 0;
}

int AacElementParser::ReadIcs(AacBitReader& r, const AacSyntaxConfig& c, AacChannelStream& ch, bool commonWindow) {
  ch.globalGain = static_cast<int>(r.ReadBits(8));
  if (!commonWindow) {
    int result = ReadIcsInfo(r, c, ch, nullptr);
    if (result < 0) {
      return result;
    }
  }
  int result = ReadSectionData(r, ch);
  if (result == 0) {
    result = ReadScalefactors(r, ch);
  }
  if (result < 0) {
    return result;
  }
  ch.pulsePresent = r.ReadBit();
  if (ch.pulsePresent) {
    if (ch.ics.windowSequence == kEightShort) {
      return -5;
    }
    ch.numberPulse = static_cast<int>(r.ReadBits(2));
    ch.pulseStartSfb = static_cast<int>(r.ReadBits(6));
    for (int i = 0; i <= ch.numberPulse; ++i) {
      ch.pulseOffset[i] = static_cast<int>(r.ReadBits(5));
      ch.pulseAmp[i] = static_cast<int>(r.ReadBits(4));
    }
  }
  if ((result = ReadTns(r, c, ch)) < 0) {
    return result;
  }
  if (r.ReadBit()) {
    return -4;  // gain control
  }
  if ((result = ReadSpectrum(r, ch)) < 0) {
    return result;
  }
  if (ch.pulsePresent) {
    if (ch.pulseStartSfb > ch.ics.numSwb) {
      return -5;
    }
    int k = ch.ics.swbOffset[ch.pulseStartSfb];
    for (int i = 0; i <= ch.numberPulse; ++i) {
      k += ch.pulseOffset[i];
      if (k > 1023) {
        return -5;
      }
      // A pulse on a zero value makes it negative, as the bitstream format
      // defines it and as other decoders of these streams do.
      ch.quant[k] += ch.quant[k] > 0 ? ch.pulseAmp[i] : -ch.pulseAmp[i];
    }
  }
  return 0;
}

int AacElementParser::ReadSectionData(AacBitReader& r, AacChannelStream& ch) {
  AacIcsInfo& ics = ch.ics;
  const bool isShort = ics.windowSequence == kEightShort;
  const int bits = isShort ? 3 : 5;
  const int escape = (1 << bits) - 1;
  for (int g = 0; g < ics.numGroups; ++g) {
    int k = 0;
    while (k < ics.maxSfb) {
      if (r.Overrun()) {
        return -5;
      }
      int cb = static_cast<int>(r.ReadBits(4));
      if (cb == 12 || (cb >= kIntensityOutOfPhase && ch.role != kPairSecond)) {
        return -5;
      }
      int length = 0;
      int increment;
      do {
        increment = static_cast<int>(r.ReadBits(bits));
        length += increment;
      } while (increment == escape && !r.Overrun());
      if (k + length > ics.maxSfb) {
        return -5;
      }
      for (int b = k; b < k + length; ++b) {
        ics.codebook[g][b] = static_cast<std::uint8_t>(cb);
      }
      k += length;
    }
  }
  return 0;
}

int AacElementParser::ReadScalefactors(AacBitReader& r, AacChannelStream& ch) {
  AacIcsInfo& ics = ch.ics;
  int scalefactor = ch.globalGain;
  int noise = ch.globalGain - 346;
  int position = 0;
  bool firstNoise = true;
  for (int g = 0; g < ics.numGroups; ++g) {
    for (int b = 0; b < ics.maxSfb; ++b) {
      int cb = ics.codebook[g][b];
      int& value = ics.value[g][b];
      if (cb == kZeroCodebook) {
        value = 0;
      } else if (cb == kNoiseCodebook) {
        if (firstNoise) {
          noise += static_cast<int>(r.ReadBits(9));
          firstNoise = false;
        } else {
          noise += ScalefactorDelta(r);
        }
        value = noise;
      } else if (cb >= kIntensityOutOfPhase) {
        position += ScalefactorDelta(r);
        value = position;
      } else {
        scalefactor += ScalefactorDelta(r);
        if (scalefactor < 0 || scalefactor > 255) {
          return -5;
        }
        value = scalefactor;
      }
    }
  }
  return 0;
}

int AacElementParser::ReadTns(AacBitReader& r, const AacSyntaxConfig& c, AacChannelStream& ch) {
  bool present = r.ReadBit();
  if (!present) {
    if (ch.tns) {
      ch.tns->present = false;
    }
    return 0;
  }
  if (!ch.tns && !(ch.tns = NewStore<AacTnsStore>())) {
    return -3;
  }
  AacTnsStore& tns = *ch.tns;
  tns.present = true;
  const bool isShort = ch.ics.windowSequence == kEightShort;
  tns.maxOrder = isShort ? 7 : c.objectType == 1 ? 20 : 12;
  tns.maxBands = tns_max_bands[c.samplingIndex][(c.objectType == 3 ? 2 : 0) + (isShort ? 1 : 0)];
  const int windows = isShort ? 8 : 1;
  for (int w = 0; w < windows; ++w) {
    tns.nFilt[w] = static_cast<int>(r.ReadBits(isShort ? 1 : 2));
    if (tns.nFilt[w]) {
      tns.coefRes[w] = r.ReadBit();
    }
    for (int f = 0; f < tns.nFilt[w]; ++f) {
      AacTnsStore::Filter& flt = tns.filter[w][f];
      flt.length = static_cast<int>(r.ReadBits(isShort ? 4 : 6));
      flt.order = static_cast<int>(r.ReadBits(isShort ? 3 : 5));
      if (flt.order) {
        flt.direction = r.ReadBit();
        flt.coefCompress = r.ReadBit();
        int bits = tns.coefRes[w] + 3 - flt.coefCompress;
        for (int i = 0; i < flt.order; ++i) {
          int v = static_cast<int>(r.ReadBits(bits));
          if (v & (1 << (bits - 1))) {
            v -= 1 << bits;
          }
          flt.coef[i] = static_cast<std::int8_t>(v + 50);
        }
      }
    }
  }
  return 0;
}

int AacElementParser::ReadSpectrum(AacBitReader& r, AacChannelStream& ch) {
  const AacIcsInfo& ics = ch.ics;
  std::memset(ch.quant, 0, sizeof ch.quant);
  const Codebooks& books = SharedCodebooks();
  int window = 0;
  for (int g = 0; g < ics.numGroups; ++g) {
    for (int b = 0; b < ics.maxSfb; ++b) {
      int cb = ics.codebook[g][b];
      if (cb < 1 || cb > kEscapeCodebook) {
        continue;
      }
      const HuffmanTree& tree = books.spectral[cb];
      const int dim = cb <= 4 ? 4 : 2;
      const int width = ics.swbOffset[b + 1] - ics.swbOffset[b];
      for (int w = 0; w < ics.groupLength[g]; ++w) {
        std::int32_t* q = ch.quant + (window + w) * 128 * (ics.windowSequence == kEightShort) + ics.swbOffset[b];
        for (int k = 0; k < width; k += dim) {
          if (r.Overrun()) {
            return -5;
          }
          int index = tree.Decode(r);
          if (index < 0) {
            return -5;
          }
          const HuffmanCode& code = tree.Codes()[index];
          for (int i = 0; i < dim; ++i) {
            int v = code.value[i];
            if (v != 0 && IsUnsigned(cb) && r.ReadBit()) {
              v = -v;
            }
            q[k + i] = v;
          }
          if (cb == kEscapeCodebook) {
            for (int i = 0; i < dim; ++i) {
              int m = q[k + i] < 0 ? -q[k + i] : q[k + i];
              if (m != 16) {
                continue;
              }
              int count = 0;
              while (r.ReadBit()) {
                if (++count > 8) {
                  return -5;
                }
              }
              int n = 4 + count;
              int value = (1 << n) + static_cast<int>(r.ReadBits(n));
              q[k + i] = q[k + i] < 0 ? -value : value;
            }
          }
        }
      }
    }
    window += ics.groupLength[g];
  }
  return 0;
}

int AacElementParser::ReadProgramConfig(AacBitReader& r) {
  r.ReadBits(4);  // element_instance_tag
  r.ReadBits(2);  // object_type
  r.ReadBits(4);  // sampling_frequency_index
  int front = static_cast<int>(r.ReadBits(4));
  int side = static_cast<int>(r.ReadBits(4));
  int back = static_cast<int>(r.ReadBits(4));
  int lfe = static_cast<int>(r.ReadBits(2));
  int assoc = static_cast<int>(r.ReadBits(3));
  int cc = static_cast<int>(r.ReadBits(4));
  if (r.ReadBit()) {
    r.ReadBits(4);  // mono_mixdown_element_number
  }
  if (r.ReadBit()) {
    r.ReadBits(4);  // stereo_mixdown_element_number
  }
  if (r.ReadBit()) {
    r.ReadBits(3);  // matrix_mixdown_idx, pseudo_surround_enable
  }
  r.SkipBits((front + side + back) * 5 + lfe * 4 + assoc * 4 + cc * 5);
  r.ByteAlign();
  int comment = static_cast<int>(r.ReadBits(8));
  r.SkipBits(comment * 8);
  return r.Overrun() ? -5 : front + side + back + lfe;
}

int AacElementParser::ReadFill(AacBitReader& r, int previousId) {
  int count = static_cast<int>(r.ReadBits(4));
  if (count == 15) {
    count = 14 + static_cast<int>(r.ReadBits(8));
  }
  if (count == 0) {
    return 0;
  }
  int type = static_cast<int>(r.ReadBits(4));
  bool carried = (previousId == kSce || previousId == kCpe) && m_lastChannelElementFirst >= 0;
  if (!carried || (type != 13 && type != 14) || count > kMaxFillBytes) {
    r.SkipBits(count * 8 - 4);
    return 0;
  }
  AacSbrPayload& payload = m_slot[m_lastChannelElementFirst]->sbr;
  payload.elementId = previousId;
  payload.type = type;
  payload.count = count;
  payload.bytes[0] = static_cast<std::uint8_t>(r.ReadBits(4));
  for (int i = 1; i < count; ++i) {
    payload.bytes[i] = static_cast<std::uint8_t>(r.ReadBits(8));
  }
  m_sbrSeen = true;
  return 0;
}

}  // namespace aac

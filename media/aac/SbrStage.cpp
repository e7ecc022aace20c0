#include "media/aac/SbrStage.h"

#include <cstring>
#include <new>

#include "media/aac/SbrBitstream.h"
#include "media/aac/SbrEnvelope.h"
#include "vxgc/VXAlloc.h"

namespace aac {

namespace {

// Analysis of the frame's 32 new slots into rows 6..37, the SBR range when
// there are data, synthesis of rows 0..31 (with parametric stereo into a
// left and a right channel), and rows 32..37 kept. The low-power mode keeps
// the real rows only; their imaginary parts stay zero, so that a later
// frame in the complex mode starts from real-valued history.
void ProcessChannel(SbrChannel& ch, const SbrHeader& h, const SbrFrequencyTables& t, const SbrPatches& p,
                    bool haveData, const int* prevInvf, const float* in, float* out, bool lowPower,
                    PsState* ps = nullptr, SbrSynthesisBank* rightSynthesis = nullptr, float* right = nullptr) {
  SbrMatrix& x = ch.matrix;
  for (int s = 0; s < 32; ++s) {
    ch.analysis.Slot(in + 32 * s, x.re[6 + s], x.im[6 + s], lowPower);
    for (int k = 32; k < 64; ++k) {
      x.re[6 + s][k] = x.im[6 + s][k] = 0.0f;
    }
  }
  if (lowPower) {
    std::memset(x.im, 0, sizeof x.im);
    std::memset(ch.generator.historyIm, 0, sizeof ch.generator.historyIm);
  }
  if (!haveData) {
    std::memset(ch.generator.historyRe, 0, sizeof ch.generator.historyRe);
    std::memset(ch.generator.historyIm, 0, sizeof ch.generator.historyIm);
  } else if (lowPower) {
    float aliasDegree[64] = {};
    SbrGenerateHf(x, ch.generator, t, p, ch.data, prevInvf, aliasDegree);
    SbrAdjustHf(x, ch.adjuster, h, t, ch.data, aliasDegree);
  } else {
    SbrGenerateHf(x, ch.generator, t, p, ch.data, prevInvf);
    SbrAdjustHf(x, ch.adjuster, h, t, ch.data);
  }
  if (haveData) {
    std::memcpy(ch.history.prevInvf, ch.data.invfMode, sizeof ch.history.prevInvf);
    ch.history.prevCoupling = ch.data.coupling;
    ch.history.prevAmpRes = ch.data.ampResUsed;
  }
  if (ps) {
    // Parametric stereo: the left channel through this channel's bank, the
    // right one through the second bank.
    float rightRe[64] = {}, rightIm[64] = {};
    int envelope = 0;
    for (int s = 0; s < 32; ++s) {
      if (envelope < ps->numEnv && s == ps->border[envelope]) {
        PsComputeMixing(*ps, envelope++, t.usb);
      }
      float* rowsRe[7];
      float* rowsIm[7];
      for (int i = 0; i < 7; ++i) {
        rowsRe[i] = x.re[s + i];
        rowsIm[i] = x.im[s + i];
      }
      PsProcessSlot(*ps, rowsRe, rowsIm, rightRe, rightIm);
      ch.synthesis.Slot(x.re[s], x.im[s], t.usb, out + 64 * s);
      rightSynthesis->Slot(rightRe, rightIm, t.usb, right + 64 * s);
    }
  } else {
    for (int s = 0; s < 32; ++s) {
      ch.synthesis.Slot(x.re[s], x.im[s], t.usb, out + 64 * s, lowPower);
    }
  }
  std::memmove(x.re[0], x.re[32], sizeof(float) * 64 * 6);
  std::memmove(x.im[0], x.im[32], sizeof(float) * 64 * 6);
}

}  // namespace

SbrElementDecoder::SbrElementDecoder(int coreRate) {
  SbrInitHeader(m_header, coreRate);
  for (SbrChannel& ch : m_channel) {
    SbrResetHistory(ch.history, m_header.numTimeSlots);
    ch.adjuster.resetPending = true;
    ch.adjuster.prevTransientEnv = -1;
  }
  PsState::Init(m_ps, m_header.numTimeSlots * m_header.rate);
}

void SbrElementDecoder::ResetAdjusters() {
  for (SbrChannel& ch : m_channel) {
    ch.adjuster.resetPending = true;
    ch.adjuster.noiseIndex = 0;
  }
}

void SbrElementDecoder::UpdateBands(int oldKx) {
  const int newKx = m_tables.kx;
  for (SbrChannel& ch : m_channel) {
    if (newKx > oldKx) {
      int from = (ch.history.prevEnd - m_header.numTimeSlots) * m_header.rate;
      for (int r = from < 0 ? 0 : from; r < 6; ++r) {
        for (int k = oldKx; k < newKx && k < 64; ++k) {
          ch.matrix.re[r][k] = ch.matrix.im[r][k] = 0.0f;
        }
      }
    }
    const int lo = oldKx < newKx ? oldKx : newKx;
    const int hi = oldKx < newKx ? newKx : oldKx;
    for (int r = 0; r < 2; ++r) {
      for (int k = lo; k < hi && k < 64; ++k) {
        ch.generator.historyRe[r][k] = ch.generator.historyIm[r][k] = 0.0f;
      }
    }
  }
}

void SbrElementDecoder::UseDefaultHeader() {
  int oldKx = m_tables.kx;
  const int rate = m_header.sbrRate;
  const int state = m_header.state;
  SbrHeader defaults;
  SbrInitHeader(defaults, rate);
  defaults.sbrRate = rate;
  defaults.frameError = m_header.frameError;
  defaults.gridJoin = m_header.gridJoin;
  defaults.state = state;
  m_header = defaults;
  SbrBuildTables(m_header, m_tables);
  // No SBR bands: the output is the core signal carried through the banks.
  m_tables.kx = m_tables.usb = 32;
  ResetAdjusters();
  UpdateBands(oldKx);
  m_header.state = 1;
}

int SbrElementDecoder::Decode(const AacSbrPayload* payload, int channels, bool lfe, const float* const* in,
                               float* const* out) {
  const int startState = m_header.state;
  bool valid = false;
  const bool hasBytes = payload && payload->count > 0 && payload->elementId >= 0;
  if (!hasBytes) {
    if (lfe || startState != 0) {
      if (m_header.state == 0) {
        UseDefaultHeader();
      }
    }
    valid = true;
  } else {
    m_header.gridJoin = m_header.frameError;
    AacBitReader r;
    r.Bind(payload->bytes, payload->count);
    r.SkipBits(4);
    const bool pair = payload->elementId == 1;
    if (payload->elementId == 0 || payload->elementId == 1) {
      bool crcOk = true;
      if (payload->type == 14) {
        crcOk = SbrCheckCrc(r, payload->count * 8 - 14);
      }
      if (crcOk) {
        if (r.ReadBit()) {
          int oldKx = m_tables.kx;
          if (SbrParseHeader(m_header, r, pair) == 1) {
            SbrFrequencyTables fresh{};
            if (SbrBuildTables(m_header, fresh) == 0) {
              m_tables = fresh;
              ResetAdjusters();
              UpdateBands(oldKx);
              m_header.state = 2;
            } else if (m_header.state == 0) {
              return 0;
            } else {
              UseDefaultHeader();
            }
          }
        } else if (m_header.state == 0) {
          UseDefaultHeader();
        }
        if (m_header.state == 2) {
          m_ps.disabled = 0;
          bool parsed = pair ? SbrParseChannelPairElement(m_header, m_tables, m_channel[0].data, m_channel[1].data, r)
                             : SbrParseSingleChannelElement(m_header, m_tables, m_channel[0].data, &m_ps, r);
          valid = parsed && !r.Overrun() && ((r.BitsConsumed() + 7) / 8 == payload->count);
        }
      }
    }
    if (!valid) {
      m_header.frameError = true;
    }
  }
  if (m_header.state == 0 || (startState == 0 && !valid)) {
    return 0;
  }
  const bool stereo = channels == 2 && m_header.channelMode == 2;
  bool haveData = false;
  if (m_header.state == 2 && hasBytes) {
    // The patches and limiter bands follow from the tables and header;
    // building them every frame gives what a rebuild on change would.
    if (SbrBuildPatches(m_tables, m_header.sbrRate, m_patches) != 0 ||
        SbrBuildLimiterTable(m_tables, m_patches, m_header.limiterBands) != 0) {
      m_header.state = 1;
    }
    if (m_header.state == 2) {
      SbrDecodeEnvelopeAndNoise(m_header, m_tables, m_channel[0].data, m_channel[0].history,
                                stereo ? &m_channel[1].data : nullptr, stereo ? &m_channel[1].history : nullptr);
      if (m_header.channelMode == 3) {
        PsDecodeParameters(m_ps);
      }
      haveData = true;
    }
  }
  if (startState == 0 && m_header.frameError) {
    return 0;
  }
  if (m_header.state == 2 && haveData) {
    for (int c = 0; c < (stereo ? 2 : 1); ++c) {
      m_channel[c].history.prevEnd = m_channel[c].data.tE[m_channel[c].data.numEnv];
    }
  }
  const bool parametric = m_header.channelMode == 3 && channels == 1;
  // Channel pairs run in the low-power mode, single channels (with or
  // without parametric stereo) in the complex one.
  bool lowPower = m_header.channelMode != 1 && channels != 1;
  if (m_forcedMode != 0 && !parametric) {
    lowPower = m_forcedMode == 2;
  }
  for (int c = 0; c < channels && c < 2; ++c) {
    // A pair whose SBR data came as a single channel element shares the
    // first channel's data.
    SbrChannel& ch = m_channel[c];
    if (c == 1 && !stereo && haveData) {
      ch.data = m_channel[0].data;
    }
    int prevInvf[5];
    std::memcpy(prevInvf, ch.history.prevInvf, sizeof prevInvf);
    ProcessChannel(ch, m_header, m_tables, m_patches, haveData && m_header.state == 2, prevInvf, in[c], out[c],
                   lowPower, parametric ? &m_ps : nullptr, &m_channel[1].synthesis, out[1]);
  }
  return parametric ? 2 : channels;
}

AacSbrStage::AacSbrStage(int coreRate, int coreChannels) : m_coreRate(coreRate), m_coreChannels(coreChannels) {}

AacSbrStage::~AacSbrStage() {
  for (SbrElementDecoder* d : m_decoder) {
    if (d) {
      d->~SbrElementDecoder();
      vxFree(d);
    }
  }
  vxFree(m_output);
}

int AacSbrStage::ProcessElement(const AacSbrPayload* payload, const float* a, const float* b, bool lfe) {
  if (m_element >= kMaxElements) {
    return -3;
  }
  SbrElementDecoder*& decoder = m_decoder[m_element];
  if (!decoder) {
    void* p = vxAllocFlags(sizeof(SbrElementDecoder), 0);
    if (p) {
      std::memset(p, 0, sizeof(SbrElementDecoder));
      decoder = new (p) SbrElementDecoder(m_coreRate);
    }
  }
  if (!m_output) {
    // Room for two output channels per core channel (parametric stereo).
    const size_t bytes = sizeof(float) * 2 * 2048 * static_cast<size_t>(m_coreChannels > 0 ? m_coreChannels : 1);
    m_output = static_cast<float*>(vxAllocFlags(bytes, 0));
    if (m_output) {
      std::memset(m_output, 0, bytes);
    }
  }
  ++m_element;
  if (!decoder || !m_output) {
    return -3;
  }
  decoder->ForceModeForTest(m_forcedMode);
  const int channels = b ? 2 : 1;
  if (m_inputChannels + channels > m_coreChannels) {
    return -3;  // never more inputs than the buffer was made for
  }
  m_inputChannels += channels;
  // Every element writes at most two outputs per input channel.
  float* out[2] = {m_output + 2048 * m_outputChannels, m_output + 2048 * (m_outputChannels + 1)};
  const float* in[2] = {a, b};
  m_outputChannels += decoder->Decode(payload, channels, lfe, in, out);
  return 0;
}

}  // namespace aac

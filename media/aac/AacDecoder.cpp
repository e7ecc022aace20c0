#include "media/aac/AacDecoder.h"

#include <cstring>
#include <new>

#include "media/aac/AacBitReader.h"
#include "media/aac/AacElementParser.h"
#include "media/aac/AacImdct.h"
#include "media/aac/AacPcmWriter.h"
#include "media/aac/AacSpectral.h"
#include "media/aac/SbrStage.h"
#include "media/aac/generated/AacTables.h"
#include "vxgc/VXAlloc.h"

namespace aac {

namespace {

template <class T, class... Args>
T* Create(Args... args) {
  void* p = vxAllocFlags(sizeof(T), 0);
  return p ? new (p) T(args...) : nullptr;
}

template <class T>
void Destroy(T* p) {
  if (p) {
    p->~T();
    vxFree(p);
  }
}

int RateOfIndex(int index) {
  return index >= 0 && index <= 11 ? aac_tables::sampling_frequency_index[index] : 0;
}

int IndexOfRate(int rate) {
  const int floors[] = {92017, 75132, 55426, 46009, 37566, 27713, 23004, 18783, 13856, 11502, 9391};
  for (int i = 0; i < 11; ++i) {
    if (rate >= floors[i]) {
      return i;
    }
  }
  return 11;
}

// syncword 0xFFF and layer 0; not MPEG-2 with profile 3; sampling index <= 11.
bool LooksLikeAdts(std::uint32_t w) {
  return (w & 0xFFF60000u) == 0xFFF00000u && (w & 0x8C000u) != 0x8C000u && (w & 0x3C00u) <= 0x2C00u;
}

int ReadRate(AacBitReader& r) {
  int index = static_cast<int>(r.ReadBits(4));
  return index == 15 ? static_cast<int>(r.ReadBits(24)) : RateOfIndex(index);
}

int ParseAudioConfig(AacAudioConfig& c) {
  c.parsed = 0;
  if (!c.bytes || c.byteLength <= 0) {
    return -4;
  }
  c.frameLengthFlag = c.numOfSubFrame = c.layerLength = 0;
  AacBitReader r;
  r.Bind(c.bytes, c.byteLength);
  if (LooksLikeAdts(r.PeekBits32()) && r.BitsLeft() >= 28) {
    r.SkipBits(16);
    c.objectType = static_cast<int>(r.ReadBits(2)) + 1;
    c.sampleRate = RateOfIndex(static_cast<int>(r.ReadBits(4)));
    r.SkipBits(1);
    c.channelConfig = static_cast<int>(r.ReadBits(3));
    c.sbrPresent = -1;
    c.extensionObjectType = c.objectType;
    c.extensionSampleRate = c.sampleRate;
  } else {
    c.objectType = static_cast<int>(r.ReadBits(5));
    c.sampleRate = ReadRate(r);
    c.channelConfig = static_cast<int>(r.ReadBits(4));
    c.sbrPresent = -1;
    c.extensionSampleRate = c.sampleRate;
    c.extensionObjectType = 0;
    if (c.objectType == 5) {
      c.extensionObjectType = 5;
      c.sbrPresent = 1;
      c.extensionSampleRate = ReadRate(r);
      c.objectType = static_cast<int>(r.ReadBits(5));
    }
    const int t = c.objectType;
    bool ga = (t >= 1 && t <= 4) || t == 6 || t == 7 || t == 17 || (t >= 19 && t <= 23);
    if (!ga) {
      return -4;
    }
    c.frameLengthFlag = r.ReadBit();
    if (r.ReadBit()) {
      r.SkipBits(14);  // core coder delay
    }
    int extension = r.ReadBit();
    if (c.channelConfig == 0) {
      int elements = AacElementParser::ReadProgramConfig(r);
      if (elements < 0) {
        return -4;
      }
      c.channelConfig = elements;
    }
    if (t == 6 || t == 20) {
      r.SkipBits(3);  // layerNr
    }
    if (extension) {
      if (t == 22) {
        c.numOfSubFrame = static_cast<int>(r.ReadBits(5));
        c.layerLength = static_cast<int>(r.ReadBits(11));
      }
      if (t == 17 || t == 19 || t == 20 || t == 23) {
        r.SkipBits(3);
      }
      if (r.ReadBit()) {
        return -4;  // extensionFlag3
      }
    }
    if (t == 17 || t >= 19) {
      int ep = static_cast<int>(r.ReadBits(2));
      if (ep >= 2) {
        return -4;
      }
    }
    if (c.extensionObjectType != 5 && r.BitsLeft() >= 16) {
      if (r.ReadBits(11) == 0x2B7) {
        c.extensionObjectType = static_cast<int>(r.ReadBits(5));
        if (c.extensionObjectType == 5) {
          c.sbrPresent = r.ReadBit();
          if (c.sbrPresent == 1) {
            c.extensionSampleRate = ReadRate(r);
          }
        }
      }
    }
  }
  if (r.Overrun()) {
    return -4;
  }
  c.parsed = kAacConfigParsed;
  return 0;
}

int Validate(int transport, int objectType, int rate, int channels) {
  if (transport != 0 && transport != 2 && transport != 4 && transport != 5) {
    return -4;
  }
  if (objectType != 1 && objectType != 2 && objectType != 5) {
    return -4;
  }
  if (rate < 0 || channels < 0 || channels > 64) {
    return -4;
  }
  return 0;
}

struct AdtsHeader {
  int id;
  int protectionAbsent;
  int profile;
  int samplingIndex;
  int channelConfig;
  int frameLength;
  int rawBlocks;
};

}  // namespace

class AacDecoderCore {
public:
  AacDecoderCore() : longImdct(2048), shortImdct(256) {}
  ~AacDecoderCore() {
    Destroy(parser);
    Destroy(writer);
    Destroy(sbr);
  }

  int NextFrame(AacBitReader& r, int& searched);
  int ParseFrame(AacInputBuffer& input, AacFrameInfo& info);
  int DecodeFrame(AacOutputBuffer& output, AacPcmInfo& info);
  int ReconstructElements();
  int WriteWithSbr(AacOutputBuffer& output, AacPcmInfo& info);

  AacDecoderOptions options{};
  bool optionsSet = false;
  AacAudioConfig config{};
  AacStreamFormat format{};
  AacSyntaxConfig syntax{};
  AdtsHeader header{};
  bool haveHeader = false;
  bool conceal = false;
  int framesDecoded = 0;
  int lastChannels = 0;
  AacElementParser* parser = nullptr;
  AacPcmWriter* writer = nullptr;
  AacSbrStage* sbr = nullptr;
  int sbrDelay = 0;
  int sbrModeForTest = 0;
  AacImdct longImdct;
  AacImdct shortImdct;
  float transform[2048];
  AacNoise noise;
};

}  // namespace aac

using aac::AacDecoderCore;

// --- frame parsing ----------------------------------------------------------

// 0 with a complete frame (ADTS: header parsed, the reader at its start
// mark), 1 when more input is needed, 2 when a complete ADTS frame must be
// skipped whole, 3 when no header was found in `searched` bytes.
int AacDecoderCore::NextFrame(aac::AacBitReader& r, int& searched) {
  conceal = false;
  haveHeader = false;
  syntax.crcPresent = false;
  searched = 0;
  const int avail = r.BytesLeft();
  if (format.transport != 0) {
    r.Mark();
    return avail < 4 ? 1 : 0;
  }
  if (avail < 10) {
    return 1;
  }
  for (int skip = 0; skip < avail - 9; ++skip) {
    if (!LooksLikeAdts(r.PeekBits32())) {
      r.SkipBytes(1);
      continue;
    }
    r.Mark();
    r.CrcReset();
    r.CrcStart(56);
    r.ReadBits(12);
    AdtsHeader h{};
    h.id = r.ReadBit();
    r.ReadBits(2);
    h.protectionAbsent = r.ReadBit();
    h.profile = static_cast<int>(r.ReadBits(2));
    h.samplingIndex = static_cast<int>(r.ReadBits(4));
    r.ReadBit();
    h.channelConfig = static_cast<int>(r.ReadBits(3));
    r.ReadBits(2);
    if (h.protectionAbsent) {
      r.CrcFinish();
    }
    r.ReadBits(2);
    h.frameLength = static_cast<int>(r.ReadBits(13));
    r.ReadBits(11);
    h.rawBlocks = static_cast<int>(r.ReadBits(2));
    if (h.frameLength < 8) {
      r.Restore();
      r.SkipBytes(1);
      continue;
    }
    if (h.frameLength > avail - skip) {
      r.Restore();
      return 1;
    }
    if (h.rawBlocks > 0) {
      // Several raw data blocks in one frame: their positions are not
      // trusted; the frame is skipped whole.
      r.Restore();
      r.CrcFinish();
      header = h;
      return 2;
    }
    if (!h.protectionAbsent) {
      r.CrcPause();
      r.ReadBits(16);
      r.CrcResume();
      r.CrcFinish();
    }
    header = h;
    haveHeader = true;
    syntax.crcPresent = !h.protectionAbsent;
    return 0;
  }
  searched = avail - 9;
  return 3;
}

int AacDecoderCore::ParseFrame(AacInputBuffer& input, AacFrameInfo& info) {
  if (!parser && !(parser = Create<aac::AacElementParser>())) {
    return -3;
  }
  if (input.position < 0 || input.end < input.position) {
    return -2;
  }
  aac::AacBitReader r;
  r.Bind(input.data + input.position, input.end - input.position);
  int searched = 0;
  int next = NextFrame(r, searched);
  if (next == 1) {
    return 1;
  }
  if (next == 3) {
    input.position += searched;  // nothing decodable in these bytes
    return 1;
  }
  int result = 0;
  info.mpegId = 0;
  if (next == 2) {
    result = -5;
  } else if (haveHeader) {
    int objectType = header.profile + 1;
    if (config.parsed == kAacConfigParsed && syntax.objectType > 4) {
      objectType = config.objectType;
    }
    syntax.objectType = objectType;
    syntax.samplingIndex = header.samplingIndex;
    info.mpegId = header.id;
    info.sampleRate = RateOfIndex(header.samplingIndex);
  } else {
    int rate;
    if (config.parsed == kAacConfigParsed) {
      syntax.objectType = config.objectType;
      rate = config.sampleRate;
    } else {
      syntax.objectType = format.objectType;
      rate = format.sampleRate;
    }
    syntax.samplingIndex = IndexOfRate(rate);
    info.sampleRate = rate;
  }
  syntax.transport = format.transport;
  if (result == 0) {
    result = parser->Parse(r, syntax);
    format.transport = syntax.transport;
    if (result > 0 || (r.Overrun() && !haveHeader)) {
      return 1;
    }
    if (r.Overrun()) {
      result = -5;  // a block running past all input inside a complete frame
    }
  }
  if (header.frameLength > 0 && (haveHeader || next == 2)) {
    r.Restore();
    r.SkipBytes(header.frameLength);
  }
  if (result < 0) {
    if (!options.concealErrors) {
      if (haveHeader || next == 2) {
        input.position += r.BytesConsumed();  // skip the bad frame
      }
      return result;
    }
    conceal = true;
  }
  info.objectType = syntax.objectType;
  info.channels = conceal ? 0 : parser->ChannelsInFrame();
  info.bytesConsumed = r.BytesConsumed();
  info.sbrSeen = !conceal && parser->SbrSeen();
  input.position += info.bytesConsumed;
  return 0;
}

// --- reconstruction -----------------------------------------------------------

int AacDecoderCore::ReconstructElements() {
  const int channels = parser->ChannelsInFrame();
  for (int i = 0; i < channels; ++i) {
    aac::AacDequantise(*parser->Channel(i));
  }
  for (int e = 0; e < parser->ElementsInFrame(); ++e) {
    const auto& element = parser->ElementAt(e);
    aac::AacChannelStream& first = *parser->Channel(element.firstChannel);
    const bool pair = element.id == aac::kCpe;
    aac::AacChannelStream* second = pair ? parser->Channel(element.firstChannel + 1) : nullptr;
    if (pair) {
      if (first.joint && first.joint->msMaskPresent != 0 && aac::AacMidSide(first, *second) < 0) {
        return -1;
      }
      if (aac::AacNoiseSubstitution(first, *second, noise) < 0) {
        return -1;
      }
    } else {
      aac::AacNoiseSubstitution(first, noise);
    }
    if (syntax.objectType == 1) {
      aac::AacPredict(first);
      if (second) {
        aac::AacPredict(*second);
      }
    }
    if (pair && aac::AacIntensity(first, *second) < 0) {
      return -1;
    }
    for (int c = 0; c < (pair ? 2 : 1); ++c) {
      aac::AacChannelStream& ch = c == 0 ? first : *second;
      aac::AacTns(ch);
      aac::AacFilterBank(ch, longImdct, shortImdct, transform);
    }
  }
  return 0;
}

int AacDecoderCore::DecodeFrame(AacOutputBuffer& output, AacPcmInfo& info) {
  info = {0, RateOfIndex(syntax.samplingIndex), 0, 1024};
  if (!parser || !writer) {
    return -3;
  }
  if (conceal) {
    int channels = lastChannels ? lastChannels : format.channels;
    writer->Write(output, nullptr, 1024, channels, info);
    info.bytes = info.samplesPerChannel * info.channels * 4;
    return 0;
  }
  int result = ReconstructElements();
  if (result < 0) {
    return result;
  }
  const int n = parser->ChannelsInFrame();
  if (parser->SbrSeen() && options.sbrEnable) {
    result = WriteWithSbr(output, info);
    if (result < 0) {
      return result;
    }
  } else if (framesDecoded == 0) {
    int outputs = n < options.outputChannelLimit ? n : options.outputChannelLimit;
    info.channels = outputs < aac::kMaxOutputChannels ? outputs : aac::kMaxOutputChannels;
  } else {
    const float* pcm[aac::kMaxChannelSlots];
    for (int i = 0; i < n; ++i) {
      pcm[i] = parser->Channel(i)->pcm;
    }
    writer->Write(output, pcm, 1024, n, info);
  }
  info.bytes = info.samplesPerChannel * info.channels * 4;
  ++framesDecoded;
  lastChannels = n;
  return 0;
}

// The core output of every element through the SBR stage: 2048 samples per
// channel at twice the core rate, after the stage's start-up delay.
int AacDecoderCore::WriteWithSbr(AacOutputBuffer& output, AacPcmInfo& info) {
  const int n = parser->ChannelsInFrame();
  const int rate = RateOfIndex(syntax.samplingIndex);
  if (!sbr || sbr->Differs(rate, n)) {
    Destroy(sbr);
    sbr = Create<aac::AacSbrStage>(rate, n);
    if (!sbr) {
      return -3;
    }
  }
  sbr->Reset();
  sbr->ForceModeForTest(sbrModeForTest);
  for (int e = 0; e < parser->ElementsInFrame(); ++e) {
    const auto& element = parser->ElementAt(e);
    aac::AacChannelStream& first = *parser->Channel(element.firstChannel);
    const float* second = element.id == aac::kCpe ? parser->Channel(element.firstChannel + 1)->pcm : nullptr;
    sbr->ProcessElement(&first.sbr, first.pcm, second, element.id == aac::kLfe);
  }
  info.sampleRate = 2 * rate;
  // Parametric stereo can give two outputs per core channel; the writer
  // takes at most kMaxChannelSlots.
  const int channels = sbr->OutputChannels() < aac::kMaxChannelSlots ? sbr->OutputChannels() : aac::kMaxChannelSlots;
  const float* pcm[aac::kMaxChannelSlots];
  int skip = 0;
  if (framesDecoded == 0) {
    sbrDelay = 1069;
    info.channels = 0;
    return 0;
  }
  if (sbrDelay > 0) {
    if (channels > n) {
      // Parametric stereo's hybrid filters add their own delay.
      sbrDelay += 853;
    }
    if (2048 <= sbrDelay) {
      sbrDelay -= 2048;
      info.channels = 0;
      return 0;
    }
    skip = sbrDelay;
    sbrDelay = 0;
  }
  for (int i = 0; i < channels; ++i) {
    pcm[i] = sbr->Output(i) + skip;
  }
  writer->Write(output, pcm, 2048 - skip, channels, info);
  return 0;
}

// --- public interface ---------------------------------------------------------

AacDecoder::AacDecoder() : m_core(aac::Create<AacDecoderCore>()) {}

AacDecoder::~AacDecoder() { aac::Destroy(m_core); }

std::int32_t AacDecoder::SetOptions(const AacDecoderOptions* options) {
  if (!m_core) {
    return -3;
  }
  if (!options) {
    return -2;
  }
  if (static_cast<std::uint32_t>(options->reserved) > 7 || options->outputChannelLimit > 64) {
    return -4;
  }
  AacDecoderOptions& o = m_core->options;
  o.reserved = options->reserved;
  o.outputChannelLimit = options->outputChannelLimit < 0 ? 0 : options->outputChannelLimit;
  o.sbrEnable = options->sbrEnable ? 1 : 0;
  o.concealErrors = options->concealErrors;
  m_core->framesDecoded = 0;
  aac::Destroy(m_core->writer);
  m_core->writer = aac::Create<aac::AacPcmWriter>(o.outputChannelLimit);
  if (!m_core->writer) {
    return -3;
  }
  m_core->optionsSet = true;
  if (m_core->parser) {
    m_core->parser->ResetChannels();
  }
  return 0;
}

std::int32_t AacDecoder::GetOptions(AacDecoderOptions* options) const {
  if (!m_core) {
    return -3;
  }
  if (!options) {
    return -2;
  }
  *options = m_core->options;
  return 0;
}

std::int32_t AacDecoder::CheckAudioConfig(AacAudioConfig* config) const {
  if (!m_core) {
    return -3;
  }
  if (!config) {
    return -2;
  }
  if (config->parsed != kAacConfigParsed && aac::ParseAudioConfig(*config) < 0) {
    return -4;
  }
  return aac::Validate(0, config->objectType, config->sampleRate, config->channelConfig);
}

std::int32_t AacDecoder::SetAudioConfig(AacAudioConfig* config) {
  std::int32_t result = CheckAudioConfig(config);
  if (result == 0) {
    m_core->config = *config;
    // The stored record must not point into the caller's bytes.
    m_core->config.bytes = nullptr;
  }
  return result;
}

std::int32_t AacDecoder::GetAudioConfig(AacAudioConfig* config) const {
  if (!m_core) {
    return -3;
  }
  if (!config) {
    return -2;
  }
  *config = m_core->config;
  return 0;
}

std::int32_t AacDecoder::CheckStreamFormat(const AacStreamFormat* format) const {
  if (!m_core) {
    return -3;
  }
  if (!format) {
    return -2;
  }
  return aac::Validate(format->transport, format->objectType, format->sampleRate, format->channels);
}

std::int32_t AacDecoder::SetStreamFormat(const AacStreamFormat* format) {
  std::int32_t result = CheckStreamFormat(format);
  if (result == 0) {
    m_core->format = *format;
  }
  return result;
}

std::int32_t AacDecoder::GetStreamFormat(AacStreamFormat* format) const {
  if (!m_core) {
    return -3;
  }
  if (!format) {
    return -2;
  }
  *format = m_core->format;
  return 0;
}

std::int32_t AacDecoder::ParseFrame(AacInputBuffer* input, AacFrameInfo* info) {
  if (!m_core) {
    return -3;
  }
  if (!input || !input->data || !info) {
    return -2;
  }
  if (!m_core->optionsSet) {
    return -1;  // no frame parser before the options
  }
  return m_core->ParseFrame(*input, *info);
}

std::int32_t AacDecoder::DecodeFrame(AacOutputBuffer* output, AacPcmInfo* info) {
  if (!m_core) {
    return -3;
  }
  if (!output || !output->data || !info) {
    return -2;
  }
  return m_core->DecodeFrame(*output, *info);
}

std::int32_t AacDecoder::GetVersion(AacVersion* version) const {
  if (!version) {
    return -2;
  }
  *version = {2, 0, 20070124, {'x', '8', '6', 0}};
  return 0;
}

std::int32_t AacDecoder::GetOutputBufferSize(std::int32_t* size) const {
  if (!m_core) {
    return -3;
  }
  if (!size) {
    return -2;
  }
  *size = m_core->optionsSet ? m_core->options.outputChannelLimit * 4 * 2048 : 0;
  return 0;
}

std::int32_t AacDecoder::GetName(const char** name) const {
  if (!m_core) {
    return -3;
  }
  if (!name) {
    return -2;
  }
  *name = "";
  return 0;
}

std::int32_t AacDecoder::GetCapabilities(std::int32_t* words) const {
  if (!m_core) {
    return -3;
  }
  if (!words) {
    return -2;
  }
  const std::int32_t caps[4] = {2, 8, 0, 0};
  std::memcpy(words, caps, sizeof caps);
  return 0;
}

std::int32_t AacDecoder::GetFeatureTable(std::int32_t* words) {
  if (!words) {
    return -2;
  }
  for (int i = 0; i < 24; ++i) {
    words[i] = i == 1 || i == 6 || (i >= 12 && i <= 15);
  }
  return 0;
}

std::int32_t AacDecoder::NoOp(const void* pointer) const {
  if (!m_core) {
    return -3;
  }
  return pointer ? 0 : -2;
}

const float* AacDecoder::SpectrumTap(int index) const {
  if (!m_core || !m_core->parser || index < 0 || index >= m_core->parser->ChannelsInFrame()) {
    return nullptr;
  }
  return m_core->parser->Channel(index)->spectrum;
}

void AacDecoder::ResetNoiseForTest() {
  if (m_core) {
    m_core->noise.state = aac::AacNoise::kSeed;
  }
}

void AacDecoder::ForceSbrModeForTest(int mode) {
  if (m_core) {
    m_core->sbrModeForTest = mode;
  }
}

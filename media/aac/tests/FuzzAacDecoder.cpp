// Fuzzes the AAC decoder. The first input byte chooses the options (SBR on
// or off, concealment on or off, output limit 1, 2 or 6); the rest is, by
// AAC_FUZZ_MODE:
//   0 an ADTS stream, parsed and decoded until a call consumes nothing;
//   1 an AudioSpecificConfig (its length in the next byte) followed by raw
//     access units, each with a one-byte length;
//   2 an AudioSpecificConfig alone, through CheckAudioConfig;
//   3 SBR payloads injected after silent LC elements: the next byte chooses
//     a single channel element or a channel pair and extension type 13 or
//     14 (with a valid CRC, so that the payload is parsed), then frames of
//     a one-byte length and the SBR bits;
//   4 parametric stereo data injected the same way, inside valid SBR data
//     of a single channel element (a header in the first frame).
#include "media/aac/AacDecoder.h"
#include "media/aac/tests/SbrAccessUnit.h"
#include "vxgc/GCHeap.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

std::vector<std::uint8_t> g_out(6 * 4 * 2048);

void DecodeOne(AacDecoder& dec, AacInputBuffer& in) {
  AacFrameInfo info{};
  if (dec.ParseFrame(&in, &info) != 0) {
    return;
  }
  AacOutputBuffer out{g_out.data(), 0, 0, std::int32_t(g_out.size())};
  AacPcmInfo pcm{};
  if (dec.DecodeFrame(&out, &pcm) == 0 && out.position > std::int32_t(g_out.size())) {
    std::abort();
  }
}

// Raw access units at 22050 Hz, each a silent element and a fill element
// whose SBR payload comes from the input.
void InjectSbr(AacDecoder& dec, const std::uint8_t* data, size_t size) {
  const bool pair = AAC_FUZZ_MODE == 3 && (data[0] & 1);
  const int type = (data[0] & 2) ? 14 : 13;
  std::vector<std::uint8_t> configBytes = aac_test::LcConfig(7, pair ? 2 : 1);
  AacAudioConfig config{};
  config.bytes = configBytes.data();
  config.byteLength = std::int32_t(configBytes.size());
  if (dec.SetAudioConfig(&config) != 0) {
    std::abort();  // the configuration is fixed and valid
  }
  AacStreamFormat format{2, config.objectType, config.sampleRate, config.channelConfig};
  dec.SetStreamFormat(&format);
  // A few frames reach every state of an element decoder; more only slow
  // each run down.
  constexpr int kMaxFrames = 6;
  size_t pos = 1;
  for (int frame = 0; pos < size && frame < kMaxFrames; ++frame) {
    size_t length = data[pos++];
    if (length > size - pos) {
      length = size - pos;
    }
    std::vector<int> bits;
    if (AAC_FUZZ_MODE == 3) {
      aac_test::BitWriter w;
      w.AppendBytes(data + pos, length);
      bits = w.bits;
    } else {
      bits = aac_test::SbrSingleChannelBits(22050, frame == 0, data + pos, length);
    }
    std::vector<std::uint8_t> unit = aac_test::SilentAccessUnit(pair, type, bits);
    AacInputBuffer in{unit.data(), 0, std::int32_t(unit.size()), std::int32_t(unit.size())};
    DecodeOne(dec, in);
    pos += length;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  VXgc::GCHeap::initEntryLock();
  VXgc::GCHeap::init(VXgc::GCHeapConfig());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  if (size < 2) {
    return 0;
  }
  const int limits[3] = {1, 2, 6};
  AacDecoderOptions options{0, limits[(data[0] & 3) % 3], (data[0] >> 2) & 1, (data[0] >> 3) & 1};
  ++data;
  --size;
  AacDecoder dec;
  dec.SetOptions(&options);
  if (AAC_FUZZ_MODE == 0) {
    AacInputBuffer in{data, 0, std::int32_t(size), std::int32_t(size)};
    while (in.position < in.end) {
      std::int32_t before = in.position;
      DecodeOne(dec, in);
      if (in.position == before) {
        break;
      }
    }
    return 0;
  }
  if (AAC_FUZZ_MODE == 3 || AAC_FUZZ_MODE == 4) {
    InjectSbr(dec, data, size);
    return 0;
  }
  size_t configLength = data[0] < size - 1 ? data[0] : size - 1;
  AacAudioConfig config{};
  config.bytes = data + 1;
  config.byteLength = std::int32_t(configLength);
  if (AAC_FUZZ_MODE == 2) {
    dec.CheckAudioConfig(&config);
    return 0;
  }
  if (dec.SetAudioConfig(&config) != 0) {
    return 0;
  }
  AacStreamFormat format{2, config.objectType, config.sampleRate, config.channelConfig};
  dec.SetStreamFormat(&format);
  size_t pos = 1 + configLength;
  while (pos < size) {
    size_t length = data[pos++];
    if (length > size - pos) {
      length = size - pos;
    }
    AacInputBuffer in{data + pos, 0, std::int32_t(length), std::int32_t(length)};
    DecodeOne(dec, in);
    pos += length;
  }
  return 0;
}

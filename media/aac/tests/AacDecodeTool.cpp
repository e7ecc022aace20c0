// Test tool: decodes an ADTS file, or the AAC audio of an FLV file (tags of
// packet type 0 carry the AudioSpecificConfig, type 1 raw access units), and
// writes the interleaved float PCM (f32le, 16-bit scale) to a file.
//   aac_decode_tool IN OUT [--channels N] [--conceal] [--verbose]
//                          [--sbr-complex | --sbr-low-power]
// The two SBR switches force every SBR channel through one mode (channel
// pairs run in the low-power mode otherwise).
#include "media/aac/AacDecoder.h"
#include "media/aac/tests/AacTestFiles.h"
#include "vxgc/GCHeap.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Sink {
  FILE* f;
  std::vector<std::uint8_t> pcm = std::vector<std::uint8_t>(6 * 4 * 2048 * 2);
  int frames = 0;
  int errors = 0;
  bool verbose = false;

  void Decode(AacDecoder& dec, AacInputBuffer& in) {
    AacFrameInfo info{};
    int r = dec.ParseFrame(&in, &info);
    if (r != 0) {
      if (r < 0) {
        ++errors;
      }
      return;
    }
    AacOutputBuffer out{pcm.data(), 0, 0, static_cast<std::int32_t>(pcm.size())};
    AacPcmInfo pinfo{};
    if (dec.DecodeFrame(&out, &pinfo) != 0) {
      ++errors;
      return;
    }
    if (verbose) {
      std::fprintf(stderr, "frame %d: %d bytes in, sbr %d, %d channels in; %d Hz, %d channels x %d samples out\n",
                   frames, info.bytesConsumed, info.sbrSeen, info.channels, pinfo.sampleRate, pinfo.channels,
                   out.position / 4 / (pinfo.channels ? pinfo.channels : 1));
    }
    ++frames;
    std::fwrite(pcm.data(), 1, out.position, f);
  }
};

std::uint32_t Be(const std::uint8_t* p, int n) {
  std::uint32_t v = 0;
  for (int i = 0; i < n; ++i) {
    v = v << 8 | p[i];
  }
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s IN OUT [--channels N] [--conceal]\n", argv[0]);
    return 2;
  }
  int channels = 6;
  int conceal = 0;
  bool verbose = false;
  int sbrMode = 0;
  for (int i = 3; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--channels") && i + 1 < argc) {
      channels = std::atoi(argv[++i]);
    } else if (!std::strcmp(argv[i], "--conceal")) {
      conceal = 1;
    } else if (!std::strcmp(argv[i], "--verbose")) {
      verbose = true;
    } else if (!std::strcmp(argv[i], "--sbr-complex")) {
      sbrMode = 1;
    } else if (!std::strcmp(argv[i], "--sbr-low-power")) {
      sbrMode = 2;
    }
  }
  VXgc::GCHeap::initEntryLock();
  VXgc::GCHeap::init(VXgc::GCHeapConfig());
  int status = 0;
  {
    std::vector<std::uint8_t> data = ReadWholeFile(argv[1]);
    Sink sink{std::fopen(argv[2], "wb")};
    sink.verbose = verbose;
    if (data.empty() || !sink.f) {
      std::fprintf(stderr, "cannot read %s or write %s\n", argv[1], argv[2]);
      return 1;
    }
    AacDecoder dec;
    AacDecoderOptions options{0, channels, 1, conceal};
    dec.SetOptions(&options);
    dec.ForceSbrModeForTest(sbrMode);
    if (data.size() > 9 && !std::memcmp(data.data(), "FLV", 3)) {
      size_t pos = Be(&data[5], 4) + 4;
      while (pos + 11 <= data.size()) {
        int type = data[pos];
        size_t size = Be(&data[pos + 1], 3);
        size_t body = pos + 11;
        if (body + size > data.size()) {
          break;
        }
        if (type == 8 && size >= 2 && (data[body] >> 4) == 10) {
          const std::uint8_t* payload = &data[body + 2];
          std::int32_t length = static_cast<std::int32_t>(size - 2);
          if (data[body + 1] == 0 && length == 0) {
            // ffmpeg writes an empty sequence header before the real one.
          } else if (data[body + 1] == 0) {
            AacAudioConfig config{};
            config.bytes = payload;
            config.byteLength = length;
            if (dec.SetAudioConfig(&config) == 0) {
              AacStreamFormat format{2, config.objectType, config.sampleRate, config.channelConfig};
              dec.SetStreamFormat(&format);
            } else {
              ++sink.errors;
            }
          } else {
            AacInputBuffer in{payload, 0, length, length};
            sink.Decode(dec, in);
          }
        }
        pos = body + size + 4;
      }
    } else {
      AacInputBuffer in{data.data(), 0, static_cast<std::int32_t>(data.size()),
                        static_cast<std::int32_t>(data.size())};
      while (in.position < in.end) {
        std::int32_t before = in.position;
        sink.Decode(dec, in);
        if (in.position == before) {
          break;
        }
      }
    }
    std::fclose(sink.f);
    std::fprintf(stderr, "%d frames, %d errors\n", sink.frames, sink.errors);
    status = sink.errors ? 1 : 0;
  }
  VXgc::GCHeap::destroy();
  VXgc::GCHeap::clearEntryLock();
  return status;
}

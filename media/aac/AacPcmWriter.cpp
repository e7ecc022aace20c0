#include "media/aac/AacPcmWriter.h"

#include <cstring>

#include "media/aac/AacDecoder.h"

namespace aac {

namespace {

// Interleave slot of each input channel, by output channel count: the
// decoder's order (centre first for 3 and more) becomes left, right, centre,
// LFE, left surround, right surround.
const int kChannelMap[7][6] = {
    {},
    {0},
    {0, 1},
    {2, 0, 1},
    {2, 0, 1, 3},
    {2, 0, 1, 3, 4},
    {2, 0, 1, 4, 5, 3},
};

const float kCentre = 0.7071f;
const float kSurround = 0.5f;
const float kLfe = 0.3535534f;

}  // namespace

AacPcmWriter::AacPcmWriter(int channelLimit)
    : m_limit(channelLimit < kMaxOutputChannels ? channelLimit : kMaxOutputChannels) {}

void AacPcmWriter::DownmixRow(int a, int outputs, int row, float* c) {
  for (int i = 0; i < a; ++i) {
    c[i] = 0.0f;
  }
  if (outputs == 1) {
    if (a == 2) {
      c[0] = c[1] = 1.0f;
    } else {
      c[0] = kCentre;
      c[1] = c[2] = 1.0f;
      for (int i = 3; i < a; ++i) {
        c[i] = kSurround;
      }
      if (a >= 6 && a % 2 == 0) {
        c[a - 1] = kLfe;
      }
    }
  } else {
    c[0] = kCentre;
    c[row == 0 ? 1 : 2] = 1.0f;
    if (a == 4) {
      c[3] = kSurround;
    } else if (a == 5) {
      c[row == 0 ? 3 : 4] = kSurround;
    } else if (a >= 6) {
      for (int i = 3; i + 1 < a; i += 2) {
        c[row == 0 ? i : i + 1] = kSurround;
      }
      if (a % 2 == 0) {
        c[a - 1] = kLfe;
      }
    }
  }
  float sum = 0.0f;
  for (int i = 0; i < a; ++i) {
    sum += c[i];
  }
  float normaliser = sum > 0.99f ? 1.0f / sum : 1.0f;
  for (int i = 0; i < a; ++i) {
    c[i] *= normaliser;
  }
}

void AacPcmWriter::Mix(const float* const* channels, int samples, int inputs, int outputs) {
  if (outputs == inputs || outputs >= 3) {
    for (int j = 0; j < outputs; ++j) {
      int slot = kChannelMap[outputs][j];
      const float* src = channels[j];
      for (int n = 0; n < samples; ++n) {
        m_interleave[n * outputs + slot] = src[n];
      }
    }
    return;
  }
  float rows[2][64];
  for (int o = 0; o < outputs; ++o) {
    DownmixRow(inputs, outputs, o, rows[o]);
  }
  for (int n = 0; n < samples; ++n) {
    for (int o = 0; o < outputs; ++o) {
      float sum = 0.0f;
      for (int i = 0; i < inputs; ++i) {
        sum += rows[o][i] * channels[i][n];
      }
      m_interleave[n * outputs + o] = sum;
    }
  }
}

int AacPcmWriter::Write(AacOutputBuffer& out, const float* const* channels, int samples, int inputs,
                        AacPcmInfo& info) {
  int outputs = inputs < m_limit ? inputs : m_limit;
  if (samples > 2048) {
    samples = 2048;
  }
  if (outputs < 1) {
    info.channels = 0;
    info.samplesPerChannel = samples;
    return 0;
  }
  if (channels) {
    Mix(channels, samples, inputs, outputs);
  } else {
    std::memset(m_interleave, 0, sizeof(float) * samples * outputs);
  }
  std::int64_t need = std::int64_t{4} * outputs * samples;
  std::int64_t room = std::int64_t{out.capacity} - out.position;
  std::int64_t copy = need < room ? need : room > 0 ? room : 0;
  if (copy > 0) {
    std::memcpy(out.data + out.position, m_interleave, static_cast<size_t>(copy));
    out.position += static_cast<std::int32_t>(copy);
  }
  info.channels = outputs;
  info.samplesPerChannel = samples;
  return 0;
}

}  // namespace aac

#include "media/sound/ADPCMSoundDecompressor.h"

#include "media/sound/SoundFormat.h"
#include "media/sound/generated/AdpcmTables.h"

namespace {
constexpr int kCodeSizeBits = 2;
constexpr int kMaxStepIndex = 88;

const int8_t* IndexAdjust(int codeBits)
{
    switch (codeBits) {
    case 2: return adpcm_tables::swf_index_adjust_2bit;
    case 3: return adpcm_tables::swf_index_adjust_3bit;
    case 4: return adpcm_tables::swf_index_adjust_4bit;
    default: return adpcm_tables::swf_index_adjust_5bit;
    }
}
} // namespace

ADPCMSoundDecompressor::ADPCMSoundDecompressor(CorePlayer* player)
    : SoundDecompressor(player)
    , m_channel{}
    , m_channels(1)
    , m_codeBits(0)
    , m_counter(0)
    , m_bitPos(0)
    , m_bitEnd(0)
    , m_scratch{}
{
}

void ADPCMSoundDecompressor::ResetHook(SoundFormat* sound, bool)
{
    m_channel[0] = m_channel[1] = Channel{0, 0};
    m_channels = sound->IsStereo() ? 2 : 1;
    m_codeBits = 0;
    m_counter = 0;
    m_bitPos = 0;
    m_bitEnd = sound->data && sound->dataLength > 0 ? static_cast<int64_t>(sound->dataLength) * 8 : 0;
}

int64_t ADPCMSoundDecompressor::FramesIn(const uint8_t* data, int32_t length, bool stereo)
{
    if (!data || length <= 0)
        return 0;
    const int codeBits = (data[0] >> 6) + 2;
    const int channels = stereo ? 2 : 1;
    const int64_t bits = static_cast<int64_t>(length) * 8 - kCodeSizeBits;
    const int64_t packetBits = static_cast<int64_t>(channels) * (kHeaderBits + codeBits * (kPacketFrames - 1));
    const int64_t packets = bits / packetBits;
    const int64_t rest = bits - packets * packetBits;
    int64_t frames = packets * kPacketFrames;
    if (rest >= channels * kHeaderBits)
        frames += 1 + (rest - channels * kHeaderBits) / (channels * codeBits);
    return frames;
}

uint32_t ADPCMSoundDecompressor::ReadBits(int n)
{
    // Callers check BitsLeft first; bytes are reached only by offset.
    const uint8_t* data = m_pSound->data;
    uint32_t value = 0;
    for (int i = 0; i < n; i++) {
        const int64_t pos = m_bitPos + i;
        value = (value << 1) | ((data[pos >> 3] >> (7 - (pos & 7))) & 1u);
    }
    m_bitPos += n;
    return value;
}

// Decodes up to `frames` frames into `out` from frame `outIndex` on (16-bit
// interleaved when `out` is the scratch area, else the sound's format);
// answers the frames decoded before the data ran out.
int ADPCMSoundDecompressor::DecodeFrames(int frames, void* out, int outIndex)
{
    const int8_t* adjust = IndexAdjust(m_codeBits);
    const int magnitudeBits = m_codeBits - 1;
    const uint32_t signBit = 1u << magnitudeBits;
    const bool scratch = out == m_scratch;
    int done = 0;
    for (; done < frames; done++) {
        int16_t value[2] = {0, 0};
        if (m_counter % kPacketFrames == 0) {
            if (BitsLeft() < static_cast<int64_t>(m_channels) * kHeaderBits)
                break;
            for (int ch = 0; ch < m_channels; ch++) {
                m_channel[ch].sample = static_cast<int16_t>(ReadBits(16));
                m_channel[ch].index = static_cast<int32_t>(ReadBits(6)); // 0..63, inside the table
                value[ch] = static_cast<int16_t>(m_channel[ch].sample);
            }
        } else {
            if (BitsLeft() < static_cast<int64_t>(m_channels) * m_codeBits)
                break;
            for (int ch = 0; ch < m_channels; ch++) {
                Channel& c = m_channel[ch];
                const uint32_t code = ReadBits(m_codeBits);
                const int step = adpcm_tables::ima_step_table[c.index];
                int diff = step >> magnitudeBits;
                for (int k = 0; k < magnitudeBits; k++) {
                    if (code & (1u << (magnitudeBits - 1 - k)))
                        diff += step >> k;
                }
                int sample = (code & signBit) ? c.sample - diff : c.sample + diff;
                sample = sample > 32767 ? 32767 : sample < -32768 ? -32768 : sample;
                c.sample = sample;
                c.index += adjust[code & (signBit - 1)];
                c.index = c.index < 0 ? 0 : c.index > kMaxStepIndex ? kMaxStepIndex : c.index;
                value[ch] = static_cast<int16_t>(sample);
            }
        }
        if (m_channels == 1)
            value[1] = value[0];
        if (scratch) {
            m_scratch[(outIndex + done) * m_channels] = value[0];
            if (m_channels == 2)
                m_scratch[(outIndex + done) * 2 + 1] = value[1];
        } else {
            StoreFrame(out, outIndex + done, value[0], value[1]);
        }
        m_counter++;
    }
    return done;
}

int ADPCMSoundDecompressor::Decompress(void* buffer, int frames)
{
    if (!m_pSound || frames <= 0)
        return 0;
    if (m_codeBits == 0) {
        // The code-size field leads the data; without a byte there is none.
        if (BitsLeft() < kCodeSizeBits)
            return 0;
        m_codeBits = static_cast<int>(ReadBits(kCodeSizeBits)) + 2;
    }
    // Exhausted: not even one code per channel left.
    if (BitsLeft() < static_cast<int64_t>(m_channels) * m_codeBits)
        return 0;

    if (buffer) {
        const int done = DecodeFrames(frames, buffer, 0);
        FillSilence(buffer, done, frames - done);
        return frames;
    }

    // Whole packets are passed by bit arithmetic; the rest is decoded into
    // the scratch area and dropped.
    int64_t left = frames;
    const int64_t packetBits = static_cast<int64_t>(m_channels) * (kHeaderBits + static_cast<int64_t>(m_codeBits) * (kPacketFrames - 1));
    while (left > 0) {
        if (m_counter % kPacketFrames == 0 && left >= kPacketFrames && BitsLeft() >= packetBits) {
            m_bitPos += packetBits;
            m_counter += kPacketFrames;
            left -= kPacketFrames;
            continue;
        }
        const int scratchFrames = static_cast<int>(sizeof(m_scratch) / sizeof(m_scratch[0])) / m_channels;
        int chunk = left < scratchFrames ? static_cast<int>(left) : scratchFrames;
        const int64_t toBoundary = kPacketFrames - m_counter % kPacketFrames;
        if (m_counter % kPacketFrames != 0 && chunk > toBoundary)
            chunk = static_cast<int>(toBoundary);
        if (DecodeFrames(chunk, m_scratch, 0) < chunk)
            break;
        left -= chunk;
    }
    return frames;
}

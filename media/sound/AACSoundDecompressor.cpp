#include "media/sound/AACSoundDecompressor.h"

#include "media/sound/SoundFormat.h"
#include "vxgc/VXAlloc.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Rounds to 16 bits, clamped; NaN (which the float path can produce) gives
// 0 rather than an undefined conversion.
int16_t ToPcm16(float v)
{
    if (!(v == v))
        return 0;
    if (v >= 32767.0f)
        return 32767;
    if (v <= -32768.0f)
        return -32768;
    return static_cast<int16_t>(std::lround(v));
}

const char* const kObjectTypeNames[32] = {
    "Null", "AAC Main", "AAC LC", "AAC SSR", "AAC LTP", "SBR", "AAC Scalable", "TwinVQ",
    "CELP", "HVXC", "Reserved 10", "Reserved 11", "TTSI", "Main synthetic", "Wavetable synthesis",
    "General MIDI", "Algorithmic synthesis and audio FX", "ER AAC LC", "Reserved 18", "ER AAC LTP",
    "ER AAC scalable", "ER TwinVQ", "ER BSAC", "ER LD", "ER CELP", "ER HVXC", "ER HILN",
    "ER parametric", "SinuSoidal Coding", "Reserved 29", "Reserved 30", "Reserved 31",
};

enum AacPacketType { kSequenceHeader = 0, kRawFrame = 1 };

} // namespace

AACSoundDecompressor::AACSoundDecompressor(CorePlayer* player)
    : SoundDecompressor(player)
    , m_configured(false)
    , m_channels(1)
    , m_objectType(0)
    , m_sampleRate(kOutputRate)
    , m_config(nullptr)
    , m_configLength(0)
    , m_pcm(static_cast<uint8_t*>(vxAllocFlags(kPcmBytes, 0)))
    , m_pcmFill(0)
    , m_readFrames(0)
    , m_chunks{}
    , m_chunkCount(0)
    , m_pendingSkip(0)
    , m_filterRate(0)
{
    // Stereo output at most, SBR on, errors reported.
    AacDecoderOptions options{6, 2, 1, 0};
    m_decoder.SetOptions(&options);
}

AACSoundDecompressor::~AACSoundDecompressor()
{
    vxFree(m_config);
    vxFree(m_pcm);
}

const char* AACSoundDecompressor::ObjectTypeName(int objectType)
{
    if (objectType < 0)
        objectType = 0;
    return kObjectTypeNames[objectType > 31 ? 31 : objectType];
}

void AACSoundDecompressor::Setup(SoundFormat* sound, bool reset, bool recount)
{
    SoundDecompressor::Setup(sound, reset, recount);
    if (reset) {
        m_pcmFill = 0;
        m_readFrames = 0;
        m_chunkCount = 0;
        ClearResampler();
    }
    const uint8_t* packet = sound->data;
    const int32_t length = sound->dataLength;
    if (!packet || length < 1)
        return;
    if (packet[0] == kSequenceHeader) {
        Configure(packet, length);
        sound->sampleCount = 1;
    } else if (packet[0] == kRawFrame) {
        sound->sampleCount = 1;
        if (!m_configured || !m_pcm)
            return;
        DecodeFrame(packet + 1, length - 1);
        if (m_chunkCount > 0 && m_chunks[m_chunkCount - 1].sampleRate > 0) {
            int64_t frames = -int64_t{m_readFrames};
            for (int i = 0; i < m_chunkCount; ++i)
                frames += m_chunks[i].frames;
            sound->sampleCount = static_cast<int32_t>(frames * kOutputRate / m_chunks[m_chunkCount - 1].sampleRate);
        }
    }
    // Other packet types carry nothing this decoder can use.
}

void AACSoundDecompressor::Configure(const uint8_t* packet, int32_t length)
{
    // The same header again (a stream repeats it) changes nothing.
    if (m_configured && length == m_configLength && !memcmp(packet, m_config, static_cast<size_t>(length)))
        return;
    m_pFilter = nullptr;
    m_filterRate = 0;
    uint8_t* copy = static_cast<uint8_t*>(vxAllocFlags(static_cast<size_t>(length), 0));
    if (!copy)
        return;
    memcpy(copy, packet, static_cast<size_t>(length));
    vxFree(m_config);
    m_config = copy;
    m_configLength = length;
    m_configured = false;

    AacAudioConfig config{};
    config.bytes = m_config + 1;
    config.byteLength = length - 1;
    if (m_decoder.CheckAudioConfig(&config) != 0 || m_decoder.SetAudioConfig(&config) != 0)
        return;
    AacStreamFormat format{2, config.objectType, config.sampleRate, config.channelConfig};
    m_decoder.SetStreamFormat(&format);
    m_channels = config.channelConfig;
    m_objectType = config.objectType;
    m_sampleRate = config.sampleRate;
    m_pendingSkip = m_pSound ? m_pSound->seekSamples : 0;
    if (m_pendingSkip < 0)
        m_pendingSkip = 0;
    m_configured = true;
}

bool AACSoundDecompressor::DecodeFrame(const uint8_t* data, int32_t length)
{
    if (m_chunkCount >= kMaxChunks || length < 0)
        return false;
    AacInputBuffer in{data, 0, length, length};
    AacFrameInfo info{};
    if (m_decoder.ParseFrame(&in, &info) != 0)
        return false;
    AacOutputBuffer out{m_pcm, 0, m_pcmFill, kPcmBytes};
    AacPcmInfo pcm{};
    if (m_decoder.DecodeFrame(&out, &pcm) != 0)
        return false;
    const int32_t written = out.position - m_pcmFill;
    if (pcm.channels < 1 || pcm.sampleRate <= 0 || written <= 0)
        return true; // the decoder's first frame writes nothing
    const int32_t frames = written / (pcm.channels * 4);
    m_chunks[m_chunkCount++] = {frames * pcm.channels * 4, pcm.sampleRate, pcm.channels, frames};
    m_pcmFill += frames * pcm.channels * 4;
    if (!m_pFilter && pcm.sampleRate != m_filterRate) {
        m_filterRate = pcm.sampleRate;
        const int phases = GetResamplePhaseCount(pcm.sampleRate);
        if (phases > 0)
            SelectResampleFilter(kOutputRate, pcm.sampleRate, phases);
    }
    return true;
}

void AACSoundDecompressor::DropFrontChunk()
{
    const int32_t bytes = m_chunks[0].bytes;
    memmove(m_pcm, m_pcm + bytes, static_cast<size_t>(m_pcmFill - bytes));
    m_pcmFill -= bytes;
    memmove(m_chunks, m_chunks + 1, sizeof(Chunk) * static_cast<size_t>(m_chunkCount - 1));
    --m_chunkCount;
    m_readFrames = 0;
}

int AACSoundDecompressor::Produce(int16_t* out, int frames)
{
    if (m_chunkCount == 0 || !m_pcm)
        return 0;
    const int32_t rate = m_chunks[0].sampleRate;
    int produced = 0;
    for (; produced < frames; ++produced) {
        bool starved = false;
        while (m_phase >= 0.0) {
            while (m_chunkCount > 0 && m_readFrames >= m_chunks[0].frames)
                DropFrontChunk();
            if (m_chunkCount == 0) {
                starved = true;
                break;
            }
            const Chunk& chunk = m_chunks[0];
            const float* f = reinterpret_cast<const float*>(m_pcm) + static_cast<size_t>(m_readFrames) * chunk.channels;
            ++m_readFrames;
            m_phase -= kOutputRate;
            PushHistory(f[0], chunk.channels > 1 ? f[1] : f[0]);
        }
        if (starved)
            break;
        float left, right;
        if (m_pFilter) {
            FilterFrame(ResampleRow(m_phase, kOutputRate), &left, &right);
        } else {
            left = OldestHistoryFrame()[0];
            right = OldestHistoryFrame()[1];
        }
        if (out) {
            out[2 * produced] = ToPcm16(left);
            out[2 * produced + 1] = ToPcm16(right);
        }
        m_phase += rate;
    }
    // Move what is left of the front chunk to the buffer's start.
    if (m_chunkCount > 0 && m_readFrames > 0) {
        Chunk& chunk = m_chunks[0];
        const int32_t used = m_readFrames * chunk.channels * 4;
        memmove(m_pcm, m_pcm + used, static_cast<size_t>(m_pcmFill - used));
        m_pcmFill -= used;
        chunk.bytes -= used;
        chunk.frames -= m_readFrames;
        m_readFrames = 0;
    }
    return produced;
}

int AACSoundDecompressor::Decompress(void* buffer, int frames)
{
    if (frames <= 0)
        return 0;
    if (!buffer) {
        // Skips are deferred: they cost a decode only when output is asked.
        m_pendingSkip = frames > INT32_MAX - m_pendingSkip ? INT32_MAX : m_pendingSkip + frames;
        return frames;
    }
    while (m_pendingSkip > 0) {
        const int dropped = Produce(nullptr, m_pendingSkip);
        m_pendingSkip -= dropped;
        if (m_pendingSkip > 0)
            return 0;
    }
    return Produce(static_cast<int16_t*>(buffer), frames);
}

void AACSoundDecompressor::GetConfig(SoundFormat* sound)
{
    sound->data = m_config;
    sound->dataLength = m_configLength;
}

bool AACSoundDecompressor::Describe(char* text, size_t capacity)
{
    if (!m_configured || !text || capacity == 0)
        return false;
    const size_t used = strnlen(text, capacity - 1);
    snprintf(text + used, capacity - used, "aac_profile=%d(%s),aac_samplingRate=%d,aac_channels=%d",
             m_objectType, ObjectTypeName(m_objectType), m_sampleRate, m_channels);
    return true;
}

#include "media/sound/MP3SoundDecompressor.h"

#include "media/codecs/MP3FrameHeader.h"
#include "media/sound/SoundFormat.h"

#include <cmath>
#include <cstring>

namespace {
constexpr int kHeaderBytes = 4;
constexpr int kFilterPhases = 256;

int16_t RoundToSample(float v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 32767.0f)
        return 32767;
    if (v <= -32768.0f)
        return -32768;
    return static_cast<int16_t>(std::lround(v));
}
} // namespace

MP3SoundDecompressor::MP3SoundDecompressor(CorePlayer* player)
    : SoundDecompressor(player)
    , m_decoder(nullptr)
    , m_readPos(0)
    , m_pcmFill(0)
    , m_skip(0)
    , m_realRate(44100.0)
    , m_channels(2)
    , m_status(kMP3DecoderFailed)
    , m_pData(nullptr)
{
    CreateMP3Decoder(&m_decoder);
}

MP3SoundDecompressor::~MP3SoundDecompressor()
{
    DestroyMP3Decoder(&m_decoder);
}

int MP3SoundDecompressor::NominalRate() const
{
    return m_pSound->GetSampleRate();
}

void MP3SoundDecompressor::SetRealRate(double rate)
{
    m_realRate = rate;
    // A rate of 0 or less (no header found) never selects a filter.
    if (rate > 0.0 && rate != NominalRate())
        SelectResampleFilter(NominalRate(), rate, kFilterPhases);
    else
        m_pFilter = nullptr;
}

void MP3SoundDecompressor::Setup(SoundFormat* sound, bool reset, bool recount)
{
    m_pSound = sound;
    m_pCursor = sound->data;
    m_skip = sound->seekSamples > 0 ? sound->seekSamples : 0;
    if (m_decoder) {
        m_readPos = 0;
        m_pData = sound->data;
        if (reset) {
            ResetMP3Decoder(&m_decoder);
            m_pcmFill = 0;
        }
    }
    const int32_t length = sound->data ? sound->dataLength : 0;
    if (length <= kHeaderBytes) {
        if (m_decoder && reset) {
            SetRealRate(m_realRate);
            ClearResampler();
        }
        return;
    }

    // The frames say the real rate and channels; with a recount every frame
    // of the first rate is counted.
    m_realRate = -1.0;
    int64_t count = 0;
    MP3FrameDescription d;
    for (int32_t pos = 0; length - pos >= kHeaderBytes;) {
        if (!ParseMP3FrameHeader(sound->data + pos, &d)) {
            pos++;
            continue;
        }
        if (m_realRate < 0) {
            m_realRate = d.sampleRate;
            m_channels = d.channels;
        } else if (d.sampleRate != m_realRate) {
            break;
        }
        count += d.samplesPerFrame;
        if (!recount)
            break;
        pos += d.frameBits / 8;
    }
    if (m_realRate <= 0) {
        // No frame at all: an empty sound, never a filter from a rate of -1.
        m_pFilter = nullptr;
        if (recount)
            sound->sampleCount = 0;
        m_status = kMP3EndOfStream;
        return;
    }
    if (m_decoder && reset) {
        SetRealRate(m_realRate);
        ClearResampler();
    }
    if (recount)
        sound->sampleCount = RoundToInt32(static_cast<double>(count) * NominalRate() / m_realRate);
    m_status = 0;
}

void MP3SoundDecompressor::Resync(SoundFormat* sound)
{
    Setup(sound, true, false);
}

int MP3SoundDecompressor::Status()
{
    return m_status;
}

int MP3SoundDecompressor::Decompress(void* buffer, int frames)
{
    if (!m_pSound)
        return 0;
    if (!buffer) {
        const int64_t total = static_cast<int64_t>(m_skip) + (frames > 0 ? frames : 0);
        m_skip = total > INT32_MAX ? INT32_MAX : static_cast<int32_t>(total);
        return frames;
    }
    if (m_skip > 0) {
        const int skipped = Produce(m_skip, nullptr);
        if (skipped < m_skip) {
            m_skip -= skipped > 0 ? skipped : 0;
            return 0;
        }
        m_skip = 0;
    }
    return Produce(frames, static_cast<uint8_t*>(buffer));
}

// Passes over whole frames by their headers while they fit in the skip; only
// from a clean start (nothing pushed or buffered), where the count is exact.
bool MP3SoundDecompressor::SkipWholeFrames(int64_t& frames)
{
    int free = 0;
    if (m_pcmFill != 0 || MP3DecGetFreeBytes(m_decoder, &free) != MP3_OK || free != 8192)
        return false;
    const int32_t length = m_pSound->dataLength;
    const uint8_t* data = m_pSound->data;
    bool passed = false;
    MP3FrameDescription d;
    while (length - m_readPos >= kHeaderBytes) {
        if (!ParseMP3FrameHeader(data + m_readPos, &d)) {
            m_readPos++;
            continue;
        }
        const int64_t samples = static_cast<int64_t>(d.samplesPerFrame) * NominalRate() / d.sampleRate;
        if (samples >= frames)
            break;
        frames -= samples;
        m_readPos += d.frameBits / 8;
        passed = true;
    }
    if (passed) {
        ResetMP3Decoder(&m_decoder);
        m_pcmFill = 0;
    }
    return passed;
}

int MP3SoundDecompressor::Produce(int frames, uint8_t* out)
{
    if (!m_decoder || frames <= 0 || !m_pSound->data) {
        m_status = kMP3DecoderFailed;
        return 0;
    }
    if (m_pSound->data != m_pData) {
        // The data moved: what the decoder holds came from the old place.
        ResetMP3Decoder(&m_decoder);
        m_pcmFill = 0;
        m_pData = m_pSound->data;
    }
    int produced = 0;
    if (!out) {
        int64_t left = frames;
        SkipWholeFrames(left);
        produced = static_cast<int>(frames - left);
    }
    const int frameBytes = m_pSound->BytesPerFrame();
    for (;;) {
        produced += Deliver(frames - produced, out ? out + static_cast<size_t>(produced) * frameBytes : nullptr);
        if (produced >= frames)
            break;
        // Decode the next frame into the buffer, which Deliver has drained.
        int bytes = 0;
        int rate = 0;
        int channels = 0;
        const int status = DecodeMP3Data(&m_decoder, m_pcm + m_pcmFill / 2, kBufferBytes - m_pcmFill, &bytes, &rate, &channels);
        m_status = status;
        if (status == kMP3FrameDecoded) {
            if (rate != m_realRate)
                SetRealRate(rate);
            m_channels = channels;
            m_pcmFill += bytes;
            continue;
        }
        if (status == kMP3NeedInput) {
            const int taken = PushMP3Data(&m_decoder, m_pSound->dataLength - m_readPos, m_pSound->data + m_readPos);
            if (taken <= 0)
                break;
            m_readPos += taken;
            continue;
        }
        if (status == kMP3EndOfStream) {
            if (out)
                FillSilence(out, produced, frames - produced);
            produced = frames;
        }
        break;
    }
    return produced;
}

// Takes frames from the decoded PCM: copied as they are when the rate and
// channels match, else through the resampling history. Answers the frames
// written (or skipped); leaves what it did not use at the buffer's start.
int MP3SoundDecompressor::Deliver(int frames, uint8_t* out)
{
    if (frames <= 0)
        return 0;
    const int nominal = NominalRate();
    const int outChannels = m_pSound->IsStereo() ? 2 : 1;
    const int inChannels = m_channels == 1 ? 1 : 2;
    int done = 0;

    if (m_realRate == nominal && inChannels == outChannels && m_pSound->Is16Bit()) {
        const int available = m_pcmFill / (2 * inChannels);
        done = frames < available ? frames : available;
        const int bytes = done * 2 * inChannels;
        if (out)
            memcpy(out, m_pcm, static_cast<size_t>(bytes));
        memmove(m_pcm, reinterpret_cast<uint8_t*>(m_pcm) + bytes, static_cast<size_t>(m_pcmFill - bytes));
        m_pcmFill -= bytes;
        return done;
    }

    const int inputFrames = m_pcmFill / (2 * inChannels);
    int next = 0;
    float last[2] = {0.0f, 0.0f};
    if (m_historyCount != 0) {
        const float* newest = m_history[(static_cast<uint32_t>(m_historyCount) - 1u) & (kResampleTaps - 1)];
        last[0] = newest[0];
        last[1] = newest[1];
    }
    while (done < frames) {
        bool starved = false;
        while (m_phase >= 0) {
            if (next >= inputFrames) {
                starved = true;
                break;
            }
            const int16_t* frame = m_pcm + next * inChannels;
            last[0] = frame[0];
            last[1] = inChannels == 2 ? frame[1] : frame[0];
            PushHistory(last[0], last[1]);
            m_phase -= nominal;
            next++;
        }
        if (starved)
            break;
        float left = last[0];
        float right = last[1];
        if (m_pFilter)
            FilterFrame(ResampleRow(m_phase, nominal), &left, &right);
        m_phase += m_realRate;
        if (out)
            StoreFrame(out, done, RoundToSample(left), RoundToSample(right));
        done++;
    }
    // Whole input frames used go; the rest moves to the start.
    const int usedBytes = next * 2 * inChannels;
    memmove(m_pcm, reinterpret_cast<uint8_t*>(m_pcm) + usedBytes, static_cast<size_t>(m_pcmFill - usedBytes));
    m_pcmFill -= usedBytes;
    return done;
}

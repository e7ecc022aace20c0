// The sound codecs, as real-time factors (seconds of audio per second of
// work, counter "rt"), on one thread, from memory. MP3, ADPCM and Nellymoser
// decoding have ffmpeg's decoders (libavcodec) beside them in the same run
// when the benchmark is built with them; the ratio is ours over theirs.
// Also: the resampling filter step scalar against SSE, the time-scale
// compressor at interval 20, and 32 MP3 channels filling one 1,024-frame
// buffer each (it lasts 23 ms).

#include "media/codecs/G711.h"
#include "media/codecs/MP3Decoder.h"
#include "media/codecs/Nellymoser.h"
#include "media/sound/ADPCMSoundDecompressor.h"
#include "media/sound/ResampleFilter.h"
#include "media/sound/SoundDecompressor.h"
#include "media/sound/SoundFormat.h"
#include "media/sound/SpeedAdjuster.h"
#include "media/tests/SoundTestSupport.h"
#include "platform/PlatformGlobals.h"
#include "vxgc/GCHeap.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#ifdef VIREO_BENCH_FFMPEG
extern "C" {
#include <libavcodec/avcodec.h>
}
#endif

namespace {

void EnsureHeap()
{
    static const bool ready = [] {
        VXgc::GCHeap::initEntryLock();
        VXgc::GCHeap::init(VXgc::GCHeapConfig());
        return true;
    }();
    (void)ready;
}

void ReportRealTime(benchmark::State& state, double audioSeconds)
{
    state.counters["rt"] = benchmark::Counter(audioSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// ---- MP3 ------------------------------------------------------------------------

const char* const kMP3Files[] = {"sweep-128-stereo.mp3", "sweep-v2.mp3", "sweep-320-joint.mp3", "speech-mpeg2-mono.mp3"};

// Decodes a whole file; answers the seconds of audio.
double DecodeMP3(const std::vector<uint8_t>& file)
{
    MP3DecoderHandle* slot = nullptr;
    CreateMP3Decoder(&slot);
    int16_t out[2304];
    size_t pos = 0;
    int64_t samples = 0;
    int rate = 44100;
    for (;;) {
        int bytes = 0;
        int channels = 1;
        const int status = DecodeMP3Data(&slot, out, sizeof(out), &bytes, &rate, &channels);
        if (status == kMP3FrameDecoded) {
            samples += bytes / 2 / channels;
            benchmark::DoNotOptimize(out[0]);
        } else if (status == kMP3NeedInput) {
            const int taken = PushMP3Data(&slot, static_cast<int>(file.size() - pos), file.data() + pos);
            pos += taken > 0 ? static_cast<size_t>(taken) : 0;
            if (pos == file.size())
                MP3DecSetEndOfInput(slot);
        } else {
            break;
        }
    }
    DestroyMP3Decoder(&slot);
    return static_cast<double>(samples) / rate;
}

void BM_MP3(benchmark::State& state)
{
    EnsureHeap();
    const std::vector<uint8_t> file = Corpus(kMP3Files[state.range(0)]);
    state.SetLabel(kMP3Files[state.range(0)]);
    double seconds = 0;
    for (auto _ : state)
        seconds = DecodeMP3(file);
    ReportRealTime(state, seconds);
}
BENCHMARK(BM_MP3)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// 32 MP3 channels each filling one 1,024-frame buffer through the sound
// decompressor (a mixer pull).
void BM_MP3ThirtyTwoChannels(benchmark::State& state)
{
    EnsureHeap();
    const std::vector<uint8_t> file = Corpus("sweep-128-stereo.mp3");
    std::vector<SoundFormat> sounds(32);
    std::vector<std::unique_ptr<SoundDecompressor>> channels;
    for (SoundFormat& sound : sounds) {
        sound.Init(kSoundCodecMP3 | kSound16Bit | kSoundStereo | kSoundRateMask, 0, true, 0, 0);
        sound.SetDataRange(file.data(), file.size());
        channels.emplace_back(CreateSoundDecompressor(kSoundCodecMP3, nullptr));
        channels.back()->Setup(&sound, true, true);
    }
    std::vector<int16_t> buffer(2048);
    int64_t frames = 0;
    for (auto _ : state) {
        for (size_t c = 0; c < channels.size(); c++) {
            if (channels[c]->Decompress(buffer.data(), 1024) < 1024)
                channels[c]->Setup(&sounds[c], true, false);
            frames += 1024;
        }
    }
    state.counters["rt"] = benchmark::Counter(static_cast<double>(frames) / 44100.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MP3ThirtyTwoChannels)->Unit(benchmark::kMicrosecond);

// ---- ADPCM, Nellymoser, G.711 ----------------------------------------------------

// Random 4-bit stereo ADPCM at 44.1 kHz: one second in packets of 4096 frames.
std::vector<uint8_t> RandomADPCM()
{
    std::mt19937 rng(9);
    const size_t bits = 2 + 11 * 2 * (22 + 4 * 4095);
    std::vector<uint8_t> data((bits + 7) / 8);
    for (uint8_t& b : data)
        b = static_cast<uint8_t>(rng());
    data[0] = static_cast<uint8_t>(0x80 | (data[0] & 0x3F));
    return data;
}

void BM_ADPCM(benchmark::State& state)
{
    EnsureHeap();
    const std::vector<uint8_t> data = RandomADPCM();
    SoundFormat sound{};
    sound.Init(kSoundCodecADPCM | kSound16Bit | kSoundStereo | kSoundRateMask, 0, true, 0, 0);
    sound.SetDataRange(data.data(), data.size());
    ADPCMSoundDecompressor adpcm(nullptr);
    std::vector<int16_t> out(2 * 11 * 4096);
    for (auto _ : state) {
        adpcm.Setup(&sound, true, false);
        benchmark::DoNotOptimize(adpcm.Decompress(out.data(), 11 * 4096));
    }
    ReportRealTime(state, 11 * 4096 / 44100.0);
}
BENCHMARK(BM_ADPCM)->Unit(benchmark::kMicrosecond);

std::vector<int16_t> Speech16k(size_t samples)
{
    std::vector<int16_t> v(samples);
    for (size_t i = 0; i < samples; i++)
        v[i] = static_cast<int16_t>(6000 * std::sin(i * 0.05) * std::sin(i * 0.0007) + 2000 * std::sin(i * 0.61));
    return v;
}

std::vector<uint8_t> NellymoserBlocks(const std::vector<int16_t>& pcm)
{
    NellymoserHandle* encoder = nullptr;
    NellymoserCreateEncoder(&encoder);
    std::vector<uint8_t> coded(pcm.size() / 4);
    for (size_t b = 0; b < pcm.size() / 256; b++) {
        NellymoserFrame frame{const_cast<int16_t*>(pcm.data()) + 256 * b, 0, coded.data() + 64 * b, 64, 0, 0, 0, 0};
        NellymoserEncode(encoder, &frame);
    }
    NellymoserDestroyEncoder(&encoder);
    return coded;
}

void BM_NellymoserEncode(benchmark::State& state)
{
    EnsureHeap();
    const std::vector<int16_t> pcm = Speech16k(16000 / 256 * 256);
    for (auto _ : state)
        benchmark::DoNotOptimize(NellymoserBlocks(pcm).data());
    ReportRealTime(state, static_cast<double>(pcm.size()) / 16000);
}
BENCHMARK(BM_NellymoserEncode)->Unit(benchmark::kMillisecond);

void BM_NellymoserDecode(benchmark::State& state)
{
    EnsureHeap();
    const std::vector<int16_t> pcm = Speech16k(16000 / 256 * 256);
    std::vector<uint8_t> coded = NellymoserBlocks(pcm);
    NellymoserHandle* decoder = nullptr;
    NellymoserCreateDecoder(&decoder);
    std::vector<int16_t> out(pcm.size());
    for (auto _ : state) {
        for (size_t b = 0; b < coded.size() / 64; b++) {
            NellymoserFrame frame{out.data() + 256 * b, 0, coded.data() + 64 * b, 64, 0, 0, 0, 0};
            NellymoserDecode(decoder, &frame);
        }
        benchmark::DoNotOptimize(out[0]);
    }
    NellymoserDestroyDecoder(&decoder);
    ReportRealTime(state, static_cast<double>(pcm.size()) / 16000);
}
BENCHMARK(BM_NellymoserDecode)->Unit(benchmark::kMillisecond);

void BM_G711(benchmark::State& state)
{
    std::vector<uint8_t> codes(8000);
    for (size_t i = 0; i < codes.size(); i++)
        codes[i] = static_cast<uint8_t>(i * 37);
    std::vector<int16_t> out(codes.size());
    for (auto _ : state) {
        for (size_t i = 0; i < codes.size(); i++)
            out[i] = G711::ALawToLinear(codes[i]);
        for (size_t i = 0; i < codes.size(); i++)
            codes[i] = G711::LinearToALaw(out[i]);
        benchmark::DoNotOptimize(codes[0]);
    }
    ReportRealTime(state, 1.0);
}
BENCHMARK(BM_G711)->Unit(benchmark::kMicrosecond);

// ---- resampling and time-scale compression ----------------------------------------

template <bool kSSE>
void BM_ResampleStep(benchmark::State& state)
{
    EnsureHeap();
    PlatformGlobals globals;
    ResampleFilter* filter = FindResampleFilter(&globals, 44100.0, 48000.0, 147);
    float history[32][2];
    for (int i = 0; i < 32; i++) {
        history[i][0] = static_cast<float>(i * 100);
        history[i][1] = static_cast<float>(-i * 50);
    }
    int row = 0;
    int slot = 0;
    for (auto _ : state) {
        float l, r;
        if (kSSE)
            AudioFilter_SSE(&history[0][0], filter->Row(row), &l, &r, slot);
        else
            AudioFilterScalar(&history[0][0], filter->Row(row), &l, &r, slot);
        benchmark::DoNotOptimize(l);
        benchmark::DoNotOptimize(r);
        row = row == 146 ? 0 : row + 1;
        slot = (slot + 1) & 31;
    }
    ReportRealTime(state, 1.0 / 44100.0);
}
BENCHMARK(BM_ResampleStep<false>)->Name("BM_ResampleStep/scalar");
BENCHMARK(BM_ResampleStep<true>)->Name("BM_ResampleStep/sse");

void BM_TimeScale(benchmark::State& state)
{
    EnsureHeap();
    const int32_t format = kSoundCodecPCM | kSound16Bit | kSoundStereo | kSoundRateMask;
    std::vector<int16_t> chunk(2 * 1024);
    TimeScaleSpeedAdjuster adjuster;
    int64_t frames = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < 1024; i++)
            chunk[2 * i] = chunk[2 * i + 1] = static_cast<int16_t>(8000 * std::sin((frames + i) * 0.1));
        benchmark::DoNotOptimize(adjuster.Process(chunk.data(), 1024, 20, static_cast<int>(chunk.size() * 2), &format));
        frames += 1024;
    }
    state.counters["rt"] = benchmark::Counter(static_cast<double>(frames) / 44100.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TimeScale)->Unit(benchmark::kMicrosecond);

#ifdef VIREO_BENCH_FFMPEG
// ---- ffmpeg's decoders on the same inputs ------------------------------------------

// Decodes packets with a libavcodec decoder; answers the samples per channel.
int64_t FfmpegDecode(const char* name, int channels, int rate, const std::vector<std::vector<uint8_t>>& packets)
{
    const AVCodec* codec = avcodec_find_decoder_by_name(name);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    av_channel_layout_default(&ctx->ch_layout, channels);
    ctx->sample_rate = rate;
    avcodec_open2(ctx, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int64_t samples = 0;
    for (const std::vector<uint8_t>& p : packets) {
        packet->data = const_cast<uint8_t*>(p.data());
        packet->size = static_cast<int>(p.size());
        avcodec_send_packet(ctx, packet);
        while (avcodec_receive_frame(ctx, frame) == 0)
            samples += frame->nb_samples;
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&ctx);
    return samples;
}

std::vector<std::vector<uint8_t>> MP3Packets(const std::vector<uint8_t>& file)
{
    std::vector<std::vector<uint8_t>> packets;
    MP3FrameDescription d;
    for (size_t pos = 0; pos + 4 <= file.size();) {
        if (ParseMP3FrameHeader(file.data() + pos, &d)) {
            const size_t end = std::min(file.size(), pos + d.frameBits / 8);
            packets.emplace_back(file.begin() + static_cast<long>(pos), file.begin() + static_cast<long>(end));
            pos = end;
        } else {
            pos++;
        }
    }
    return packets;
}

void BM_FfmpegMP3(benchmark::State& state)
{
    const std::vector<uint8_t> file = Corpus(kMP3Files[state.range(0)]);
    const auto packets = MP3Packets(file);
    MP3FrameDescription d;
    ParseMP3FrameHeader(packets[0].data(), &d);
    state.SetLabel(kMP3Files[state.range(0)]);
    int64_t samples = 0;
    for (auto _ : state)
        samples = FfmpegDecode("mp3float", d.channels, d.sampleRate, packets);
    ReportRealTime(state, static_cast<double>(samples) / d.sampleRate);
}
BENCHMARK(BM_FfmpegMP3)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_FfmpegADPCM(benchmark::State& state)
{
    const std::vector<std::vector<uint8_t>> packets = {RandomADPCM()};
    for (auto _ : state)
        benchmark::DoNotOptimize(FfmpegDecode("adpcm_swf", 2, 44100, packets));
    ReportRealTime(state, 11 * 4096 / 44100.0);
}
BENCHMARK(BM_FfmpegADPCM)->Unit(benchmark::kMicrosecond);

void BM_FfmpegNellymoser(benchmark::State& state)
{
    EnsureHeap();
    const std::vector<int16_t> pcm = Speech16k(16000 / 256 * 256);
    const std::vector<uint8_t> coded = NellymoserBlocks(pcm);
    std::vector<std::vector<uint8_t>> packets;
    for (size_t b = 0; b < coded.size() / 64; b++)
        packets.emplace_back(coded.begin() + static_cast<long>(64 * b), coded.begin() + static_cast<long>(64 * b + 64));
    for (auto _ : state)
        benchmark::DoNotOptimize(FfmpegDecode("nellymoser", 1, 16000, packets));
    ReportRealTime(state, static_cast<double>(pcm.size()) / 16000);
}
BENCHMARK(BM_FfmpegNellymoser)->Unit(benchmark::kMillisecond);
#endif

} // namespace

// The AAC decoder on corpus streams decoded from memory, and the whole AAC
// sound-decompressor path (48000 Hz FLV packets to 44.1 kHz 16-bit stereo).
// The "realtime" counter is the real-time factor: seconds of audio decoded
// per second.

#include "media/aac/AacDecoder.h"
#include "media/aac/tests/AacTestFiles.h"
#include "media/sound/AACSoundDecompressor.h"
#include "media/sound/SoundFormat.h"
#include "platform/PlatformGlobals.h"
#include "vxgc/GCHeap.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

void ensureHeap()
{
    if (!VXgc::GCHeap::GetGCHeap()) {
        VXgc::GCHeap::initEntryLock();
        VXgc::GCHeap::init(VXgc::GCHeapConfig());
    }
}

std::vector<uint8_t> Corpus(const char* name)
{
    return ReadWholeFile((std::string(AAC_CORPUS_DIR) + "/" + name).c_str());
}

// Decodes a whole ADTS stream per iteration; args: stream index, channel limit.
void BM_AacDecode(benchmark::State& state)
{
    ensureHeap();
    static const char* const kStreams[] = {"lc_44100.aac", "lc_51.aac", "main_pred.aac"};
    const std::vector<uint8_t> data = Corpus(kStreams[state.range(0)]);
    std::vector<uint8_t> out(6 * 4 * 2048);
    double seconds = 0;
    for (auto _ : state) {
        AacDecoder dec;
        AacDecoderOptions options{0, static_cast<int32_t>(state.range(1)), 1, 0};
        dec.SetOptions(&options);
        AacInputBuffer in{data.data(), 0, int32_t(data.size()), int32_t(data.size())};
        while (in.position < in.end) {
            AacFrameInfo info{};
            if (dec.ParseFrame(&in, &info) != 0)
                break;
            AacOutputBuffer ob{out.data(), 0, 0, int32_t(out.size())};
            AacPcmInfo pcm{};
            dec.DecodeFrame(&ob, &pcm);
            seconds += 1024.0 / info.sampleRate;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AacDecode)->ArgNames({"stream", "limit"})->Args({0, 2})->Args({1, 6})->Args({1, 2})->Args({2, 2});

// FLV packets of a 48 kHz stereo stream through the sound decompressor.
void BM_AacDecompressor48k(benchmark::State& state)
{
    ensureHeap();
    static PlatformGlobals globals;
    const std::vector<uint8_t> d = Corpus("tone_48000_2ch.flv");
    std::vector<std::vector<uint8_t>> packets;
    for (size_t pos = 13; pos + 11 <= d.size();) {
        size_t size = size_t(d[pos + 1]) << 16 | size_t(d[pos + 2]) << 8 | d[pos + 3];
        size_t body = pos + 11;
        if (body + size > d.size())
            break;
        if (d[pos] == 8 && size > 2)
            packets.emplace_back(d.begin() + body + 1, d.begin() + body + size);
        pos = body + size + 4;
    }
    std::vector<int16_t> out(2 * 4096);
    double seconds = 0;
    for (auto _ : state) {
        AACSoundDecompressor dec(nullptr);
        SoundFormat sound{};
        for (const auto& p : packets) {
            sound.data = p.data();
            sound.dataLength = int32_t(p.size());
            dec.Setup(&sound, false, true);
            int n;
            while ((n = dec.Decompress(out.data(), 4096)) > 0)
                seconds += n / 44100.0;
        }
    }
    state.counters["realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AacDecompressor48k);

} // namespace

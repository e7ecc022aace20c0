// Movie intake against the floor of one-shot decompression: a large
// compressed movie (about 32 MB of bitmap tags) pushed in 64 KiB chunks and
// walked tag by tag to its end, against zlib's uncompress and liblzma's
// decoder over the same body in one call into a freshly allocated block.

#include "core/tests/FuzzPlatformPlayer.h"

#include "core/ScriptPlayer.h"
#include "core/SwfTags.h"
#include "core/SwfWriter.h"

#include <benchmark/benchmark.h>
#include <lzma.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr size_t kChunk = 64 * 1024;

// An uncompressed movie of bitmap tags whose bodies compress about 4:1.
std::vector<uint8_t> LargeMovie()
{
    SwfWriter w;
    w.PutBytes(reinterpret_cast<const uint8_t*>("FWS"), 3);
    w.PutByte(13);
    w.PutU32(0);
    w.WriteRect(0, 20000, 0, 20000);
    w.PutU16(0x1800);
    w.PutU16(1);
    std::mt19937 random(3);
    std::vector<uint8_t> body(256 * 1024);
    for (int id = 1; id <= 128; id++) {
        for (size_t i = 0; i < body.size(); i++)
            body[i] = static_cast<uint8_t>(random() % 16);
        w.BeginTag(stagDefineBitsJPEG2, true);
        w.PutU16(static_cast<uint32_t>(id));
        w.PutBytes(body.data(), static_cast<int32_t>(body.size()));
        w.EndTag();
    }
    w.BeginTag(stagShowFrame, false);
    w.EndTag();
    w.BeginTag(stagEnd, false);
    w.EndTag();
    w.PatchU32(4, static_cast<uint32_t>(w.Length()));
    return std::vector<uint8_t>(w.Bytes(), w.Bytes() + w.Length());
}

struct Movies {
    std::vector<uint8_t> plain, cws, zws;
    std::vector<uint8_t> zlibBody, lzmaBody; // the streams alone
};

const Movies& GetMovies()
{
    static Movies m = [] {
        RunWithFuzzPlayer([](CorePlayer*) {}); // the heap the writer allocates from
        Movies r;
        r.plain = LargeMovie();
        uLongf size = compressBound(r.plain.size() - 8);
        r.zlibBody.resize(size);
        compress2(r.zlibBody.data(), &size, r.plain.data() + 8, r.plain.size() - 8, 6);
        r.zlibBody.resize(size);
        r.cws.assign(r.plain.begin(), r.plain.begin() + 8);
        r.cws[0] = 'C';
        r.cws.insert(r.cws.end(), r.zlibBody.begin(), r.zlibBody.end());

        lzma_options_lzma options;
        lzma_lzma_preset(&options, 6);
        lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
        lzma_stream s = LZMA_STREAM_INIT;
        if (lzma_raw_encoder(&s, filters) != LZMA_OK)
            return r;
        r.lzmaBody.resize(r.plain.size() + 65536);
        s.next_in = r.plain.data() + 8;
        s.avail_in = r.plain.size() - 8;
        s.next_out = r.lzmaBody.data();
        s.avail_out = r.lzmaBody.size();
        while (lzma_code(&s, LZMA_FINISH) == LZMA_OK) {
        }
        r.lzmaBody.resize(r.lzmaBody.size() - s.avail_out);
        lzma_end(&s);
        uint8_t props[5];
        lzma_properties_encode(&filters[0], props);
        r.zws.assign(r.plain.begin(), r.plain.begin() + 8);
        r.zws[0] = 'Z';
        const uint32_t compressed = static_cast<uint32_t>(r.lzmaBody.size());
        for (int i = 0; i < 4; i++)
            r.zws.push_back(static_cast<uint8_t>(compressed >> (8 * i)));
        r.zws.insert(r.zws.end(), props, props + 5);
        r.zws.insert(r.zws.end(), r.lzmaBody.begin(), r.lzmaBody.end());
        return r;
    }();
    return m;
}

void Intake(benchmark::State& state, const std::vector<uint8_t>& file)
{
    for (auto _ : state) {
        RunWithFuzzPlayer([&](CorePlayer* player) {
            ScriptPlayer* movie = ScriptPlayer::Create(player);
            for (size_t at = 0; at < file.size(); at += kChunk)
                movie->StreamData(file.data() + at, static_cast<int32_t>(std::min(kChunk, file.size() - at)));
            while (movie->ProcessTag() == kTagHandled) {
            }
            if (movie->m_status != kMovieGood)
                state.SkipWithError("the movie did not load");
            delete movie;
        });
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(GetMovies().plain.size()));
}

void BM_MovieIntake_Zlib(benchmark::State& state) { Intake(state, GetMovies().cws); }
void BM_MovieIntake_Lzma(benchmark::State& state) { Intake(state, GetMovies().zws); }

void BM_OneShot_Zlib(benchmark::State& state)
{
    const Movies& m = GetMovies();
    for (auto _ : state) {
        // A fresh output block each time, as a movie's buffer is.
        std::unique_ptr<uint8_t[]> out(new uint8_t[m.plain.size()]);
        uLongf size = m.plain.size();
        uncompress(out.get(), &size, m.zlibBody.data(), m.zlibBody.size());
        benchmark::DoNotOptimize(out.get());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(m.plain.size()));
}

void BM_OneShot_Lzma(benchmark::State& state)
{
    const Movies& m = GetMovies();
    for (auto _ : state) {
        std::unique_ptr<uint8_t[]> out(new uint8_t[m.plain.size()]);
        lzma_options_lzma options;
        lzma_lzma_preset(&options, 6);
        lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
        lzma_stream s = LZMA_STREAM_INIT;
        if (lzma_raw_decoder(&s, filters) != LZMA_OK) {
            state.SkipWithError("no decoder");
            break;
        }
        s.next_in = m.lzmaBody.data();
        s.avail_in = m.lzmaBody.size();
        s.next_out = out.get();
        s.avail_out = m.plain.size() - 8;
        const lzma_ret ret = lzma_code(&s, LZMA_RUN);
        lzma_end(&s);
        if (ret != LZMA_OK && ret != LZMA_STREAM_END)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(out.get());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(m.plain.size()));
}

} // namespace

BENCHMARK(BM_MovieIntake_Zlib)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OneShot_Zlib)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MovieIntake_Lzma)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OneShot_Lzma)->Unit(benchmark::kMillisecond)->UseRealTime();

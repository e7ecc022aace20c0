// UTF-8 to UTF-16 and back with the player's conversions against glibc's
// iconv, in the same run, on an ASCII-heavy and a CJK-heavy text of about
// 64 KiB each. Bytes per second are reported; the ratio is read off the
// pairs.

#include "core/TextEncoding.h"

#include <benchmark/benchmark.h>

#include <iconv.h>

#include <string>
#include <vector>

namespace {

std::string MakeText(bool cjk)
{
    // A fixed mix: mostly ASCII with an accented letter now and then, or
    // mostly CJK ideographs with ASCII punctuation and an emoji.
    const std::string ascii = "The quick brown fox jumps over the lazy dog; caf\xC3\xA9 au lait. ";
    const std::string ideographs = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE6\x96\x87\xE7\xAB\xA0, "
                                   "\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97 \xF0\x9F\x98\x80 ";
    std::string text;
    while (text.size() < 65536)
        text += cjk ? ideographs : ascii;
    return text;
}

const std::string& Text(int which)
{
    static const std::string texts[2] = {MakeText(false), MakeText(true)};
    return texts[which];
}

void BM_PlayerUTF8ToUTF16(benchmark::State& state)
{
    const std::string& text = Text(int(state.range(0)));
    std::vector<uint16_t> out(text.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(UTF8ToUTF16(text.data(), text.size(), out.data(), out.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_IconvUTF8ToUTF16(benchmark::State& state)
{
    const std::string& text = Text(int(state.range(0)));
    std::vector<uint16_t> out(text.size());
    iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
    for (auto _ : state) {
        char* in = const_cast<char*>(text.data());
        size_t inLeft = text.size();
        char* to = reinterpret_cast<char*>(out.data());
        size_t outLeft = out.size() * 2;
        benchmark::DoNotOptimize(iconv(cd, &in, &inLeft, &to, &outLeft));
    }
    iconv_close(cd);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

std::vector<uint16_t> Units(int which)
{
    const std::string& text = Text(which);
    std::vector<uint16_t> units(text.size());
    units.resize(UTF8ToUTF16(text.data(), text.size(), units.data(), units.size()));
    return units;
}

void BM_PlayerUTF16ToUTF8(benchmark::State& state)
{
    const std::vector<uint16_t> units = Units(int(state.range(0)));
    std::vector<char> out(units.size() * 3);
    for (auto _ : state)
        benchmark::DoNotOptimize(UTF16ToUTF8(units.data(), units.size(), out.data(), out.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Text(int(state.range(0))).size()));
}

void BM_IconvUTF16ToUTF8(benchmark::State& state)
{
    const std::vector<uint16_t> units = Units(int(state.range(0)));
    std::vector<char> out(units.size() * 3);
    iconv_t cd = iconv_open("UTF-8", "UTF-16LE");
    for (auto _ : state) {
        char* in = reinterpret_cast<char*>(const_cast<uint16_t*>(units.data()));
        size_t inLeft = units.size() * 2;
        char* to = out.data();
        size_t outLeft = out.size();
        benchmark::DoNotOptimize(iconv(cd, &in, &inLeft, &to, &outLeft));
    }
    iconv_close(cd);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Text(int(state.range(0))).size()));
}

// Argument 0: ASCII-heavy; 1: CJK-heavy.
BENCHMARK(BM_PlayerUTF8ToUTF16)->Arg(0)->Arg(1);
BENCHMARK(BM_IconvUTF8ToUTF16)->Arg(0)->Arg(1);
BENCHMARK(BM_PlayerUTF16ToUTF8)->Arg(0)->Arg(1);
BENCHMARK(BM_IconvUTF16ToUTF8)->Arg(0)->Arg(1);

} // namespace

// The player's number text against Debian's double-conversion on the same
// random doubles and texts, in one run: DoubleToString and FormatNumber16
// against the library's 15-digit formatting, StringToDouble against its
// parser. The ratio of each pair is the figure to read.

#include "core/NumberText.h"
#include "vxgc/GCHeap.h"
#include "vxgc/VXAlloc.h"

#include <benchmark/benchmark.h>
#include <double-conversion/double-conversion.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using double_conversion::DoubleToStringConverter;
using double_conversion::StringBuilder;
using double_conversion::StringToDoubleConverter;

const std::vector<double>& sampleDoubles()
{
    static std::vector<double> values = [] {
        std::mt19937_64 rng(7);
        std::vector<double> v;
        while (v.size() < 4096) {
            const double d = std::ldexp(double(rng() >> 11), int(rng() % 100) - 70);
            if (std::isfinite(d))
                v.push_back(d);
        }
        return v;
    }();
    return values;
}

const std::vector<std::string>& sampleTexts()
{
    static std::vector<std::string> texts = [] {
        std::vector<std::string> t;
        const DoubleToStringConverter& converter = DoubleToStringConverter::EcmaScriptConverter();
        for (double d : sampleDoubles()) {
            char buffer[64];
            StringBuilder builder(buffer, sizeof buffer);
            converter.ToPrecision(d, 15, &builder);
            t.emplace_back(builder.Finalize());
        }
        return t;
    }();
    return texts;
}

void BM_DoubleToString(benchmark::State& state)
{
    // The text comes from the general allocator, which needs the heap.
    if (!VXgc::GCHeap::GetGCHeap()) {
        VXgc::GCHeap::initEntryLock();
        VXgc::GCHeap::init(VXgc::GCHeapConfig());
    }
    const std::vector<double>& values = sampleDoubles();
    size_t i = 0;
    for (auto _ : state) {
        char* text = DoubleToString(values[i++ & 4095]);
        benchmark::DoNotOptimize(text);
        vxFree(text);
    }
}
BENCHMARK(BM_DoubleToString);

void BM_FormatNumber16(benchmark::State& state)
{
    const std::vector<double>& values = sampleDoubles();
    uint16_t buffer[kFormatNumberBufferUnits];
    size_t i = 0;
    for (auto _ : state) {
        FormatNumber16(values[i++ & 4095], buffer, 0, 15);
        benchmark::DoNotOptimize(buffer);
    }
}
BENCHMARK(BM_FormatNumber16);

void BM_DoubleConversionToPrecision15(benchmark::State& state)
{
    const std::vector<double>& values = sampleDoubles();
    const DoubleToStringConverter& converter = DoubleToStringConverter::EcmaScriptConverter();
    char buffer[64];
    size_t i = 0;
    for (auto _ : state) {
        StringBuilder builder(buffer, sizeof buffer);
        converter.ToPrecision(values[i++ & 4095], 15, &builder);
        benchmark::DoNotOptimize(builder.Finalize());
    }
}
BENCHMARK(BM_DoubleConversionToPrecision15);

void BM_StringToDouble(benchmark::State& state)
{
    const std::vector<std::string>& texts = sampleTexts();
    size_t i = 0;
    for (auto _ : state) {
        double value = 0;
        StringToDouble(texts[i++ & 4095].c_str(), &value, true);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_StringToDouble);

void BM_DoubleConversionStringToDouble(benchmark::State& state)
{
    const std::vector<std::string>& texts = sampleTexts();
    const StringToDoubleConverter converter(StringToDoubleConverter::NO_FLAGS, 0.0, NAN, "Infinity", "NaN");
    size_t i = 0;
    for (auto _ : state) {
        const std::string& text = texts[i++ & 4095];
        int processed = 0;
        benchmark::DoNotOptimize(converter.StringToDouble(text.c_str(), int(text.size()), &processed));
    }
}
BENCHMARK(BM_DoubleConversionStringToDouble);

} // namespace

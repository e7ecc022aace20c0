#pragma once

// Helpers of the sound tests: the corpus files, and the level of a tone in a
// signal with what else the signal holds.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// A file of the encoded corpus; empty when it cannot be read.
inline std::vector<uint8_t> Corpus(const char* name)
{
    std::vector<uint8_t> bytes;
    const std::string path = std::string(MEDIA_CORPUS_DIR) + "/" + name;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return bytes;
    int c;
    while ((c = fgetc(f)) != EOF)
        bytes.push_back(static_cast<uint8_t>(c));
    fclose(f);
    return bytes;
}

struct ToneFigures { double levelDb; double restDb; };

// Least-squares fit of a tone; the level against `amplitude` and
// everything else against the tone, in dB.
inline ToneFigures MeasureTone(const std::vector<float>& y, size_t from, size_t to, double freq, double rate, double amplitude)
{
    double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0;
    const size_t n = to - from;
    for (size_t i = from; i < to; i++) {
        const double w = 2 * M_PI * freq * i / rate;
        const double s = std::sin(w), c = std::cos(w);
        ss += s * s; cc += c * c; sc += s * c; ys += y[i] * s; yc += y[i] * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det;
    const double b = (yc * ss - ys * sc) / det;
    double residual = 0;
    for (size_t i = from; i < to; i++) {
        const double w = 2 * M_PI * freq * i / rate;
        const double e = y[i] - (a * std::sin(w) + b * std::cos(w));
        residual += e * e;
    }
    const double tonePower = (a * a + b * b) / 2;
    return {10 * std::log10(tonePower / (amplitude * amplitude / 2)), 10 * std::log10(residual / n / tonePower)};
}


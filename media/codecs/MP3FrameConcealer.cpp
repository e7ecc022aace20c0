#include "media/codecs/MP3FrameConcealer.h"

#include "media/codecs/generated/MP3Tables.h"

#include <cmath>
#include <cstring>

namespace {
constexpr int32_t kModulus = 1000000000;
constexpr int32_t kSeedConstant = 161803398;
constexpr int32_t kInitialSeed = 42;
constexpr int32_t kInitialSignRegister = 1044180;
constexpr int kHistorySlots = 4;

// Sum of squares, each rounded to single precision, summed in double.
double BandPower(const float* v, int n)
{
    double sum = 0.0;
    for (int i = 0; i < n; i++)
        sum += static_cast<float>(v[i] * v[i]);
    return sum;
}
} // namespace

void FrameConcealer::Reset()
{
    memset(channel, 0, sizeof(channel));
    memset(table, 0, sizeof(table));
    next = 0;
    nextP = 0;
    initialised = false;
    seed = kInitialSeed;
    signRegister = kInitialSignRegister;
}

int32_t FrameConcealer::NextRandom()
{
    if (!initialised || seed < 0) {
        initialised = true;
        int32_t mj = kSeedConstant - (seed < 0 ? -seed : seed);
        if (mj < 0)
            mj = -mj;
        mj %= kModulus;
        table[55] = mj;
        int32_t mk = 1;
        for (int i = 1; i <= 54; i++) {
            const int ii = (21 * i) % 55;
            table[ii] = mk;
            mk = mj - mk;
            if (mk < 0)
                mk += kModulus;
            mj = table[ii];
        }
        for (int pass = 0; pass < 4; pass++) {
            for (int i = 1; i <= 55; i++) {
                table[i] -= table[1 + (i + 30) % 55];
                if (table[i] < 0)
                    table[i] += kModulus;
            }
        }
        next = 0;
        nextP = 31;
        seed = 1;
    }
    if (++next == 56)
        next = 1;
    if (++nextP == 56)
        nextP = 1;
    int32_t mj = table[next] - table[nextP];
    if (mj < 0)
        mj += kModulus;
    table[next] = mj;
    return mj;
}

void FrameConcealer::StoreOrSubstitute(bool substitute, const Layer3FrameInfo& frame, GranuleChannelInfo& info,
                                       float* spectrum, int ch)
{
    Channel& c = channel[ch];
    if (!substitute) {
        if (info.blockType == 2)
            return;
        Slot& slot = c.slots[c.writeIndex];
        memcpy(slot.spectrum, spectrum, sizeof(slot.spectrum));
        slot.spectrum[0] = 0.0f;
        slot.info = info;
        c.averageValid = false;
        c.writeIndex = (c.writeIndex + 1) % kHistorySlots;
        return;
    }

    const int16_t* bands = mp3_tables::sfb_long_boundaries[frame.BandRow()];
    if (!c.averageValid) {
        const float* a = c.slots[(c.writeIndex + 1) % kHistorySlots].spectrum;
        const float* b = c.slots[(c.writeIndex + 2) % kHistorySlots].spectrum;
        const float* d = c.slots[(c.writeIndex + 3) % kHistorySlots].spectrum;
        for (int k = 0; k < kGranuleLines; k++)
            c.average[k] = (std::fabs(a[k]) + std::fabs(b[k]) + std::fabs(d[k])) * 0.33333334f;
        for (int j = 0; j < kLongBands; j++)
            c.energy[j] = static_cast<float>(BandPower(c.average + bands[j], bands[j + 1] - bands[j]));
        c.averageValid = true;
    }
    info = c.slots[(c.writeIndex + 3) % kHistorySlots].info;

    for (int j = 0; j < kLongBands; j++) {
        const int start = bands[j];
        const int width = bands[j + 1] - start;
        float* line = spectrum + start;
        if (!(c.energy[j] > 0.0f)) {
            memset(line, 0, sizeof(float) * static_cast<size_t>(width));
            continue;
        }
        for (int k = 0; k < width; k++) {
            if (j == 0) {
                // The register's doublings wrap; computed unsigned so they
                // are defined.
                const uint32_t r = static_cast<uint32_t>(signRegister);
                if (signRegister < 0) {
                    signRegister = static_cast<int32_t>(((r ^ 9u) * 2u) + 1u);
                    line[k] = c.average[start + k];
                } else {
                    signRegister = static_cast<int32_t>(r * 2u);
                    line[k] = -c.average[start + k];
                }
            } else {
                const float n = static_cast<float>(NextRandom());
                line[k] = static_cast<float>(n * 1e-9f) - 0.5f;
            }
        }
        const double power = BandPower(line, width);
        if (power != 0.0) {
            const float gain = static_cast<float>(std::sqrt(c.energy[j] / power));
            for (int k = 0; k < width; k++)
                line[k] *= gain;
        }
    }
    info.nonzeroSubbands = 22;
    info.nonzeroCount = 576;
}

#include "media/codecs/MP3FilterBank.h"

#include "media/codecs/generated/MP3Tables.h"

#include <cmath>
#include <cstring>

namespace {

// Transform kernels and windows, computed once from their formulas in double
// precision and stored as floats.
struct FilterTables {
    float imdct36[18][18];   // [k][i - 9] = cos(pi/72 (2i + 1 + 18)(2k + 1)), outputs 9..26
    float imdct12[12][6];    // cos(pi/24 (2i + 1 + 6)(2k + 1))
    float window[4][36];     // block types 0 (normal), 1 (start), 3 (stop); 2 unused
    float shortWindow[12];   // sin(pi/12 (i + 1/2))
    float dct[32][32];       // [k][i] = cos((2k + 1) i pi / 64), the 32-point DCT-II by input
    float d[512];            // the synthesis window, exact multiples of 2^-16

    FilterTables()
    {
        for (int i = 9; i < 27; i++) {
            for (int k = 0; k < 18; k++)
                imdct36[k][i - 9] = static_cast<float>(std::cos(M_PI / 72.0 * (2 * i + 1 + 18) * (2 * k + 1)));
        }
        for (int i = 0; i < 12; i++) {
            for (int k = 0; k < 6; k++)
                imdct12[i][k] = static_cast<float>(std::cos(M_PI / 24.0 * (2 * i + 1 + 6) * (2 * k + 1)));
            shortWindow[i] = static_cast<float>(std::sin(M_PI / 12.0 * (i + 0.5)));
        }
        for (int i = 0; i < 36; i++) {
            const float longSine = static_cast<float>(std::sin(M_PI / 36.0 * (i + 0.5)));
            window[0][i] = longSine;
            window[2][i] = 0.0f;
            // Start: long rise, flat, short fall, zeros.
            if (i < 18)
                window[1][i] = longSine;
            else if (i < 24)
                window[1][i] = 1.0f;
            else if (i < 30)
                window[1][i] = static_cast<float>(std::sin(M_PI / 12.0 * (i - 18 + 0.5)));
            else
                window[1][i] = 0.0f;
            // Stop: zeros, short rise, flat, long fall.
            if (i < 6)
                window[3][i] = 0.0f;
            else if (i < 12)
                window[3][i] = static_cast<float>(std::sin(M_PI / 12.0 * (i - 6 + 0.5)));
            else if (i < 18)
                window[3][i] = 1.0f;
            else
                window[3][i] = longSine;
        }
        for (int i = 0; i < 32; i++) {
            for (int k = 0; k < 32; k++)
                dct[k][i] = static_cast<float>(std::cos((2 * k + 1) * i * M_PI / 64.0));
        }
        for (int i = 0; i < 512; i++)
            d[i] = static_cast<float>(mp3_tables::synthesis_window_D_D_times_65536[i]) / 65536.0f;
    }
};

const FilterTables& Tables()
{
    static const FilterTables tables;
    return tables;
}

} // namespace

int16_t MP3SampleToInt16(float v)
{
    if (std::isnan(v) || v >= 32767.0f)
        return 32767;
    if (v <= -32767.0f)
        return -32767;
    return static_cast<int16_t>(v);
}

void HybridFilterBank::Reset()
{
    memset(overlap, 0, sizeof(overlap));
}

namespace {

// The hybrid bank's work for one granule and channel. Built also for AVX
// where the processor has it, like the synthesis slot.
#if defined(__x86_64__) || defined(__i386__)
__attribute__((target_clones("avx", "default")))
#endif
void HybridSubbands(const FilterTables& t, float (*overlap)[kSubbandLines], const GranuleChannelInfo& info,
                    float* spectrum)
{
    int active = info.nonzeroSubbands + 1;
    if (active > kSubbands)
        active = kSubbands;
    for (int s = 0; s < kSubbands; s++) {
        float* x = spectrum + s * kSubbandLines;
        float* lap = overlap[s];
        if (s >= active) {
            for (int i = 0; i < kSubbandLines; i++) {
                x[i] = lap[i];
                lap[i] = 0.0f;
            }
        } else {
            // A mixed block's two lowest subbands are long, at every rate
            // (MPEG 2.5 at 8 kHz too, as mpg123 decodes it).
            const int type = info.windowSwitching && info.mixedBlock && s < 2 ? 0 : info.blockType;
            float block[36];
            if (type == 2) {
                memset(block, 0, sizeof(block));
                for (int w = 0; w < 3; w++) {
                    for (int i = 0; i < 12; i++) {
                        float sum = 0.0f;
                        for (int k = 0; k < 6; k++)
                            sum += x[3 * k + w] * t.imdct12[i][k];
                        block[6 + 6 * w + i] += sum * t.shortWindow[i];
                    }
                }
            } else {
                // The 36 outputs hold 18 values: x[17 - i] = -x[i] and
                // x[53 - i] = x[i]; only 9..26 are summed, input by input so
                // that they vectorise with each sum in input order (a zero
                // input adds nothing, as in the synthesis, and the inputs
                // above the last non-zero one are left out).
                float raw[36];
                float* sums = raw + 9;
                for (int i = 0; i < 18; i++)
                    sums[i] = 0.0f;
                int inputs = 18;
                while (inputs > 0 && x[inputs - 1] == 0.0f)
                    inputs--;
                for (int k = 0; k < inputs; k++) {
                    const float in = x[k];
                    for (int i = 0; i < 18; i++)
                        sums[i] += in * t.imdct36[k][i];
                }
                for (int i = 0; i < 9; i++)
                    raw[i] = -raw[17 - i];
                for (int i = 27; i < 36; i++)
                    raw[i] = raw[53 - i];
                for (int i = 0; i < 36; i++)
                    block[i] = raw[i] * t.window[type][i];
            }
            for (int i = 0; i < kSubbandLines; i++) {
                x[i] = block[i] + lap[i];
                lap[i] = block[i + 18];
            }
        }
        if (s & 1) {
            for (int i = 1; i < kSubbandLines; i += 2)
                x[i] = -x[i];
        }
    }
}

} // namespace

void HybridFilterBank::Process(int channel, const GranuleChannelInfo& info, float* spectrum)
{
    HybridSubbands(Tables(), overlap[channel], info, spectrum);
}

void SynthesisFilterBank::Reset()
{
    memset(v, 0, sizeof(v));
    offset = 0;
}

namespace {

// One time slot of one channel: the matrixing into the ring at `offset` and
// the 32 windowed sums. Built also for AVX where the processor has it: the
// same operations lane by lane (no fused multiply-adds), so the same bytes.
#if defined(__x86_64__) || defined(__i386__)
__attribute__((target_clones("avx", "default")))
#endif
void SynthesizeSlot(const FilterTables& t, const float* s, float* ring, int offset, float* samples)
{
    // The 64 matrixing values cos((16 + i)(2k + 1) pi / 64) follow from the
    // 32-point DCT X by symmetry: X[i + 16] for i < 16, 0 at 16, -X[48 - i]
    // up to 47 and -X[i - 48] above.
    // Input by input, so that the 32 sums vectorise while each still adds
    // its terms in input order (the same bytes as one sum at a time). A zero
    // input adds nothing: the sums start at +0 and never become -0, so
    // adding a signed zero changes no bit, and the inputs above the last
    // non-zero one are left out.
    int inputs = 32;
    while (inputs > 0 && s[inputs - 1] == 0.0f)
        inputs--;
    float x[32] = {};
    for (int k = 0; k < inputs; k++) {
        const float in = s[k];
        const float* column = t.dct[k];
        for (int i = 0; i < 32; i++)
            x[i] += column[i] * in;
    }
    float* vslot = ring + offset;
    for (int i = 0; i < 16; i++)
        vslot[i] = x[i + 16];
    vslot[16] = 0.0f;
    for (int i = 17; i < 48; i++)
        vslot[i] = -x[48 - i];
    for (int i = 48; i < 64; i++)
        vslot[i] = -x[i - 48];
    // U[64i + j] = V[128i + j], U[64i + 32 + j] = V[128i + 96 + j]. The
    // offset is a multiple of 64, so each run of 32 values lies inside the
    // ring without wrapping; the 32 outputs are summed side by side, each in
    // the order a0, b0, a1, b1, ..., eight at a time so that their sums stay
    // in registers.
    for (int block = 0; block < 32; block += 8) {
        double sums[8] = {};
        for (int i = 0; i < 8; i++) {
            const float* va = ring + ((offset + 128 * i) & 1023) + block;
            const float* vb = ring + ((offset + 128 * i + 96) & 1023) + block;
            const float* da = t.d + 64 * i + block;
            const float* db = t.d + 64 * i + 32 + block;
            for (int j = 0; j < 8; j++) {
                const float a = va[j] * da[j];
                const float b = vb[j] * db[j];
                sums[j] += a;
                sums[j] += b;
            }
        }
        for (int j = 0; j < 8; j++)
            samples[block + j] = static_cast<float>(sums[j]);
    }
}

} // namespace

int16_t* SynthesisFilterBank::Process(const float (*input)[kSubbandLines][kSubbands], int16_t* out)
{
    const FilterTables& t = Tables();
    const int nch = *channels;
    for (int slot = 0; slot < kSubbandLines; slot++) {
        offset = (offset - 64) & 1023;
        for (int ch = 0; ch < nch; ch++) {
            float samples[32];
            SynthesizeSlot(t, input[ch][slot], v[ch], offset, samples);
            for (int j = 0; j < 32; j++) {
                if (floatTap)
                    floatTap[slot * 32 * nch + j * nch + ch] = samples[j];
                out[slot * 32 * nch + j * nch + ch] = MP3SampleToInt16(samples[j]);
            }
        }
    }
    if (floatTap)
        floatTap += kSubbandLines * 32 * nch;
    return out + kSubbandLines * 32 * nch;
}

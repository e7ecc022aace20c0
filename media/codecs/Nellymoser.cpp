#include "media/codecs/Nellymoser.h"

#include "vxgc/VXAlloc.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t kMagic = 0xFACE;
constexpr uint8_t kDecoderKind = 11;
constexpr uint8_t kEncoderKind = 10;
constexpr int kSubframe = 128;

constexpr int kBandEdges[kNellymoserBands + 1] = {
    0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 21, 24, 28, 32, 37, 43, 49, 56, 64, 73, 83, 95, 109, 124};

constexpr int16_t kInitialTable[64] = {
    3134, 5342, 6870, 7792, 8569, 9185, 9744, 10191, 10631, 11061, 11434, 11770, 12116, 12513, 12925, 13300,
    13674, 14027, 14352, 14716, 15117, 15477, 15824, 16157, 16513, 16804, 17090, 17401, 17679, 17948, 18238, 18520,
    18764, 19078, 19381, 19640, 19921, 20205, 20500, 20813, 21162, 21465, 21794, 22137, 22453, 22756, 23067, 23350,
    23636, 23926, 24227, 24521, 24819, 25107, 25414, 25730, 26120, 26497, 26895, 27344, 27877, 28463, 29426, 31355};

constexpr int16_t kDeltaTable[32] = {
    -11725, -9420, -7910, -6801, -5948, -5233, -4599, -4039, -3507, -3030, -2596, -2170, -1774, -1383, -1016, -660,
    -329, -1, 337, 696, 1085, 1512, 1962, 2433, 2968, 3569, 4314, 5279, 6622, 8154, 10076, 12975};

// Segment of b bits starts at entry 2^b - 1.
constexpr float kLevels[127] = {
    0.0f,
    -0.847256f, 0.722471f,
    -1.524748f, -0.453148f, 0.375361f, 1.47179f,
    -1.982258f, -1.192938f, -0.582937f, -0.069378f, 0.390957f, 0.90692f, 1.486274f, 2.221541f,
    -2.388787f, -1.806754f, -1.410542f, -1.077361f, -0.799501f, -0.555811f, -0.333402f, -0.132449f,
    0.056802f, 0.254877f, 0.477355f, 0.738685f, 1.044306f, 1.395446f, 1.809875f, 2.391876f,
    -2.389383f, -1.988468f, -1.751404f, -1.564312f, -1.392213f, -1.216465f, -1.04695f, -0.89051f,
    -0.764558f, -0.645458f, -0.525928f, -0.405955f, -0.302972f, -0.20969f, -0.123987f, -0.047923f,
    0.025773f, 0.100134f, 0.173718f, 0.258554f, 0.35229f, 0.456988f, 0.576775f, 0.700316f,
    0.842552f, 1.009388f, 1.182135f, 1.353456f, 1.532082f, 1.733262f, 1.972235f, 2.397814f,
    -2.575631f, -2.057332f, -1.898492f, -1.772781f, -1.66626f, -1.574218f, -1.499332f, -1.431664f,
    -1.365228f, -1.300099f, -1.228093f, -1.158858f, -1.092125f, -1.013574f, -0.920285f, -0.828705f,
    -0.737489f, -0.644776f, -0.559094f, -0.485714f, -0.411032f, -0.34597f, -0.285116f, -0.234162f,
    -0.187058f, -0.14425f, -0.110717f, -0.073968f, -0.036561f, -0.007329f, 0.020361f, 0.047904f,
    0.075197f, 0.0981f, 0.122039f, 0.1459f, 0.169435f, 0.197046f, 0.225243f, 0.255687f,
    0.28701f, 0.31971f, 0.352583f, 0.388907f, 0.433492f, 0.476946f, 0.520482f, 0.564453f,
    0.612204f, 0.668593f, 0.734165f, 0.803216f, 0.878404f, 0.956621f, 1.039707f, 1.129377f,
    1.221116f, 1.308028f, 1.40248f, 1.505682f, 1.622773f, 1.772496f, 1.943088f, 2.290393f};

constexpr float kUnallocatedLevel = 0.7071f;

// The transform: the sine window and the MDCT kernel, computed once in double
// precision and stored as floats.
struct TransformTables {
    float window[256];
    float kernel[256][kSubframe]; // cos(pi/128 (n + 1/2 + 64)(k + 1/2)) / 8
    float inverse[kSubframe][128]; // [k][n - 64] = kernel[n][k], n = 64..191

    TransformTables()
    {
        for (int n = 0; n < 256; n++) {
            window[n] = static_cast<float>(std::sin(M_PI * (2 * n + 1) / 512.0));
            for (int k = 0; k < kSubframe; k++)
                kernel[n][k] = static_cast<float>(std::cos(M_PI / 128.0 * (n + 0.5 + 64) * (k + 0.5)) / 8.0);
        }
        for (int k = 0; k < kSubframe; k++) {
            for (int n = 64; n < 192; n++)
                inverse[k][n - 64] = kernel[n][k];
        }
    }
};

const TransformTables& Transform()
{
    static const TransformTables tables;
    return tables;
}

// ---- 16- and 32-bit arithmetic of the bit allocation, wrapping as the
// codec's own integer arithmetic does (never signed overflow here) ----------

int16_t Int16(int64_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(v))); }
int32_t Int32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }
int64_t ShiftBy(int64_t v, int r) { return r >= 0 ? v * (int64_t(1) << r) : v >> -r; }

// A float to float from double, kept finite: a gain past the float range
// would turn the transform's sums into NaN.
float ToFloat(double v)
{
    if (v > FLT_MAX)
        return FLT_MAX;
    if (v < -FLT_MAX)
        return -FLT_MAX;
    return static_cast<float>(v);
}

int16_t ToSample(float v)
{
    if (std::isnan(v))
        return 0;
    if (v > 32767.0f)
        return 32767;
    if (v < -32768.0f)
        return -32768;
    return static_cast<int16_t>(v);
}

struct Allocation {
    int16_t a[kNellymoserCodedCoefficients];
    int h;

    int Bits(int j, int offset) const
    {
        const int64_t d = static_cast<int64_t>(a[j]) - offset;
        if (d < 0)
            return 0;
        const int64_t bits = h > 0 ? (d + (int64_t(1) << (h - 1))) >> h : d;
        return bits > 5 ? 6 : static_cast<int>(bits);
    }
    // The sum of Bits over all coefficients, without branches so that it
    // vectorises (a[j] - offset fits 17 bits and h is at most 26, so the
    // rounding stays inside int32).
    int Total(int offset) const
    {
        const int shift = h > 0 ? h : 0;
        const int round = h > 0 ? 1 << (h - 1) : 0;
        int sum = 0;
        for (int j = 0; j < kNellymoserCodedCoefficients; j++) {
            const int d = a[j] - offset;
            const int bits = (d + round) >> shift;
            sum += d < 0 ? 0 : bits > 5 ? 6 : bits;
        }
        return sum;
    }
};

} // namespace

struct NellymoserHandle {
    uint32_t magic;
    uint8_t kind;
    // Decoder: the second half of the previous sub-frame's inverse transform;
    // encoder: the previous sub-frame's samples.
    float* state;
    uint32_t random; // signs of coefficients that get no bits
};

bool NellymoserAllocateBits(const float* levels, int8_t* bits, int* leftover)
{
    const int n = kNellymoserCodedCoefficients;
    const int T = kNellymoserBitsPerSubframe;
    constexpr int64_t f = 4228; // 2^19 / 124
    constexpr int E = 19;

    float maxLevel = 0.0f;
    for (int j = 0; j < n; j++)
        maxLevel = levels[j] > maxLevel ? levels[j] : maxLevel;
    int64_t m = static_cast<int64_t>(maxLevel);
    int s = 15;
    if (m != 0) {
        int k = 0;
        while (m <= 0x3FFFFFFF) {
            m *= 2;
            k++;
        }
        s = k - 16;
    }
    Allocation alloc;
    int64_t sum = 0;
    for (int j = 0; j < n; j++) {
        const int16_t shifted = Int16(ShiftBy(static_cast<int64_t>(levels[j]), s));
        alloc.a[j] = Int16((static_cast<int64_t>(shifted) * 3) >> 2);
        sum += alloc.a[j];
    }
    const int32_t S = Int32(sum);
    alloc.h = Int16(s + 11);
    const int h = alloc.h;

    int32_t D = Int32(static_cast<int64_t>(S) - Int32(ShiftBy(T, h)));
    int16_t offset = 0;
    if (D != 0) {
        int c = 0;
        if (D > 0) {
            while (D <= 0x3FFFFFFF) {
                D = Int32(static_cast<int64_t>(D) * 2);
                c++;
            }
        } else {
            while (D >= -0x3FFFFFFF) {
                D = Int32(static_cast<int64_t>(D) * 2);
                c++;
            }
        }
        offset = Int16(((static_cast<int64_t>(D) >> 16) * f) >> 15);
        offset = Int16(ShiftBy(offset, 31 - E - c));
    }

    const int first = alloc.Total(offset);
    const bool direct = first == T;
    if (!direct) {
        int16_t e = Int16(first - T);
        int c = 0;
        if (e > 0) {
            while (e <= 16383) {
                e = Int16(e * 2);
                c++;
            }
        } else {
            while (e >= -16384) {
                e = Int16(e * 2);
                c++;
            }
        }
        int16_t step = Int16((static_cast<int64_t>(e) * f) >> 15);
        step = Int16(ShiftBy(step, h - E + 15 - c));

        int i = 1;
        int16_t p = offset;
        int P = first;
        int16_t next;
        int B;
        for (;;) {
            next = Int16(p + step);
            B = alloc.Total(next);
            i++;
            if (static_cast<int64_t>(P - T) * (B - T) <= 0 || i > 19)
                break;
            p = next;
            P = B;
        }
        if (B == T) {
            offset = next;
        } else {
            int16_t lowOffset, highOffset;
            int lowCount, highCount;
            if (B > T) {
                highOffset = next; highCount = B; lowOffset = p; lowCount = P;
            } else {
                lowOffset = next; lowCount = B; highOffset = p; highCount = P;
            }
            int latest = B;
            while (latest != T && i <= 19) {
                const int16_t mid = Int16((static_cast<int32_t>(lowOffset) + highOffset) >> 1);
                latest = alloc.Total(mid);
                i++;
                if (latest > T) {
                    highOffset = mid; highCount = latest;
                } else {
                    lowOffset = mid; lowCount = latest;
                }
            }
            offset = std::abs(highCount - T) >= std::abs(lowCount - T) ? lowOffset : highOffset;
        }
    }

    int total = 0;
    for (int j = 0; j < n; j++) {
        bits[j] = static_cast<int8_t>(alloc.Bits(j, offset));
        total += bits[j];
    }
    if (total > T) {
        // Trim at the coefficient where the running sum reaches the target.
        int running = 0;
        for (int j = 0; j < n; j++) {
            if (running >= T) {
                bits[j] = 0;
                continue;
            }
            running += bits[j];
            if (running > T) {
                bits[j] = static_cast<int8_t>(bits[j] - (running - T));
                running = T;
            }
        }
        total = running;
    }
    *leftover = T - total;
    return direct;
}

namespace {

int CreateHandle(NellymoserHandle** out, uint8_t kind)
{
    if (!out)
        return kNellymoserMissing;
    *out = nullptr;
    auto* handle = static_cast<NellymoserHandle*>(vxAllocFlags(sizeof(NellymoserHandle), VXgc::kAllocCanFail | VXgc::kAllocZero));
    if (!handle)
        return kNellymoserNoMemory;
    handle->state = static_cast<float*>(vxAllocFlags(sizeof(float) * kSubframe, VXgc::kAllocCanFail | VXgc::kAllocZero));
    if (!handle->state) {
        vxFree(handle);
        return kNellymoserNoMemory;
    }
    handle->magic = kMagic;
    handle->kind = kind;
    handle->random = 0x2545F491u;
    *out = handle;
    return 0;
}

int DestroyHandle(NellymoserHandle** handle, uint8_t kind)
{
    if (!handle || !*handle)
        return kNellymoserMissing;
    NellymoserHandle* h = *handle;
    if (h->magic != kMagic)
        return kNellymoserBadHandle;
    if (h->kind != kind)
        return kNellymoserWrongKind;
    h->magic = 0;
    h->kind = 0;
    vxFree(h->state);
    vxFree(h);
    *handle = nullptr;
    return 0;
}

int CheckFrame(const NellymoserHandle* handle, const NellymoserFrame* frame, uint8_t kind, int wrongKind)
{
    if (!handle || handle->magic != kMagic)
        return kNellymoserBadHandle;
    if (handle->kind != kind)
        return wrongKind;
    if (!frame)
        return kNellymoserMissing;
    if (!frame->data)
        return kNellymoserNoData;
    if (!frame->samples)
        return kNellymoserNoSamples;
    if (frame->readByte >= frame->dataSize)
        return kNellymoserReadByte;
    if (frame->writeByte >= frame->dataSize)
        return kNellymoserWriteByte;
    if (frame->readBit > 7)
        return kNellymoserReadBit;
    if (frame->writeBit > 7)
        return kNellymoserWriteBit;
    return 0;
}

uint32_t ReadBits(NellymoserFrame* frame, int n)
{
    uint32_t value = 0;
    for (int i = 0; i < n; i++) {
        value |= static_cast<uint32_t>((frame->data[frame->readByte] >> frame->readBit) & 1) << i;
        if (++frame->readBit == 8) {
            frame->readBit = 0;
            frame->readByte = static_cast<uint16_t>((frame->readByte + 1) % frame->dataSize);
        }
    }
    return value;
}

void WriteBits(NellymoserFrame* frame, uint32_t value, int n)
{
    for (int i = 0; i < n; i++) {
        uint8_t& byte = frame->data[frame->writeByte];
        if (frame->writeBit == 0)
            byte = 0; // the first field written into a byte replaces it
        byte = static_cast<uint8_t>(byte | (((value >> i) & 1) << frame->writeBit));
        if (++frame->writeBit == 8) {
            frame->writeBit = 0;
            frame->writeByte = static_cast<uint16_t>((frame->writeByte + 1) % frame->dataSize);
        }
    }
}

// The gain of every coefficient from its band's value (the decoder's gain,
// or the encoder's inverse), and the bit allocation the band values give.
void AllocateBlock(const float* bandValues, bool inverseGain, float* gains, int8_t* bits, int* leftover)
{
    float levels[kNellymoserCodedCoefficients];
    for (int i = 0; i < kNellymoserBands; i++) {
        const double exponent = inverseGain ? -bandValues[i] / 2048.0 : bandValues[i] * 0.5 / 1024.0;
        const float gain = ToFloat(std::pow(2.0, exponent));
        for (int j = kBandEdges[i]; j < kBandEdges[i + 1]; j++) {
            levels[j] = bandValues[i];
            gains[j] = gain;
        }
    }
    NellymoserAllocateBits(levels, bits, leftover);
}

} // namespace

int NellymoserCreateDecoder(NellymoserHandle** handle) { return CreateHandle(handle, kDecoderKind); }
int NellymoserCreateEncoder(NellymoserHandle** handle) { return CreateHandle(handle, kEncoderKind); }
int NellymoserDestroyDecoder(NellymoserHandle** handle) { return DestroyHandle(handle, kDecoderKind); }
int NellymoserDestroyEncoder(NellymoserHandle** handle) { return DestroyHandle(handle, kEncoderKind); }

int NellymoserDecode(NellymoserHandle* handle, NellymoserFrame* frame)
{
    if (const int error = CheckFrame(handle, frame, kDecoderKind, kNellymoserWrongKindDecode))
        return error;
    float bandValues[kNellymoserBands];
    bandValues[0] = kInitialTable[ReadBits(frame, 6)];
    for (int i = 1; i < kNellymoserBands; i++)
        bandValues[i] = bandValues[i - 1] + kDeltaTable[ReadBits(frame, 5)];
    float gains[kNellymoserCodedCoefficients];
    int8_t bits[kNellymoserCodedCoefficients];
    int leftover = 0;
    AllocateBlock(bandValues, false, gains, bits, &leftover);

    const TransformTables& t = Transform();
    for (int sub = 0; sub < 2; sub++) {
        float x[kSubframe] = {};
        for (int j = 0; j < kNellymoserCodedCoefficients; j++) {
            if (bits[j] > 0) {
                const int index = static_cast<int>(ReadBits(frame, bits[j]));
                x[j] = gains[j] * kLevels[(1 << bits[j]) - 1 + index];
            } else {
                handle->random = handle->random * 1664525u + 1013904223u;
                x[j] = (handle->random & 0x80000000u) ? -gains[j] * kUnallocatedLevel : gains[j] * kUnallocatedLevel;
            }
        }
        if (sub == 0) {
            for (int left = leftover; left > 0; left -= 8)
                ReadBits(frame, left < 8 ? left : 8);
        }
        // Inverse MDCT: the first half overlaps the kept second half. The
        // 256 sums hold 128 values: r[127 - n] = -r[n] and r[383 - n] = r[n].
        int16_t* out = frame->samples + sub * kSubframe;
        // The 128 sums run side by side, input by input, so that they
        // vectorise while each adds its terms in input order.
        // Blocks of 32 sums stay in registers over all inputs.
        float r[256];
        for (int block = 0; block < 128; block += 32) {
            float sums[32] = {};
            for (int k = 0; k < kSubframe; k++) {
                const float in = x[k];
                const float* column = t.inverse[k] + block;
                for (int n = 0; n < 32; n++)
                    sums[n] += in * column[n];
            }
            memcpy(r + 64 + block, sums, sizeof(sums));
        }
        for (int n = 0; n < 64; n++) {
            r[n] = -r[127 - n];
            r[255 - n] = r[128 + n];
        }
        for (int n = 0; n < 256; n++) {
            const float y = t.window[n] * r[n];
            if (n < kSubframe) {
                out[n] = ToSample(y + handle->state[n]);
            } else {
                handle->state[n - kSubframe] = y;
            }
        }
    }
    frame->sampleCount = kNellymoserBlockSamples;
    return 0;
}

int NellymoserEncode(NellymoserHandle* handle, NellymoserFrame* frame)
{
    if (const int error = CheckFrame(handle, frame, kEncoderKind, kNellymoserWrongKind))
        return error;
    const TransformTables& t = Transform();
    float coefficients[2][kSubframe];
    for (int sub = 0; sub < 2; sub++) {
        float s[256];
        for (int n = 0; n < kSubframe; n++) {
            s[n] = handle->state[n];
            s[kSubframe + n] = frame->samples[sub * kSubframe + n];
        }
        // Sample by sample over the 128 sums (each still in sample order),
        // so that they vectorise.
        float* sums = coefficients[sub];
        for (int k = 0; k < kSubframe; k++)
            sums[k] = 0.0f;
        for (int n = 0; n < 256; n++) {
            const float windowed = t.window[n] * s[n];
            const float* row = t.kernel[n];
            for (int k = 0; k < kSubframe; k++)
                sums[k] += windowed * row[k];
        }
        memcpy(handle->state, s + kSubframe, sizeof(float) * kSubframe);
    }

    float q[kNellymoserBands];
    for (int i = 0; i < kNellymoserBands; i++) {
        float energy = 0.0f;
        for (int j = kBandEdges[i]; j < kBandEdges[i + 1]; j++) {
            energy += coefficients[0][j] * coefficients[0][j];
            energy += coefficients[1][j] * coefficients[1][j];
        }
        float mean = energy / static_cast<float>(2 * (kBandEdges[i + 1] - kBandEdges[i]));
        if (mean < 1.0f)
            mean = 1.0f;
        const float scaled = std::log(mean) * 1.442695f * 1024.0f;
        const float target = std::floor(scaled + 0.5f);
        int size = 0;
        float base = 0.0f;
        if (i == 0) {
            size = 64;
        } else {
            size = 32;
            base = q[i - 1];
        }
        int best = 0;
        float bestError = 0.0f;
        for (int e = 0; e < size; e++) {
            const float value = i == 0 ? kInitialTable[e] : kDeltaTable[e];
            const float error = (target - base - value) * (target - base - value);
            if (e == 0 || error < bestError) {
                bestError = error;
                best = e;
            }
        }
        WriteBits(frame, static_cast<uint32_t>(best), i == 0 ? 6 : 5);
        q[i] = i == 0 ? kInitialTable[best] : q[i - 1] + kDeltaTable[best];
    }
    float gains[kNellymoserCodedCoefficients];
    int8_t bits[kNellymoserCodedCoefficients];
    int leftover = 0;
    AllocateBlock(q, true, gains, bits, &leftover);

    for (int sub = 0; sub < 2; sub++) {
        for (int j = 0; j < kNellymoserCodedCoefficients; j++) {
            const int b = bits[j];
            if (b == 0)
                continue;
            const float v = coefficients[sub][j] * gains[j];
            const float* level = kLevels + (1 << b) - 1;
            int lo = 0;
            int hi = 1 << b;
            while (hi - lo > 1) {
                const int mid = (lo + hi) / 2;
                if (v > level[mid])
                    lo = mid;
                else
                    hi = mid;
            }
            int index;
            if (hi == (1 << b))
                index = (1 << b) - 1;
            else
                index = v - level[lo] > level[hi] - v ? hi : lo;
            WriteBits(frame, static_cast<uint32_t>(index), b);
        }
        if (sub == 0) {
            for (int left = leftover; left > 0; left -= 8)
                WriteBits(frame, 0, left < 8 ? left : 8);
        }
    }
    return 0;
}

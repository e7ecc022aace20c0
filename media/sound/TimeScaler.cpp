#include "media/sound/TimeScaler.h"

#include "vxgc/VXAlloc.h"

#include <cmath>
#include <cstring>

namespace {
int16_t EmitSample(double v)
{
    if (v > 32767.0)
        v = 32767.0;
    if (v < -32767.0)
        v = -32767.0;
    return static_cast<int16_t>(v);
}
} // namespace

int TimeScaler::BlockLength(int rate)
{
    switch (rate) {
    case 8000:
    case 10000:
        return 270;
    case 11000:
    case 11025:
        return 360;
    case 12000:
        return 370;
    case 16000:
        return 510;
    case 22000:
    case 22050:
        return 730;
    case 44000:
        return 1200;
    case 44100:
        return 1480;
    default:
        return static_cast<int>(rate / 30.625);
    }
}

TimeScaler* TimeScaler::Create(double ratio, int rate)
{
    auto* scaler = static_cast<TimeScaler*>(vxAllocFlags(sizeof(TimeScaler), VXgc::kAllocZero));
    scaler->input = static_cast<double*>(vxAllocFlags(sizeof(double) * kInputCapacity, VXgc::kAllocZero));
    scaler->output = static_cast<double*>(vxAllocFlags(sizeof(double) * kOutputCapacity, VXgc::kAllocZero));
    scaler->rate = 8000;
    scaler->held = 0;
    if (!scaler->Init(ratio, rate)) {
        Destroy(scaler);
        return nullptr;
    }
    return scaler;
}

void TimeScaler::Destroy(TimeScaler* scaler)
{
    if (!scaler)
        return;
    vxFree(scaler->input);
    vxFree(scaler->output);
    vxFree(scaler->pending);
    vxFree(scaler);
}

// Block sizes for the ratio; false when they do not fit the buffers: a block
// of inBlock input samples must fit `input`, and the tail plus a block
// `output`, which holds for rates up to 44.1 kHz and ratios up to 2.
bool TimeScaler::SetBlocks(double newRatio, int blockLength)
{
    if (!(newRatio >= 1.0) || blockLength < 1)
        return false;
    const double in = std::floor(newRatio * blockLength);
    if (in > kInputCapacity)
        return false;
    if (blockLength != outBlock)
        held = 0;
    ratio = newRatio;
    outBlock = blockLength;
    inBlock = static_cast<int32_t>(in);
    if (!pending || pendingCapacity < inBlock + kPendingSlack) {
        vxFree(pending);
        pendingCapacity = inBlock + kPendingSlack;
        pending = static_cast<int16_t*>(vxAllocFlags(sizeof(int16_t) * static_cast<size_t>(pendingCapacity), 0));
        pendingCount = 0;
    }
    return true;
}

bool TimeScaler::Init(double newRatio, int newRate)
{
    pendingCount = 0;
    held = 0;
    rate = newRate;
    return SetBlocks(newRatio, BlockLength(newRate));
}

bool TimeScaler::SetRatio(double newRatio)
{
    return SetBlocks(newRatio, outBlock);
}

int TimeScaler::ProcessBlock(const int16_t* block, int16_t* out, int offset)
{
    const int a = outBlock;
    int s = 0;
    if (inBlock == a) {
        if (held == 0) {
            memcpy(out, block, sizeof(int16_t) * static_cast<size_t>(a));
            return 0;
        }
        memmove(output, output + a, sizeof(double) * static_cast<size_t>(held));
        for (int i = 0; i < inBlock; i++)
            output[held + i] = block[i];
    } else {
        for (int i = 0; i < inBlock; i++)
            input[i] = block[i];
        const int h = held;
        if (2 * a < inBlock + h) {
            // Overlap the held tail with the best-matching place of the block.
            if (offset >= 0 && offset < inBlock - a) {
                s = offset;
            } else if (h > 0) {
                double best = 0.0;
                for (int candidate = 0; candidate < inBlock - a; candidate++) {
                    double sum = 0.0;
                    for (int j = 0; j < h; j++)
                        sum += output[a + j] * input[candidate + j];
                    if (candidate == 0 || sum > best) {
                        best = sum;
                        s = candidate;
                    }
                }
            }
            for (int i = 0; i < h; i++) {
                const double w = (std::cos(i * M_PI / h) + 1.0) / 2.0;
                output[i] = output[a + i] * w + input[s + i] * (1.0 - w);
            }
            memcpy(output + h, input + s + h, sizeof(double) * static_cast<size_t>(inBlock - s - h));
            held = inBlock - a - s;
        } else {
            memmove(output, output + a, sizeof(double) * static_cast<size_t>(h));
            memcpy(output + h, input, sizeof(double) * static_cast<size_t>(inBlock));
            held = h + inBlock - a;
        }
    }
    for (int i = 0; i < a; i++)
        out[i] = EmitSample(output[i]);
    return s;
}

bool TimeScaler::Process(const int16_t* in, int n, int16_t* out, int* capacity, bool flush, int* offset)
{
    const int total = n + pendingCount;
    int needed = (total / inBlock) * outBlock;
    const int tail = flush ? static_cast<int>((total % inBlock) / ratio) : 0;
    needed += tail;
    if (*capacity < needed) {
        *capacity = needed;
        return false;
    }
    int written = 0;
    int used = 0;
    if (pendingCount > 0) {
        const int take = inBlock - pendingCount < n ? inBlock - pendingCount : n;
        memcpy(pending + pendingCount, in, sizeof(int16_t) * static_cast<size_t>(take));
        pendingCount += take;
        used = take;
        if (pendingCount == inBlock) {
            *offset = ProcessBlock(pending, out, *offset);
            written += outBlock;
            pendingCount = 0;
        }
    }
    while (n - used >= inBlock) {
        ProcessBlock(in + used, out + written, -1);
        used += inBlock;
        written += outBlock;
    }
    if (n - used > 0) {
        memcpy(pending + pendingCount, in + used, sizeof(int16_t) * static_cast<size_t>(n - used));
        pendingCount += n - used;
    }
    if (flush && pendingCount > 0) {
        memset(pending + pendingCount, 0, sizeof(int16_t) * static_cast<size_t>(inBlock - pendingCount));
        int16_t block[kInputCapacity];
        ProcessBlock(pending, block, -1);
        memcpy(out + written, block, sizeof(int16_t) * static_cast<size_t>(tail));
        written += tail;
        pendingCount = 0;
    }
    *capacity = needed;
    return true;
}

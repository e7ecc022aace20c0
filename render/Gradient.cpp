#include "render/Gradient.h"

#include "render/RColor.h"
#include "render/RRaster.h"

#include "core/Matrix.h"
#include "render/RasterHost.h"
#include "vxgc/VXAlloc.h"

#include <algorithm>
#include <cmath>

namespace {

uint8_t SrgbToLinearByte(uint8_t b)
{
    const float x = float(b) / 255.0f;
    double y;
    if (x <= 0.04045f)
        y = x / 12.92f;
    else
        y = std::pow((double(x) + 0.055) / 1.055, 2.4);
    return uint8_t(std::clamp(y * 255.0, 0.0, 255.0));
}

uint8_t LinearToSrgbByte(uint8_t b)
{
    const float x = float(b) / 255.0f;
    float y;
    if (x <= 0.003130805f) {
        y = x * 12.92f;
    } else {
        const float p = float(std::pow(double(x), 1.0 / 2.4));
        const float scaled = 1.055f * p;
        y = scaled - 0.055f;
    }
    return uint8_t(std::clamp(double(y) * 255.0, 0.0, 255.0));
}

uint32_t Converted(uint32_t c, bool toLinear)
{
    uint8_t bytes[4] = {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), uint8_t(c >> 24)};
    if (toLinear)
        SrgbToLinear(bytes);
    else
        LinearToSrgb(bytes);
    return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (uint32_t(bytes[3]) << 24);
}

uint32_t Premultiply(uint32_t c)
{
    const uint32_t a = c >> 24;
    if (a == 255)
        return c;
    if (a == 0)
        return 0;
    uint32_t out = c & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8)
        out |= ((((c >> shift) & 0xFF) * (a + 1)) >> 8) << shift;
    return out;
}

// A double to an integer, clamped first: NaN, infinities and far values
// would be undefined behaviour in the conversion.
int64_t ClampToIndex(double v)
{
    if (!(v == v))
        return 0;
    return int64_t(std::clamp(v, -1e9, 1e9));
}

// u, v of the pixel centre: the point (x x 256 + 128, y x 256 + 128)
// through the device-to-gradient matrix. Exact in 64 bits for pixels of
// any real target; far pixels (products beyond 2^62) go through doubles and
// are clamped far outside the gradient square.
int64_t Transformed(int32_t k1, int32_t k2, int64_t px, int64_t py, int32_t offset)
{
    constexpr int64_t kLimit = int64_t(1) << 31;
    if (px > -kLimit && px < kLimit && py > -kLimit && py < kLimit)
        return ((int64_t(k1) * px + int64_t(k2) * py) >> 16) + offset;
    const double v = (double(k1) * double(px) + double(k2) * double(py)) / 65536.0 + offset;
    return int64_t(std::clamp(v, -1e15, 1e15));
}

void GradientPoint(const MATRIX& m, int32_t x, int32_t y, int64_t& u, int64_t& v)
{
    const int64_t px = int64_t(x) * 256 + 128, py = int64_t(y) * 256 + 128;
    u = Transformed(m.a, m.c, px, py, m.tx);
    v = Transformed(m.b, m.d, px, py, m.ty);
}

} // namespace

void SrgbToLinear(uint8_t* pixel)
{
    for (int i = 0; i < 3; i++)
        pixel[i] = SrgbToLinearByte(pixel[i]);
}

void LinearToSrgb(uint8_t* pixel)
{
    for (int i = 0; i < 3; i++)
        pixel[i] = LinearToSrgbByte(pixel[i]);
}

void BuildGradientRamp(const GradientRecord& record, uint32_t* ramp)
{
    if (!ramp)
        return;
    const bool linear = (record.spread & GradientFillRecord::kInterpolationMask) == 1;
    const int count = std::min<int>(record.stopCount, GradientRecord::kMaxStops);
    auto stopColour = [&](int i) { return linear ? Converted(record.colors[i], true) : record.colors[i]; };
    uint32_t prev = stopColour(0), next = prev;
    int32_t c = 0, n = record.ratios[0];
    int k = 1;
    for (int32_t j = 0; j <= 256; j++) {
        uint32_t entry = prev;
        if (n - c > 0) {
            entry = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                const int32_t p = int32_t((prev >> shift) & 0xFF), q = int32_t((next >> shift) & 0xFF);
                entry |= uint32_t((p * (n - j) + q * (j - c)) / (n - c)) << shift;
            }
        }
        if (linear)
            entry = Converted(entry, false);
        ramp[j] = Premultiply(entry);
        if (j + 1 > n) {
            prev = next;
            c = n;
            n = 256;
            if (k < count) {
                next = stopColour(k);
                n = record.ratios[k];
                k++;
            }
        }
    }
}

int32_t GradientSpread(int64_t raw, int spreadMode)
{
    switch (spreadMode) {
    case 1: {
        const int64_t folded = raw & 0x1FF;
        return int32_t((folded & 0x100) ? (~folded) & 0xFF : folded & 0xFF);
    }
    case 2: return int32_t(raw & 0xFF);
    default: return int32_t(std::clamp<int64_t>(raw, 0, 256));
    }
}

bool BuildGradientCache(RColor* colour, const MATRIX& fillToDevice)
{
    GradientFillRecord* r = colour->Record<GradientFillRecord>();
    if (colour->kind != kColorGradient || !r)
        return false;
    // Device pixel -> gradient square, then x 256 on both sides.
    const double a = MatrixGetA(fillToDevice), b = MatrixGetB(fillToDevice);
    const double c = MatrixGetC(fillToDevice), d = MatrixGetD(fillToDevice);
    const double det = a * d - b * c;
    if (!(std::fabs(det) > 1e-12))
        return false;
    const double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    const double tx = fillToDevice.tx, ty = fillToDevice.ty;
    const double itx = -(ia * tx + ic * ty), ity = -(ib * tx + id * ty);
    auto fixed = [](double v) { return int32_t(std::clamp(std::nearbyint(v * 65536.0), -2147483648.0, 2147483647.0)); };
    auto word = [](double v) { return int32_t(std::clamp(std::nearbyint(v), -2147483648.0, 2147483647.0)); };
    MATRIX m = {fixed(ia), fixed(ib), fixed(ic), fixed(id), word(itx * 256), word(ity * 256), 0};
    r->gradientMatrix = m;

    GradientRecord key = r->stops;
    key.spread = r->mode & GradientFillRecord::kInterpolationMask;
    RasterHost* host = colour->raster ? colour->raster->host : nullptr;
    if (GradRampHashTable* ramps = host ? host->RasterGradientRamps() : nullptr) {
        r->rampEntry = GradRampCache::Acquire(ramps, key);
        r->ramp = r->rampEntry ? r->rampEntry->ramp : nullptr;
    } else {
        r->privateRamp = static_cast<uint32_t*>(vxAlloc(sizeof(uint32_t) * kGradientRampSize, 0, 0));
        BuildGradientRamp(key, r->privateRamp);
        r->ramp = r->privateRamp;
    }
    if (!r->ramp)
        return false;
    colour->flags |= RColor::kCacheBuilt;
    colour->transparent = 1;
    return true;
}

uint32_t GradientColourAt(const GradientFillRecord& r, int32_t x, int32_t y)
{
    int64_t u, v;
    GradientPoint(r.gradientMatrix, x, y, u, v);
    const int spread = r.SpreadMode();
    int32_t index;
    switch (r.gradientType) {
    case kGradientLinear: index = GradientSpread((u >> 15) + 128, spread); break;
    case kGradientRadial: {
        // Squares in 64 bits: far pixels overflow 32.
        const int64_t su = std::clamp<int64_t>(u >> 14, -0x10000, 0x10000);
        const int64_t sv = std::clamp<int64_t>(v >> 14, -0x10000, 0x10000);
        const int64_t o = std::min<int64_t>(su * su + sv * sv, 0xFFFF);
        index = int32_t(std::sqrt(double(o)));
        break;
    }
    default: {
        double f = r.focalRatio / 256.0;
        if (std::abs(r.focalRatio) > 250)
            f = r.focalRatio > 0 ? 250.0 / 256 : -250.0 / 256;
        const double radius = 1 / (1 - f * f);
        const double m = double(u) / 4194304.0 - f, yy = double(v) / 4194304.0;
        const double lin = f * m * radius;
        const double t = lin + std::sqrt(radius * (m * m + yy * yy) + lin * lin);
        index = GradientSpread(ClampToIndex(std::nearbyint(256 * t)), spread);
        break;
    }
    }
    return r.ramp ? r.ramp[std::clamp(index, 0, 256)] : 0;
}

#include "render/BlendModes.h"

#include <algorithm>

namespace {

struct Lanes {
    int32_t c[3]; // blue, green, red
    int32_t a;
};

Lanes Unpack(const ExpandedPixel& p)
{
    return {{int32_t(p.lo & 0xFFFF), int32_t(p.lo >> 16), int32_t(p.hi & 0xFFFF)}, int32_t(p.hi >> 16)};
}

ExpandedPixel Pack(const Lanes& l)
{
    auto lane = [](int32_t v) { return uint32_t(std::clamp(v, 0, 255)); };
    return {lane(l.c[0]) | (lane(l.c[1]) << 16), lane(l.c[2]) | (lane(l.a) << 16)};
}

int32_t D255(int32_t x) { return int32_t(Div255(uint32_t(std::max(x, 0)))); }

int32_t OverAlpha(int32_t sa, int32_t da) { return da == 255 ? da : sa + D255(da * (255 - sa)); }

// The two overlay formulas; overlay picks by the destination, hard light by
// the source.
int32_t OverlayLow(int32_t s, int32_t sa, int32_t d, int32_t da) { return D255(s * (2 * d - da + 255) + d * (255 - sa)); }
int32_t OverlayHigh(int32_t s, int32_t sa, int32_t d, int32_t da)
{
    return d + s - D255(da * (sa - s) + (2 * s - sa) * d + 255);
}

ExpandedPixel Normal(const ExpandedPixel& s, const ExpandedPixel& d)
{
    const uint32_t k = 256 - std::min<uint32_t>(s.hi >> 16, 256);
    return {(((d.lo * k) >> 8) & 0x00FF00FF) + s.lo, (((d.hi * k) >> 8) & 0x00FF00FF) + s.hi};
}

} // namespace

void BlendPixel(const ExpandedPixel& source, ExpandedPixel& destination, int mode)
{
    if (mode < kBlendMultiply || mode > kBlendHardLight) {
        destination = Normal(source, destination);
        return;
    }
    const Lanes s = Unpack(source);
    const Lanes d = Unpack(destination);
    const int32_t sa = s.a, da = d.a;
    Lanes r = d;
    r.a = OverAlpha(sa, da);
    for (int i = 0; i < 3; i++) {
        const int32_t sc = s.c[i], dc = d.c[i];
        int32_t& out = r.c[i];
        switch (mode) {
        case kBlendMultiply: out = D255(sc * (dc - da + 255) + dc * (255 - sa)); break;
        case kBlendScreen: out = D255((dc + sc) * 255 - dc * sc); break;
        case kBlendLighten: out = std::max(dc + D255(sc * (255 - da)), sc + D255(dc * (255 - sa))); break;
        case kBlendDarken: out = std::min(dc + D255(sc * (255 - da)), sc + D255(dc * (255 - sa))); break;
        case kBlendDifference: out = D255((sc + dc) * 255 - 2 * std::min(sa * dc, da * sc)); break;
        case kBlendAdd: out = std::min(dc + sc, 255); break;
        case kBlendSubtract: out = std::max(dc - sc, 0); break;
        case kBlendInvert: out = D255((sa + dc) * 255 - 2 * sa * dc); break;
        case kBlendAlpha: out = D255(dc * sa); break;
        case kBlendErase: out = D255(dc * (255 - sa)); break;
        case kBlendOverlay: out = dc <= (da >> 1) ? OverlayLow(sc, sa, dc, da) : OverlayHigh(sc, sa, dc, da); break;
        case kBlendHardLight: out = sc <= (sa >> 1) ? OverlayLow(sc, sa, dc, da) : OverlayHigh(sc, sa, dc, da); break;
        }
    }
    switch (mode) {
    case kBlendAdd:
    case kBlendSubtract: r.a = std::min(da + sa, 255); break;
    case kBlendAlpha: r.a = D255(da * sa); break;
    case kBlendErase: r.a = D255(da * (255 - sa)); break;
    default: break;
    }
    destination = Pack(r);
}

void BlendNormalSpan(const ExpandedPixel* source, ExpandedPixel* destination, int32_t count)
{
    for (int32_t i = 0; i < count; i++)
        destination[i] = Normal(source[i], destination[i]);
}

void BlendSpan(const ExpandedPixel* source, ExpandedPixel* destination, int32_t count, int mode, bool constantSource)
{
    if ((mode < kBlendMultiply || mode > kBlendHardLight) && !constantSource) {
        BlendNormalSpan(source, destination, count);
        return;
    }
    for (int32_t i = 0; i < count; i++)
        BlendPixel(constantSource ? source[0] : source[i], destination[i], mode);
}

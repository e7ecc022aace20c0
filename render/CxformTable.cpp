#include "render/CxformTable.h"

#include "vxgc/VXAlloc.h"

#include <algorithm>

namespace {

bool ColoursIdentity(const CXFORM& t)
{
    return t.rMult == 256 && t.gMult == 256 && t.bMult == 256 && t.rAdd == 0 && t.gAdd == 0 && t.bAdd == 0;
}

uint32_t Lane(const ExpandedPixel& p, int lane)
{
    const uint32_t word = lane < 2 ? p.lo : p.hi;
    return (lane & 1) ? word >> 16 : word & 0xFFFF;
}

ExpandedPixel FromLanes(uint32_t b, uint32_t g, uint32_t r, uint32_t a) { return {b | (g << 16), r | (a << 16)}; }

} // namespace

CXFORM PainterCxform(const CXFORM* source)
{
    CXFORM out = {0, 256, 0, 256, 0, 256, 0, 256, 0};
    if (!source || !(source->flags & (kCxformHasMult | kCxformHasAdd)))
        return out;
    out = *source;
    out.flags = (source->flags & kCxformHasMult) ? kPainterCxformMultipliers : kPainterCxformOffsetsOnly;
    return out;
}

void BuildChannelTable(int32_t multiplier, int32_t offset, uint8_t* table)
{
    int32_t v = offset * 256;
    for (int i = 0; i < 256; i++, v += multiplier)
        table[i] = uint8_t(std::clamp(v >> 8, 0, 255));
}

CxformTable* BuildCxformTable(int32_t swfVersion, const CXFORM& t, bool transparent)
{
    if (!t.flags)
        return nullptr;
    const bool identity = ColoursIdentity(t) && t.aMult == 256 && t.aAdd == 0;
    if (swfVersion >= 7 && identity)
        return nullptr;
    auto* table = static_cast<CxformTable*>(vxAlloc(sizeof(CxformTable), 0, VXgc::kAllocZero));
    table->mode = (t.aMult < 256 || t.aAdd < 0) ? CxformTable::kModeUnpremultiply : (transparent ? 1 : 0);
    if (swfVersion >= 7 && ColoursIdentity(t) && t.aAdd == 0 && t.aMult <= 256) {
        table->mode = CxformTable::kModeAlphaScale;
        table->mul[3] = t.aMult;
        return table;
    }
    // Without the multiplier flag only the offsets apply.
    const bool multiply = t.flags & kPainterCxformMultipliers;
    const int16_t mul[4] = {multiply ? t.bMult : int16_t(256), multiply ? t.gMult : int16_t(256),
                            multiply ? t.rMult : int16_t(256), multiply ? t.aMult : int16_t(256)};
    const int16_t add[4] = {t.bAdd, t.gAdd, t.rAdd, t.aAdd};
    std::copy(mul, mul + 4, table->mul);
    std::copy(add, add + 4, table->add);
    BuildChannelTable(mul[0], add[0], table->blue);
    BuildChannelTable(mul[1], add[1], table->green);
    BuildChannelTable(mul[2], add[2], table->red);
    BuildChannelTable(mul[3], add[3], table->alpha);
    table->alpha[0] = 0;
    return table;
}

void ApplyCxformTable(const CxformTable& t, ExpandedPixel* run, int32_t count)
{
    for (int32_t i = 0; i < count; i++) {
        ExpandedPixel& p = run[i];
        const uint32_t b = Lane(p, 0), g = Lane(p, 1), r = Lane(p, 2) & 0xFF, a = Lane(p, 3) & 0xFF;
        switch (t.mode) {
        case CxformTable::kModeTables: p = FromLanes(t.blue[b & 0xFF], t.green[g & 0xFF], t.red[r], t.alpha[a]); break;
        case CxformTable::kModeAlphaScale: {
            const uint32_t m = uint32_t(std::max<int16_t>(t.mul[3], 0));
            p.lo = ((p.lo * m) >> 8) & 0x00FF00FF;
            p.hi = ((p.hi * m) >> 8) & 0x00FF00FF;
            break;
        }
        default: {
            const uint32_t a2 = t.alpha[a];
            if (a2 == 0) {
                p = {0, 0};
                break;
            }
            const uint32_t k = a2 + 1;
            auto channel = [&](const uint8_t* table, uint32_t c) {
                c &= 0xFF;
                if (a < 255) {
                    // Un-premultiply through the reciprocal 0xFF00 / a; an
                    // alpha of 0 has no colour to recover.
                    const uint32_t reciprocal = a ? 0xFF00 / a : 0;
                    c = ((c * reciprocal) & 0xFFFF) >> 8;
                }
                return (k * table[c]) >> 8;
            };
            p = FromLanes(channel(t.blue, b), channel(t.green, g), channel(t.red, r), a2);
            break;
        }
        }
    }
}

#include "render/BitmapFill.h"

#include "render/BitmapBits.h"
#include "render/CxformTable.h"
#include "render/RColor.h"
#include "render/RRaster.h"


#include "core/Matrix.h"
#include "render/RasterHost.h"
#include "vxgc/VXAlloc.h"

#include <algorithm>
#include <cmath>

namespace {

// Texel positions far outside any bitmap are clamped before conversion:
// NaN, infinities and out-of-range values are undefined behaviour there.
int64_t TexelFloor(double v)
{
    if (!(v == v))
        return 0;
    return int64_t(std::floor(std::clamp(v, -1e12, 1e12)));
}

int32_t Wrap(int64_t t, int32_t size, bool clamp)
{
    if (clamp)
        return int32_t(std::clamp<int64_t>(t, 0, size - 1));
    const int64_t m = t % size;
    return int32_t(m < 0 ? m + size : m);
}

uint32_t Texel(BitmapBits* bits, int32_t x, int32_t y) { return PackExpanded(bits->ReadPixel(x, y)); }

} // namespace

bool BuildBitmapCache(RColor* colour, const MATRIX& m)
{
    BitmapFillRecord* r = colour->Record<BitmapFillRecord>();
    if (colour->kind != kColorBitmap || !r || !r->bitmap || !r->bitmap->CanProvidePixels())
        return false;
    const double a = MatrixGetA(m), b = MatrixGetB(m), c = MatrixGetC(m), d = MatrixGetD(m);
    const double det = a * d - b * c;
    if (!(std::fabs(det) > 1e-12))
        return false;
    const double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    r->inverse[0] = ia;
    r->inverse[1] = ib;
    r->inverse[2] = ic;
    r->inverse[3] = id;
    r->inverse[4] = -(ia * m.tx + ic * m.ty);
    r->inverse[5] = -(ib * m.tx + id * m.ty);
    r->bitmap->AcquirePixels(false);
    r->usedBits = r->bitmap;
    // FreeCache gives back a use and, when the bits are shared, a holder.
    if (r->bitmap->sharedHandle)
        r->bitmap->sharedHandle->count++;
    if (!r->bitmap->lockedPixels && !r->bitmap->wrapsExternal) {
        colour->flags |= RColor::kCacheBuilt;
        colour->FreeCache(); // gives back what was just taken
        return false;
    }
    r->smoothing = (r->bitmapFlags & BitmapFillRecord::kNoSmoothing) ? 0 : 1;
    RasterHost* host = colour->raster ? colour->raster->host : nullptr;
    r->cxformTable = BuildCxformTable(host ? host->RasterSwfVersion() : 14, r->cxform, colour->transparent);
    colour->flags |= RColor::kCacheBuilt;
    return true;
}

uint32_t BitmapColourAt(const BitmapFillRecord& r, int32_t x, int32_t y)
{
    BitmapBits* bits = r.usedBits;
    if (!bits || bits->width <= 0 || bits->height <= 0)
        return 0;
    const double px = x + 0.5, py = y + 0.5;
    const double u = r.inverse[0] * px + r.inverse[2] * py + r.inverse[4];
    const double v = r.inverse[1] * px + r.inverse[3] * py + r.inverse[5];
    const bool clamp = r.bitmapFlags & BitmapFillRecord::kClamp;
    uint32_t out;
    if (!(r.smoothing & 1)) {
        out = Texel(bits, Wrap(TexelFloor(u), bits->width, clamp), Wrap(TexelFloor(v), bits->height, clamp));
    } else {
        // Bilinear between the four texel centres around (u, v), with 8-bit
        // weights.
        const double su = u - 0.5, sv = v - 0.5;
        const int64_t u0 = TexelFloor(su), v0 = TexelFloor(sv);
        const uint32_t fu = uint32_t(std::clamp((su - double(u0)) * 256.0, 0.0, 255.0));
        const uint32_t fv = uint32_t(std::clamp((sv - double(v0)) * 256.0, 0.0, 255.0));
        const int32_t x0 = Wrap(u0, bits->width, clamp), x1 = Wrap(u0 + 1, bits->width, clamp);
        const int32_t y0 = Wrap(v0, bits->height, clamp), y1 = Wrap(v0 + 1, bits->height, clamp);
        const uint32_t t00 = Texel(bits, x0, y0), t10 = Texel(bits, x1, y0), t01 = Texel(bits, x0, y1),
                       t11 = Texel(bits, x1, y1);
        out = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            const uint32_t top = ((t00 >> shift) & 0xFF) * (256 - fu) + ((t10 >> shift) & 0xFF) * fu;
            const uint32_t bottom = ((t01 >> shift) & 0xFF) * (256 - fu) + ((t11 >> shift) & 0xFF) * fu;
            out |= (((top * (256 - fv) + bottom * fv) + 0x8000) >> 16) << shift;
        }
    }
    if (r.cxformTable) {
        ExpandedPixel p = ExpandArgb(out);
        ApplyCxformTable(*static_cast<const CxformTable*>(r.cxformTable), &p, 1);
        out = PackExpanded(p);
    }
    return out;
}

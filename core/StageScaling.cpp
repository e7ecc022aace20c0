// The display list's matrix from stage twips to raster subpixels: scale
// mode, alignment and the anti-alias factor.

#include "core/DisplayList.h"

#include "core/CorePlayer.h"
#include "core/DisplayObject.h"
#include "core/Matrix.h"
#include "render/RenderTarget.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

int32_t Saturate(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// (value x 65536) / divisor rounded half away from zero, saturated.
int32_t FixedRatio(int64_t value, int64_t divisor)
{
    const int64_t n = value * 65536;
    const int64_t q = (n + divisor / 2) / divisor;
    return Saturate(q);
}

// The rounding of a float anchor product, saturated.
int32_t RoundSaturated(double v)
{
    if (!(v == v))
        return 0;
    return Saturate(int64_t(std::clamp(std::nearbyint(v), -9.0e18, 9.0e18)));
}

struct Anchors {
    int64_t frame;
    int64_t window;
};

Anchors AnchorOf(bool sourceMode, bool first, bool last, int32_t fmin, int32_t fmax, int64_t wmin, int64_t wmax)
{
    if (sourceMode)
        return {fmin, -wmin};
    if (first)
        return {fmin, wmin};
    if (last)
        return {fmax, wmax};
    return {(int64_t(fmin) + fmax) >> 1, (wmin + wmax) >> 1};
}

} // namespace

void DisplayList::SetStageMatrix(const SRECT& frame, const SRECT& window, int32_t aaShift, uint32_t flags)
{
    const int32_t a = 1 << std::clamp(aaShift, 0, 2);
    // The window in subpixels, in 64 bits: an enormous window must not wrap.
    int64_t wx0 = window.xmin, wx1 = window.xmax, wy0 = window.ymin, wy1 = window.ymax;
    if (RectIsEmpty(window) || wx1 == wx0 || wy1 == wy0) {
        wx0 = frame.xmin / 20;
        wx1 = frame.xmax / 20;
        wy0 = frame.ymin / 20;
        wy1 = frame.ymax / 20;
    }
    wx0 *= a;
    wx1 *= a;
    wy0 *= a;
    wy1 *= a;
    const int64_t w = wx1 - wx0, h = wy1 - wy0;
    const int64_t fw = int64_t(frame.xmax) - frame.xmin, fh = int64_t(frame.ymax) - frame.ymin;
    const uint32_t mode = flags & kScaleModeMask;
    bool nearlySame = false;
    if (mode == kScaleShowAll && w > 0 && h > 0 && fw > 0 && fh > 0) {
        const double diff = h < w ? std::nearbyint(float(fh) * (float(w) / float(fw))) - double(h)
                                  : std::nearbyint(float(fw) * (float(h) / float(fh))) - double(w);
        nearlySame = std::fabs(diff) < 2;
    }
    const int64_t sw = std::max<int64_t>(w, 16), sh = std::max<int64_t>(h, 16);
    const int64_t sfw = std::max<int64_t>(fw, 16), sfh = std::max<int64_t>(fh, 16);
    const bool floatForm = MatrixFloatContext(m_player);

    MATRIX m = {};
    m.isFloat = floatForm ? 1 : 0;
    if (floatForm) {
        float sx = float(sw) / float(sfw), sy = float(sh) / float(sfh);
        if (mode == kScaleNoBorder) {
            sx = sy = std::max(sx, sy);
        } else if (mode == kScaleNoScale) {
            sx = sy = float(a) * m_displayScale / 20.0f;
        } else if (mode == kScaleShowAll && !nearlySame) {
            sx = sy = std::min(sx, sy);
        }
        m.a = MatrixWord(sx);
        m.d = MatrixWord(sy);
    } else {
        int32_t sx = FixedRatio(sw, sfw), sy = FixedRatio(sh, sfh);
        if (mode == kScaleNoBorder) {
            sx = sy = std::max(sx, sy);
        } else if (mode == kScaleNoScale) {
            const double scaled = std::nearbyint(double(m_displayScale) * 65536.0);
            const int64_t factor = std::isfinite(scaled) ? int64_t(std::clamp(scaled, -2.0e9, 2.0e9)) : 65536;
            sx = sy = Saturate(int64_t(a) * factor / 20);
        } else if (mode == kScaleShowAll && !nearlySame) {
            sx = sy = std::min(sx, sy);
        }
        m.a = sx;
        m.d = sy;
    }
    const bool sourceMode = (flags & kScaleSourceRect) != 0;
    const bool left = (flags & kAlignLeft) != 0, top = (flags & kAlignTop) != 0;
    const Anchors ax = AnchorOf(sourceMode, left, !left && (flags & kAlignRight), frame.xmin, frame.xmax, wx0, wx1);
    const Anchors ay = AnchorOf(sourceMode, top, !top && (flags & kAlignBottom), frame.ymin, frame.ymax, wy0, wy1);
    auto place = [&](const Anchors& an, int32_t scale) -> int32_t {
        if (floatForm)
            return Saturate(an.window - RoundSaturated(double(an.frame) * double(MatrixCoef(scale))));
        return Saturate(an.window - ((an.frame * scale + 0x8000) >> 16));
    };
    m.tx = place(ax, m.a) & -a;
    m.ty = place(ay, m.d) & -a;

    RenderTarget* target = m_screenTarget;
    MATRIX installed = m_matrix;
    if (floatForm && !MatrixIsFloat(installed))
        MatrixToFloat(installed);
    else if (!floatForm && MatrixIsFloat(installed))
        MatrixToFixed(installed);
    const bool sameMatrix = installed.a == m.a && installed.b == m.b && installed.c == m.c && installed.d == m.d &&
                            installed.tx == m.tx && installed.ty == m.ty;
    if (sameMatrix && target->raster.aaFactor == a)
        return;
    target->raster.aaFactor = a;
    m_matrix = m;
    OnMatrixChanged();
}

void DisplayList::OnMatrixChanged()
{
    m_screenTarget->ResetBounds();
    m_screenTarget->InvalidateAll();
    if (SObject* root = m_root)
        root->m_flags |= kObjChanged;
    MarkChanged();
}

void DisplayList::GetDeviceMatrix(MATRIX& out) const
{
    out = m_matrix;
    const int32_t a = GetAntiAliasFactor();
    if (a == 1)
        return;
    MATRIX scale, copy = m_matrix;
    if (MatrixFloatContext(m_player)) {
        MatrixIdentity(scale, true);
        MatrixSetScaleF(1.0f / float(a), 1.0f / float(a), scale);
    } else {
        MatrixSetScale(0x10000 / a, 0x10000 / a, scale);
    }
    MatrixConcat(copy, scale, out);
}

int32_t DisplayList::GetAntiAliasFactor() const
{
    return m_screenTarget ? m_screenTarget->raster.aaFactor : 4;
}

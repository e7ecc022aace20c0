#include "core/DrawTransform.h"

#include "core/CharacterDef.h"
#include "core/Matrix.h"
#include "vxgc/VXAlloc.h"

#include <algorithm>
#include <cmath>

namespace {

int16_t Saturate16(int64_t v) { return int16_t(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }

// One {multiplier, offset} pair of outer after inner.
void ConcatPair(int16_t& mult, int16_t& add, int16_t innerMult, int16_t innerAdd)
{
    const int64_t m = (int64_t(mult) * innerMult) >> 8;
    const int64_t a = int64_t(add) + ((int64_t(mult) * innerAdd) >> 8);
    mult = Saturate16(m);
    add = Saturate16(a);
}

} // namespace

LayerStack& LayerStack::operator=(const LayerStack& other)
{
    if (this != &other)
        Copy(other);
    return *this;
}

bool LayerStack::Copy(const LayerStack& from)
{
    Release();
    bool ok = true;
    count = std::min<uint8_t>(from.count, kMaxLayers);
    cursor = from.cursor;
    for (int i = 0; i < kMaxLayers; i++) {
        const bool inside = i < count;
        layerIds[i] = inside ? from.layerIds[i] : 0;
        blendModes[i] = inside ? from.blendModes[i] : 0;
        shaders[i] = inside ? from.shaders[i] : nullptr;
        if (inside && from.cxforms[i])
            ok = SetCxform(i, *from.cxforms[i]) && ok;
    }
    return ok;
}

bool LayerStack::SetCxform(int index, const CXFORM& cxform)
{
    if (index < 0 || index >= kMaxLayers)
        return false;
    if (!cxforms[index])
        cxforms[index] = static_cast<CXFORM*>(vxAlloc(sizeof(CXFORM), 0, VXgc::kAllocCanFail));
    if (!cxforms[index])
        return false;
    *cxforms[index] = cxform;
    return true;
}

void LayerStack::ClearCxform(int index)
{
    if (index < 0 || index >= kMaxLayers)
        return;
    vxFree(cxforms[index]);
    cxforms[index] = nullptr;
}

void LayerStack::Release()
{
    for (int i = 0; i < kMaxLayers; i++)
        ClearCxform(i);
}

bool LayerStack::Push(uint8_t blendMode, void* shader)
{
    if (count >= kMaxLayers)
        return false;
    layerIds[count] = 0;
    blendModes[count] = blendMode;
    shaders[count] = shader;
    ClearCxform(count);
    count++;
    return true;
}

CXFORM CxformIdentity()
{
    CXFORM cx = {};
    cx.aMult = cx.rMult = cx.gMult = cx.bMult = 256;
    return cx;
}

void CxformUpdateFlags(CXFORM& cx)
{
    cx.flags = 0;
    if (cx.aMult != 256 || cx.rMult != 256 || cx.gMult != 256 || cx.bMult != 256)
        cx.flags |= kCxformHasMult;
    if (cx.aAdd || cx.rAdd || cx.gAdd || cx.bAdd)
        cx.flags |= kCxformHasAdd;
}

void CxformConcat(CXFORM& outer, const CXFORM& inner)
{
    if (!inner.flags)
        return;
    if (!outer.flags) {
        outer = inner;
        return;
    }
    ConcatPair(outer.aMult, outer.aAdd, inner.aMult, inner.aAdd);
    ConcatPair(outer.rMult, outer.rAdd, inner.rMult, inner.rAdd);
    ConcatPair(outer.gMult, outer.gAdd, inner.gMult, inner.gAdd);
    ConcatPair(outer.bMult, outer.bAdd, inner.bMult, inner.bAdd);
    CxformUpdateFlags(outer);
}

uint32_t CxformApply(const CXFORM* cx, uint32_t argb)
{
    if (!cx || !cx->flags)
        return argb;
    const int16_t mult[4] = {cx->bMult, cx->gMult, cx->rMult, cx->aMult};
    const int16_t add[4] = {cx->bAdd, cx->gAdd, cx->rAdd, cx->aAdd};
    uint32_t out = 0;
    for (int i = 0; i < 4; i++) {
        const int32_t channel = int32_t((argb >> (8 * i)) & 0xFF);
        const int32_t v = (cx->flags & kCxformHasMult) ? add[i] + ((channel * mult[i]) >> 8) : channel + add[i];
        out |= uint32_t(std::clamp(v, 0, 255)) << (8 * i);
    }
    return out;
}

void DrawTransform::Concat(DrawTransform& out, const DrawTransform& parent, const MATRIX& matrix, const CXFORM& cxform)
{
    MATRIX inner = matrix, outer = parent.matrix;
    MatrixConcat(inner, outer, out.matrix);
    out.cxform = parent.cxform;
    CxformConcat(out.cxform, cxform);
    out.layers.Release();
    out.layers.count = 0;
}

void DrawTransform::ConcatInPlace(const MATRIX& m, const CXFORM& cx)
{
    MATRIX inner = m, outer = matrix;
    MatrixConcat(inner, outer, matrix);
    CxformConcat(cxform, cx);
}

bool DrawsOwnEdges(int32_t kind) { return kind == kCharShape || kind == kCharMorph || kind == kCharText; }

SRECT TransformRectSaturated(const MATRIX& m, const SRECT& r)
{
    SRECT out;
    RectSetEmpty(out);
    if (RectIsEmpty(r))
        return out;
    const double a = MatrixGetA(m), b = MatrixGetB(m), c = MatrixGetC(m), d = MatrixGetD(m);
    double xmin = HUGE_VAL, xmax = -HUGE_VAL, ymin = HUGE_VAL, ymax = -HUGE_VAL;
    for (const double x : {double(r.xmin), double(r.xmax)}) {
        for (const double y : {double(r.ymin), double(r.ymax)}) {
            const double px = a * x + c * y + m.tx, py = b * x + d * y + m.ty;
            xmin = std::min(xmin, px);
            xmax = std::max(xmax, px);
            ymin = std::min(ymin, py);
            ymax = std::max(ymax, py);
        }
    }
    if (!(xmin <= xmax && ymin <= ymax))
        return out; // NaN
    const double limit = double(kRectEmptyCoord - 1);
    auto sat = [limit](double v) { return int32_t(std::clamp(v, -limit, limit)); };
    return {sat(std::floor(xmin)), sat(std::ceil(xmax)), sat(std::floor(ymin)), sat(std::ceil(ymax))};
}

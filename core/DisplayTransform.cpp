// The cached rotation, axis angles and scales of a display object, derived
// from its matrix whenever the matrix changes (the script properties read
// them). Products of coefficients with 65536 go through the checked
// conversion: a NaN or out-of-range coefficient gives its defined value,
// never undefined behaviour.

#include "core/CorePlayer.h"
#include "core/DisplayList.h"
#include "core/DisplayObject.h"
#include "core/FixedTrig.h"
#include "core/Matrix.h"
#include "core/ScriptPlayer.h"
#include "vxgc/VXAlloc.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979312;

// An angle in 16.16 degrees of the vector (x, y), given in coefficients.
int32_t AxisAngle(double y, double x)
{
    return FixedAtan2Degrees(NearestInt(y * 65536.0), NearestInt(x * 65536.0), 16, 16);
}

// The bounds of the object's own drawing in its space: what its
// definition declares (the rendering refines morphs by their ratio and
// text by its records).
SRECT OwnBounds(const SObject* obj)
{
    SRECT r;
    RectSetEmpty(r);
    if (!obj->m_character)
        return r;
    switch (obj->m_kind) {
    case kCharShape:
    case kCharMorph:
    case kCharText:
    case kCharEditText:
        return obj->m_character->m_bounds;
    default:
        return r;
    }
}

int16_t Saturate16(int32_t v) { return int16_t(v < INT16_MIN ? INT16_MIN : v > INT16_MAX ? INT16_MAX : v); }

bool IsIdentity(const CXFORM& cx)
{
    return cx.aMult == 256 && cx.rMult == 256 && cx.gMult == 256 && cx.bMult == 256 && cx.aAdd == 0 && cx.rAdd == 0
        && cx.gAdd == 0 && cx.bAdd == 0;
}

// acc then own, channel by channel: mul := acc.mul x own.mul >> 8,
// add := acc.add + (acc.mul x own.add >> 8).
void ConcatColor(CXFORM& acc, const CXFORM& own)
{
    if (IsIdentity(acc)) {
        acc = own;
        return;
    }
    auto channel = [](int16_t& mul, int16_t& add, int16_t ownMul, int16_t ownAdd) {
        const int32_t m = mul;
        add = Saturate16(int32_t(add) + ((m * ownAdd) >> 8));
        mul = Saturate16((m * ownMul) >> 8);
    };
    channel(acc.aMult, acc.aAdd, own.aMult, own.aAdd);
    channel(acc.rMult, acc.rAdd, own.rMult, own.rAdd);
    channel(acc.gMult, acc.gAdd, own.gMult, own.gAdd);
    channel(acc.bMult, acc.bAdd, own.bMult, own.bAdd);
    acc.flags = 0;
    if (acc.aMult != 256 || acc.rMult != 256 || acc.gMult != 256 || acc.bMult != 256)
        acc.flags |= kCxformHasMult;
    if (acc.aAdd || acc.rAdd || acc.gAdd || acc.bAdd)
        acc.flags |= kCxformHasAdd;
}

void UnionMapped(const MATRIX& m, const SRECT& own, SRECT* out)
{
    if (RectIsEmpty(own))
        return;
    SRECT mapped;
    MatrixTransformRect(m, own, mapped);
    RectUnion(*out, mapped, *out);
}

} // namespace

void SObject::UpdateCachedTransform()
{
    if (MatrixFloatContext(m_player)) {
        if (!MatrixIsFloat(m_matrix))
            MatrixToFloat(m_matrix);
        const double a = MatrixGetA(m_matrix), b = MatrixGetB(m_matrix);
        const double c = MatrixGetC(m_matrix), d = MatrixGetD(m_matrix);
        m_xScale = std::sqrt(a * a + b * b) * 100.0;
        m_yScale = std::sqrt(c * c + d * d) * 100.0;
        m_xAxisAngle = AxisAngle(b, a);
        m_yAxisAngle = AxisAngle(-c, d);
    } else {
        // 16.16 coefficients: lengths in the same units, scales in percent.
        const double a = m_matrix.a, b = m_matrix.b, c = m_matrix.c, d = m_matrix.d;
        m_xScale = std::sqrt(a * a + b * b) * 100.0 / 65536.0;
        m_yScale = std::sqrt(c * c + d * d) * 100.0 / 65536.0;
        m_xAxisAngle = FixedAtan2Degrees(m_matrix.b, m_matrix.a, 16, 16);
        m_yAxisAngle = FixedAtan2Degrees(WrapNeg(m_matrix.c), m_matrix.d, 16, 16);
    }
    m_rotation = m_xAxisAngle / 65536.0;
}

void SObject::SetMatrix(const MATRIX& m)
{
    m_matrix = m;
    if (m_thread && m_thread->m_owner && m_thread->m_owner->GetSwfVersion() <= 8)
        return;
    m_rotation = 0;
    m_xAxisAngle = m_yAxisAngle = 0;
    m_xScale = m_yScale = 100;
    const double a = MatrixGetA(m), b = MatrixGetB(m);
    double c = MatrixGetC(m), d = MatrixGetD(m);
    // A pure scale along one axis reads its scale straight from the matrix.
    if (b == 0 && c == 0 && d == 1) {
        m_xScale = a * 100.0;
        return;
    }
    if (a == 1 && b == 0 && c == 0) {
        m_yScale = d * 100.0;
        return;
    }
    m_xScale = std::sqrt(a * a + b * b) * 100.0;
    m_yScale = std::sqrt(c * c + d * d) * 100.0;
    if (a * d - b * c < 0) {
        m_yScale = -m_yScale;
        c = -c;
        d = -d;
    }
    m_rotation = std::atan2(b, a) * 180.0 / kPi;
    m_xAxisAngle = AxisAngle(b, a);
    m_yAxisAngle = AxisAngle(-c, d);
}

void SObject::GetBoundsUnder(const MATRIX* matrix, SRECT* out, bool useIdentity, bool drawnForm, bool skipChildren)
{
    (void)drawnForm;
    RectSetEmpty(*out);
    MATRIX top;
    if (useIdentity || !matrix)
        MatrixIdentity(top, m_player);
    else
        top = *matrix;
    UnionMapped(top, OwnBounds(this), out);
    if (skipChildren || !m_firstChild)
        return;
    // The matrix of each level of the walk, on the heap: the tree may be
    // as deep as memory allows.
    int32_t capacity = 16;
    auto* levels = static_cast<MATRIX*>(vxAllocFlags(sizeof(MATRIX) * size_t(capacity), VXgc::kAllocCanFail));
    if (!levels)
        return;
    levels[0] = top;
    int32_t level = 1;
    SObject* obj = m_firstChild;
    while (obj) {
        if (level == capacity) {
            const int32_t grown = capacity * 2;
            auto* more = static_cast<MATRIX*>(vxAllocFlags(sizeof(MATRIX) * size_t(grown), VXgc::kAllocCanFail));
            if (!more)
                break; // what was gathered so far stands
            std::copy(levels, levels + capacity, more);
            vxFree(levels);
            levels = more;
            capacity = grown;
        }
        MATRIX own = obj->m_matrix;
        MatrixConcat(own, levels[level - 1], levels[level]);
        UnionMapped(levels[level], OwnBounds(obj), out);
        if (obj->m_firstChild) {
            obj = obj->m_firstChild;
            level++;
            continue;
        }
        while (obj != this && !obj->m_nextSibling) {
            obj = obj->m_parent;
            level--;
        }
        obj = obj == this ? nullptr : obj->m_nextSibling.value();
    }
    vxFree(levels);
}

void SObject::GetGlobalColorTransform(CXFORM* out) const
{
    *out = CXFORM{0, 256, 0, 256, 0, 256, 0, 256, 0};
    // The ancestors below the list's root, applied from the top down; the
    // chain is gathered on the heap, whatever its length.
    const SObject* root = GetDisplayList() ? GetDisplayList()->m_root.value() : nullptr;
    int32_t count = 0;
    for (const SObject* a = m_parent; a && a != root && a->m_parent; a = a->m_parent)
        count++;
    if (count > 0) {
        auto* chain = static_cast<const SObject**>(vxAllocFlags(sizeof(SObject*) * size_t(count), VXgc::kAllocCanFail));
        if (chain) {
            int32_t i = count;
            for (const SObject* a = m_parent; i > 0; a = a->m_parent)
                chain[--i] = a;
            for (i = 0; i < count; i++)
                ConcatColor(*out, chain[i]->Aux()->colorTransform);
            vxFree(chain);
        }
    }
    ConcatColor(*out, Aux()->colorTransform);
}

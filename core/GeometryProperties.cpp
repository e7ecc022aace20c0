// The classic scale, rotation and size properties: one decomposed value
// changed and the matrix rebuilt from the scales, the rotation and the
// skew. Conversions of script numbers to 16.16 go through the checked
// helper: NaN gives 0 and values out of range the indefinite integer,
// never undefined behaviour.

#include "core/DisplayObject.h"

#include "core/CorePlayer.h"
#include "core/FixedTrig.h"
#include "core/Matrix.h"

#include <cmath>

namespace {

enum GeometryProperty : int {
    kPropXScale = 2,
    kPropYScale = 3,
    kPropWidth = 8,
    kPropHeight = 9,
    kPropRotation = 10,
};

int32_t ToFixed(double v) { return std::isnan(v) ? 0 : TruncateToInt(v); }

int32_t FixedProduct(int32_t u, int32_t v) { return int32_t((int64_t(u) * v + 0x8000) >> 16); }

// The object's size in its parent's space, in pixels.
void Size(const SObject* obj, double& width, double& height)
{
    SRECT r;
    obj->GetTreeBounds(obj->m_matrix, r);
    if (RectIsEmpty(r)) {
        width = height = 0;
        return;
    }
    width = (double(r.xmax) - r.xmin) / 20;
    height = (double(r.ymax) - r.ymin) / 20;
}

void BuildMatrix(SObject* obj, int32_t sx, int32_t sy, int32_t r)
{
    const int32_t k = int32_t(int64_t(obj->m_yAxisAngle) - obj->m_xAxisAngle);
    const int32_t rk = int32_t(int64_t(r) + k);
    const int32_t a = FixedProduct(FixedCosDegrees(r, 16, 16), sx);
    const int32_t b = FixedProduct(FixedSinDegrees(r, 16, 16), sx);
    const int32_t c = -FixedProduct(FixedSinDegrees(rk, 16, 16), sy);
    const int32_t d = FixedProduct(FixedCosDegrees(rk, 16, 16), sy);
    MATRIX& m = obj->m_matrix;
    if (obj->m_player->IsSwf8OrLaterContext()) {
        m.a = MatrixWord(FixedToFloat(a));
        m.b = MatrixWord(FixedToFloat(b));
        m.c = MatrixWord(FixedToFloat(c));
        m.d = MatrixWord(FixedToFloat(d));
        m.isFloat = 1;
    } else {
        m.a = a;
        m.b = b;
        m.c = c;
        m.d = d;
        m.isFloat = 0;
    }
}

} // namespace

void SObject::SetGeometryProperty(int property, double value)
{
    double oldWidth = 0, oldHeight = 0;
    const bool size = property == kPropWidth || property == kPropHeight;
    switch (property) {
    case kPropXScale:
        m_xScale = value;
        break;
    case kPropYScale:
        m_yScale = value;
        break;
    case kPropRotation:
        m_rotation = value;
        break;
    case kPropWidth:
    case kPropHeight: {
        // The scales that give the requested size, measured against the
        // unscaled (rotated and skewed) object.
        Size(this, oldWidth, oldHeight);
        BuildMatrix(this, 0x10000, 0x10000, ToFixed(m_rotation * 65536));
        double w0, h0;
        Size(this, w0, h0);
        if (property == kPropWidth) {
            m_xScale = w0 == 0 ? 0 : value / w0 * 100;
            m_yScale = h0 == 0 ? 0 : oldHeight / h0 * 100;
        } else {
            m_xScale = w0 == 0 ? 0 : oldWidth / w0 * 100;
            m_yScale = h0 == 0 ? 0 : value / h0 * 100;
        }
        break;
    }
    default:
        break;
    }
    BuildMatrix(this, ToFixed(m_xScale / 100 * 65536), ToFixed(m_yScale / 100 * 65536), ToFixed(m_rotation * 65536));
    if (size) {
        double width, height;
        Size(this, width, height);
        if ((property == kPropWidth ? width : height) != (property == kPropWidth ? oldWidth : oldHeight))
            Modify(kObjChanged, nullptr);
    }
}

// The cached rotation, axis angles and scales of a display object, derived
// from its matrix whenever the matrix changes (the script properties read
// them). Products of coefficients with 65536 go through the checked
// conversion: a NaN or out-of-range coefficient gives its defined value,
// never undefined behaviour.

#include "core/CorePlayer.h"
#include "core/DisplayObject.h"
#include "core/FixedTrig.h"
#include "core/Matrix.h"
#include "core/ScriptPlayer.h"

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979312;

// An angle in 16.16 degrees of the vector (x, y), given in coefficients.
int32_t AxisAngle(double y, double x)
{
    return FixedAtan2Degrees(NearestInt(y * 65536.0), NearestInt(x * 65536.0), 16, 16);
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

#include "tervinx/builtin/MathClass.h"

#include "tervinx/base/BugCompatibility.h"
#include "tervinx/runtime/AtomConversions.h"
#include "tervinx/runtime/AvmCore.h"
#include "tervinx/runtime/Toplevel.h"

#include <cmath>

namespace tervinx {

namespace {

bool isPositiveZero(double d)
{
    return d == 0 && !std::signbit(d);
}

bool isNegativeZero(double d)
{
    return d == 0 && std::signbit(d);
}

} // namespace

MathClass::MathClass(VTable* cvtable)
    : ClassClosure(cvtable)
{
    // Seeded from the platform's non-deterministic source as well as the
    // clock, so content cannot replay the sequence from its start time.
    RandomState::init(&m_seed);
}

MathClass::~MathClass()
{
    m_seed.state = m_seed.mask = m_seed.range = 0;
}

Atom MathClass::call(int32_t, Atom*)
{
    toplevel()->throwTypeError(1075);
}

Atom MathClass::construct(int32_t, Atom*)
{
    toplevel()->throwTypeError(1076);
}

double MathClass::_min(double x, double y)
{
    if (std::isnan(x))
        return x;
    if (std::isnan(y))
        return y;
    if (x < y)
        return x;
    if (isNegativeZero(x) && y == 0) {
        const BugCompatibility* compat = core()->currentBugCompatibility();
        return compat && compat->bit(kBugCompat_MinMaxSignedZero) ? x : y;
    }
    return y;
}

double MathClass::_max(double x, double y)
{
    if (std::isnan(x))
        return x;
    if (std::isnan(y))
        return y;
    if (x > y)
        return x;
    if (isPositiveZero(x) && y == 0) {
        const BugCompatibility* compat = core()->currentBugCompatibility();
        return compat && compat->bit(kBugCompat_MinMaxSignedZero) ? x : y;
    }
    return y;
}

double MathClass::abs(double x) { return std::fabs(x); }
double MathClass::acos(double x) { return std::acos(x); }
double MathClass::asin(double x) { return std::asin(x); }
double MathClass::atan(double x) { return std::atan(x); }
double MathClass::ceil(double x) { return std::ceil(x); }
double MathClass::cos(double x) { return std::cos(x); }
double MathClass::exp(double x) { return std::exp(x); }
double MathClass::floor(double x) { return std::floor(x); }
double MathClass::log(double x) { return std::log(x); }
double MathClass::sin(double x) { return std::sin(x); }
double MathClass::sqrt(double x) { return std::sqrt(x); }
double MathClass::tan(double x) { return std::tan(x); }
double MathClass::atan2(double y, double x) { return std::atan2(y, x); }
double MathClass::pow(double x, double y) { return Math_pow(x, y); }

double MathClass::round(double x)
{
    // The sum is a double before the floor: 0.49999999999999994 + 0.5 is 1.
    volatile double sum = x + 0.5;
    return std::floor(sum);
}

double MathClass::max(double x, double y, Atom* rest, uint32_t restCount)
{
    if (std::isnan(x))
        return x;
    if (std::isnan(y))
        return y;
    double best = (x < y || (x == 0 && isPositiveZero(y))) ? y : x;
    for (uint32_t i = 0; i < restCount; i++) {
        double d = number(rest[i]);
        if (std::isnan(d))
            return d;
        if (d > best || (best == 0 && isPositiveZero(d)))
            best = d;
    }
    return best;
}

double MathClass::min(double x, double y, Atom* rest, uint32_t restCount)
{
    if (std::isnan(x))
        return x;
    if (std::isnan(y))
        return y;
    double best = (x > y || (x == 0 && isNegativeZero(y))) ? y : x;
    for (uint32_t i = 0; i < restCount; i++) {
        double d = number(rest[i]);
        if (std::isnan(d))
            return d;
        if (d < best || (best == 0 && isNegativeZero(d)))
            best = d;
    }
    return best;
}

double MathClass::random()
{
    return RandomState::nextDouble(&m_seed);
}

} // namespace tervinx

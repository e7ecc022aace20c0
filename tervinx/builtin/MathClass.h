#pragma once

// The class object of Math: the natives of its static functions and the
// generator behind random.

#include "tervinx/base/MathUtils.h"
#include "tervinx/runtime/ClassClosure.h"

#include <cstdint>

namespace tervinx {

// Compatibility bit of the running code: _max and _min order signed zeros
// (+0 above -0) as max and min do.
constexpr int32_t kBugCompat_MinMaxSignedZero = 7;

class MathClass : public ClassClosure {
public:
    explicit MathClass(VTable* cvtable);
    ~MathClass() override;

    // TypeError 1075 and 1076.
    Atom call(int32_t argc, Atom* argv) override;
    Atom construct(int32_t argc, Atom* argv) override;

    // ---- natives
    double _min(double x, double y);
    double _max(double x, double y);
    double abs(double x);
    double acos(double x);
    double asin(double x);
    double atan(double x);
    double ceil(double x);
    double cos(double x);
    double exp(double x);
    double floor(double x);
    double log(double x);
    double round(double x);
    double sin(double x);
    double sqrt(double x);
    double tan(double x);
    double atan2(double y, double x);
    double pow(double x, double y);
    double max(double x, double y, Atom* rest, uint32_t restCount);
    double min(double x, double y, Atom* rest, uint32_t restCount);
    double random();

private:
    RandomState m_seed;
};

} // namespace tervinx

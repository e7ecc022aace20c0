// Matrix operations against independently computed expectations (exact
// integers for fixed mode, numpy float32 for float mode), plus the
// documented cases.

#include "core/Matrix.h"

#include "GeometryVectors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

namespace {

MATRIX Make(const int32_t w[7]) { return {w[0], w[1], w[2], w[3], w[4], w[5], w[6]}; }

MATRIX Fixed(int32_t a, int32_t b, int32_t c, int32_t d, int32_t tx = 0, int32_t ty = 0)
{
    return {a, b, c, d, tx, ty, 0};
}

MATRIX Float(float a, float b, float c, float d, int32_t tx = 0, int32_t ty = 0)
{
    return {MatrixWord(a), MatrixWord(b), MatrixWord(c), MatrixWord(d), tx, ty, 1};
}

std::string Show(const MATRIX& m)
{
    return std::to_string(m.a) + " " + std::to_string(m.b) + " " + std::to_string(m.c) + " " +
           std::to_string(m.d) + " " + std::to_string(m.tx) + " " + std::to_string(m.ty) + " " +
           std::to_string(m.isFloat);
}

// Bit-for-bit, mode word included.
::testing::AssertionResult SameMatrix(const MATRIX& got, const MATRIX& want)
{
    if (std::memcmp(&got, &want, sizeof(MATRIX)) == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << Show(got) << ", want " << Show(want);
}

bool SameRect(const SRECT& a, const int32_t b[4])
{
    return a.xmin == b[0] && a.xmax == b[1] && a.ymin == b[2] && a.ymax == b[3];
}

// A stand-in for the player: only the question the matrix code asks.
struct ContentPlayer {
    bool swf8;
    bool IsSwf8OrLaterContext() const { return swf8; }
};

TEST(Matrix, TransformsMatchReference)
{
    for (const PointCase& c : kPointCases) {
        const MATRIX m = Make(c.m);
        SPOINT p = {c.x, c.y};
        MatrixTransformPoint(m, p, p);
        EXPECT_EQ(p.x, c.out[0]) << Show(m);
        EXPECT_EQ(p.y, c.out[1]) << Show(m);
        EXPECT_EQ(MatrixTransformLength(m, c.x), c.length) << Show(m);
    }
    for (const PointFCase& c : kPointFCases) {
        SPOINTF p = {std::bit_cast<float>(c.x), std::bit_cast<float>(c.y)};
        MatrixTransformPointF(Make(c.m), p, p);
        EXPECT_EQ(MatrixWord(p.x), c.outX) << Show(Make(c.m));
        EXPECT_EQ(MatrixWord(p.y), c.outY) << Show(Make(c.m));
    }
    for (const RectCase& c : kRectCases) {
        SRECT r = {c.src[0], c.src[1], c.src[2], c.src[3]};
        MatrixTransformRect(Make(c.m), r, r);
        EXPECT_TRUE(SameRect(r, c.dst)) << Show(Make(c.m)) << " rect " << c.src[0];
    }
}

TEST(Matrix, ConcatMatchesReference)
{
    for (const ConcatCase& c : kConcatCases) {
        MATRIX m1 = Make(c.m1), m2 = Make(c.m2), out;
        MATRIX f;
        MatrixConcatToFloat(m1, m2, f, c.snap);
        EXPECT_TRUE(SameMatrix(f, Make(c.toFloat))) << "to float of " << Show(m1) << " | " << Show(m2);
        EXPECT_TRUE(SameMatrix(m1, Make(c.m1))) << "operand changed by ConcatToFloat";
        MatrixConcat(m1, m2, out);
        EXPECT_TRUE(SameMatrix(out, Make(c.out))) << Show(Make(c.m1)) << " | " << Show(Make(c.m2));
        EXPECT_TRUE(SameMatrix(m1, Make(c.m1After)));
        EXPECT_TRUE(SameMatrix(m2, Make(c.m2After)));
        // out may be an operand.
        m1 = Make(c.m1);
        m2 = Make(c.m2);
        MatrixConcat(m1, m2, m1);
        EXPECT_TRUE(SameMatrix(m1, Make(c.out)));
    }
}

TEST(Matrix, InvertAndMapRectMatchReference)
{
    for (const InvertCase& c : kInvertCases) {
        MATRIX out;
        EXPECT_EQ(MatrixInvert(Make(c.m), out), c.ok) << Show(Make(c.m));
        EXPECT_TRUE(SameMatrix(out, Make(c.out))) << Show(Make(c.m));
    }
    for (const MapRectCase& c : kMapRectCases) {
        MATRIX m;
        MatrixMapRect({c.from[0], c.from[1], c.from[2], c.from[3]}, {c.to[0], c.to[1], c.to[2], c.to[3]}, m,
                      c.floatMode);
        EXPECT_TRUE(SameMatrix(m, Make(c.out)));
    }
}

TEST(Matrix, CoefficientSettersRoundDifferently)
{
    for (const CoefCase& c : kCoefCases) {
        MATRIX m = Fixed(0, 0, 0, 0);
        MatrixSetA(m, c.value);
        EXPECT_EQ(m.a, c.setA) << c.value;
        MatrixSet(m, c.value, 0, 0, 0, 0, 0);
        EXPECT_EQ(m.a, c.set) << c.value;
    }
    MATRIX m = Fixed(0, 0, 0, 0);
    MatrixSet(m, 0.99999, 0, 0, 0, 0, 0);
    EXPECT_EQ(m.a, 65535);
    MatrixSet(m, 1.5 / 65536, 0, 0, 0, 0, 0);
    EXPECT_EQ(m.a, 1);
    MatrixSetA(m, 1.5 / 65536);
    EXPECT_EQ(m.a, 2);
    m = Float(0, 0, 0, 0);
    MatrixSetC(m, 0.1);
    EXPECT_EQ(MatrixGetC(m), double(0.1f));
    EXPECT_EQ(MatrixGetA(Fixed(0x18000, 0, 0, 0)), 1.5);
}

TEST(Matrix, ModeFollowsPlayerContent)
{
    const ContentPlayer old = {false}, modern = {true};
    const ContentPlayer* none = nullptr;
    MATRIX m;
    MatrixIdentity(m, none);
    EXPECT_TRUE(SameMatrix(m, Fixed(0x10000, 0, 0, 0x10000)));
    MatrixIdentity(m, &old);
    EXPECT_TRUE(SameMatrix(m, Fixed(0x10000, 0, 0, 0x10000)));
    MatrixIdentity(m, &modern);
    EXPECT_TRUE(SameMatrix(m, Float(1, 0, 0, 1)));
    MatrixSetTranslation(5, -6, m, &modern);
    EXPECT_TRUE(SameMatrix(m, Float(1, 0, 0, 1, 5, -6)));
    // A singular inverse is an identity in the player's mode.
    MATRIX out;
    EXPECT_FALSE(MatrixInvert(Fixed(0, 0, 0, 0), out, &modern));
    EXPECT_TRUE(SameMatrix(out, Float(1, 0, 0, 1)));
    EXPECT_FALSE(MatrixInvert(Float(0, 0, 0, 0), out, &old));
    EXPECT_TRUE(SameMatrix(out, Fixed(0x10000, 0, 0, 0x10000)));
    MATRIX a = Fixed(0x10000, 0, 0, 0x20000), b = Float(1, 0, 0, 2);
    EXPECT_TRUE(MatrixNearlyEqualLinear(a, b, 0, &modern));
    EXPECT_TRUE(MatrixIsFloat(a));
}

TEST(Matrix, DocumentedCases)
{
    MATRIX out;
    EXPECT_TRUE(MatrixInvert(Float(2, 0, 0, 4, 100, 200), out));
    EXPECT_TRUE(SameMatrix(out, Float(0.5f, 0, 0, 0.25f, -50, -50)));

    MATRIX r90, rm90, inv;
    MatrixSetRotation(90 << 16, r90);
    MatrixSetRotation(-(90 << 16), rm90);
    EXPECT_TRUE(MatrixInvert(r90, inv));
    EXPECT_TRUE(MatrixNearlyEqual(inv, rm90, 1)) << Show(inv);

    MATRIX id = Fixed(0x10000, 0, 0, 0x10000), m = Fixed(0x12345, 0x2345, -0x3456, 0x9876, 77, -88);
    MatrixConcat(id, m, out);
    EXPECT_TRUE(SameMatrix(out, m));
    MATRIX fx = Fixed(0x10000, 0, 0, 0x10000), fl = Float(2, 0, 0, 2);
    MatrixConcat(fx, fl, out);
    EXPECT_TRUE(MatrixIsFloat(fx) && MatrixIsFloat(fl) && MatrixIsFloat(out));

    SRECT rect = {0, 20, 0, 20};
    MATRIX rot45;
    MatrixSetRotation(45 << 16, rot45);
    MatrixTransformRect(rot45, rect, rect);
    EXPECT_EQ(rect.xmin, -14);
    EXPECT_EQ(rect.xmax, 14);
    EXPECT_EQ(rect.ymin, 0);
    EXPECT_EQ(rect.ymax, 28);
    SRECT empty;
    RectSetEmpty(empty);
    MatrixTransformRect(rot45, empty, rect);
    EXPECT_TRUE(RectIsEmpty(rect));

    EXPECT_EQ(MatrixTransformLength(Float(0.001f, 0, 0, 0.001f), 1), 1);

    // Translations of 10.5 and -10.5 after the second matrix.
    MATRIX scaleHalf = Float(0.5f, 0, 0, 0.5f, 0, 0);
    MATRIX from21 = Float(1, 0, 0, 1, 21, -21);
    MatrixConcatToFloat(from21, scaleHalf, out, true);
    EXPECT_EQ(out.tx, 11);
    EXPECT_EQ(out.ty, -10);
    MatrixConcatToFloat(from21, scaleHalf, out, false);
    EXPECT_EQ(out.tx, 10); // ties to even
    EXPECT_EQ(out.ty, -10);
}

TEST(Matrix, Decompose)
{
    int32_t scales[2], rotation;
    uint8_t skew = 9;
    MATRIX m;
    MatrixSetRotation(30 << 16, m);
    MatrixDecompose(m, scales, rotation, &skew);
    EXPECT_NEAR(scales[0], 0x10000, 2);
    EXPECT_NEAR(scales[1], 0x10000, 2);
    EXPECT_NEAR(rotation, 30 << 16, 8);
    EXPECT_EQ(skew, 0);
    MatrixDecompose(Float(1, 0, 0.5f, 1), scales, rotation, &skew);
    EXPECT_EQ(skew, 1);
    MatrixDecompose(Float(2, 0, 0, 3), scales, rotation, nullptr);
    EXPECT_EQ(scales[0], 0x20000);
    EXPECT_EQ(scales[1], 0x30000);
    EXPECT_EQ(rotation, 0);
}

TEST(Matrix, TestsAndComparisons)
{
    EXPECT_TRUE(MatrixIsIdentity(Fixed(0x10000, 0, 0, 0x10000)));
    EXPECT_TRUE(MatrixIsIdentity(Float(1, -0.0f, 0, 1)));
    EXPECT_FALSE(MatrixIsIdentity(Float(1, 0, 0, 1, 1, 0)));
    EXPECT_TRUE(MatrixIsPositiveScale(Fixed(5, 16, -16, 7)));
    EXPECT_FALSE(MatrixIsPositiveScale(Fixed(5, 17, 0, 7)));
    EXPECT_TRUE(MatrixIsPositiveScale(Float(2, 0.000244140625f, 0, 3)));
    EXPECT_FALSE(MatrixIsPositiveScale(Float(2, 0.0003f, 0, 3)));
    EXPECT_TRUE(MatrixIsNearIdentity(Fixed(65520, 0, 0, 65552, 999, 999)));
    EXPECT_FALSE(MatrixIsNearIdentity(Fixed(65519, 0, 0, 65536)));
    EXPECT_TRUE(MatrixIsRotatedOrSkewed(Fixed(1, 1, 0, 1)));
    EXPECT_FALSE(MatrixIsRotatedOrSkewed(Fixed(0, 1, 1, 0)));
    EXPECT_FALSE(MatrixIsRotatedOrSkewed(Float(2, -0.0f, 0, 2)));
    // Raw 32-bit words far apart are not "nearly equal" through wrap-around.
    EXPECT_FALSE(MatrixNearlyEqual(Fixed(INT32_MAX, 0, 0, 0), Fixed(INT32_MIN, 0, 0, 0), 1));
    EXPECT_TRUE(MatrixNearlyEqual(Fixed(10, 0, 0, 0, 5), Fixed(12, 0, 0, 0, 3), 2));
    MATRIX fixedHalf = Fixed(0x8000, 0, 0, 0x8000, 3, 4);
    EXPECT_TRUE(MatrixNearlyEqualTo(Float(0.5f, 0, 0, 0.5f, 3, 4), fixedHalf, 0));
    EXPECT_TRUE(MatrixIsFloat(fixedHalf));
    EXPECT_FALSE(MatrixNearlyEqualF(Float(std::numeric_limits<float>::quiet_NaN(), 0, 0, 0),
                                    Float(std::numeric_limits<float>::quiet_NaN(), 0, 0, 0), 1));
}

} // namespace

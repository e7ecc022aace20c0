#pragma once

// Operations on the 2-D affine MATRIX: building, reading and writing
// coefficients, switching between 16.16 fixed mode and float mode,
// transforming points, lengths and rectangles, concatenating, inverting,
// comparing and decomposing. Float arithmetic is single precision rounded
// after every step in the written order (the build forbids contraction into
// fused multiply-add), so results are bit-exact.
//
// Operations that build a new matrix take the player whose content decides
// the mode: float for SWF 8 and later (Player::IsSwf8OrLaterContext), fixed
// without a player. They are templates on the player type so that geometry
// does not need the player's definition; the forms without a player argument
// build fixed matrices.

#include "core/Geometry.h"

#include <bit>

inline bool MatrixIsFloat(const MATRIX& m) { return (m.isFloat & 1) != 0; }
inline float MatrixCoef(int32_t word) { return std::bit_cast<float>(word); }
inline int32_t MatrixWord(float coef) { return std::bit_cast<int32_t>(coef); }

template <class Player>
inline bool MatrixFloatContext(Player* player)
{
    return player != nullptr && player->IsSwf8OrLaterContext();
}

// Building and setting coefficients.
void MatrixIdentity(MATRIX& m, bool floatMode = false);
void MatrixSetTranslation(int32_t tx, int32_t ty, MATRIX& m, bool floatMode = false);
void MatrixSetScale(int32_t sx, int32_t sy, MATRIX& m);
void MatrixSetScaleF(float sx, float sy, MATRIX& m);
// angle in degrees, 16.16.
void MatrixSetRotation(int32_t angle, MATRIX& m);
void MatrixSetRotationF(float angle, MATRIX& m);
void MatrixMapRect(const SRECT& from, const SRECT& to, MATRIX& m, bool floatMode = false);
// Stores in m's current mode: fixed truncates x*65536 in double.
void MatrixSet(MATRIX& m, double a, double b, double c, double d, int32_t tx, int32_t ty);
double MatrixGetA(const MATRIX& m);
double MatrixGetB(const MATRIX& m);
double MatrixGetC(const MATRIX& m);
double MatrixGetD(const MATRIX& m);
// One coefficient in m's current mode: fixed rounds float(x)*65536 to nearest.
void MatrixSetA(MATRIX& m, double value);
void MatrixSetB(MATRIX& m, double value);
void MatrixSetC(MATRIX& m, double value);
void MatrixSetD(MATRIX& m, double value);
// In place; the caller guarantees the mode it converts from.
void MatrixToFloat(MATRIX& m);
void MatrixToFixed(MATRIX& m);

// Tests and comparisons.
bool MatrixIsIdentity(const MATRIX& m);
bool MatrixIsPositiveScale(const MATRIX& m);
bool MatrixIsNearIdentity(const MATRIX& m);
bool MatrixIsRotatedOrSkewed(const MATRIX& m);
bool MatrixNearlyEqual(const MATRIX& m1, const MATRIX& m2, int32_t tolerance);
bool MatrixNearlyEqualF(const MATRIX& m1, const MATRIX& m2, float tolerance);
// Converts m2 in place to m1's mode first.
bool MatrixNearlyEqualTo(const MATRIX& m1, MATRIX& m2, int32_t tolerance);
// Converts both in place to the chosen mode; translation is not compared.
bool MatrixNearlyEqualLinear(MATRIX& m1, MATRIX& m2, int32_t tolerance, bool floatMode = false);

// Transforming; out may be the input.
void MatrixTransformPoint(const MATRIX& m, const SPOINT& p, SPOINT& out);
void MatrixTransformPointF(const MATRIX& m, const SPOINTF& p, SPOINTF& out);
void MatrixDeltaTransformPoint(const MATRIX& m, const SPOINT& p, SPOINT& out);
// A positive length never comes out below 1, so line widths never vanish.
int32_t MatrixTransformLength(const MATRIX& m, int32_t length);
void MatrixTransformRect(const MATRIX& m, const SRECT& src, SRECT& dst);

// m1 then m2. Fixed operands of a mixed pair are converted to float in place.
void MatrixConcat(MATRIX& m1, MATRIX& m2, MATRIX& out);
// m1 then m2 in float mode, operands unchanged; snap rounds halves up.
void MatrixConcatToFloat(const MATRIX& m1, const MATRIX& m2, MATRIX& out, bool snap);
// False and an identity in out for a singular m; out must not be m.
bool MatrixInvert(const MATRIX& m, MATRIX& out, bool floatMode = false);
// scales: x and y scale as 16.16; rotation in degrees as 16.16; hasSkew may
// be null.
void MatrixDecompose(const MATRIX& m, int32_t scales[2], int32_t& rotation, uint8_t* hasSkew);

// The forms whose mode the player's content decides.
template <class Player>
inline void MatrixIdentity(MATRIX& m, Player* player)
{
    MatrixIdentity(m, MatrixFloatContext(player));
}

template <class Player>
inline void MatrixSetTranslation(int32_t tx, int32_t ty, MATRIX& m, Player* player)
{
    MatrixSetTranslation(tx, ty, m, MatrixFloatContext(player));
}

template <class Player>
inline void MatrixMapRect(const SRECT& from, const SRECT& to, MATRIX& m, Player* player)
{
    MatrixMapRect(from, to, m, MatrixFloatContext(player));
}

template <class Player>
inline bool MatrixInvert(const MATRIX& m, MATRIX& out, Player* player)
{
    return MatrixInvert(m, out, MatrixFloatContext(player));
}

template <class Player>
inline bool MatrixNearlyEqualLinear(MATRIX& m1, MATRIX& m2, int32_t tolerance, Player* player)
{
    return MatrixNearlyEqualLinear(m1, m2, tolerance, MatrixFloatContext(player));
}

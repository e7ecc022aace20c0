#pragma once

// The colour transform a placement carries: the movie reader fills it, the
// display list keeps it and painting applies it. Multipliers are 8.8 fixed
// point (256 = 1.0); adds are in colour units (-255 .. 255 meaningful).

#include <cstddef>
#include <cstdint>

struct CXFORM {
    int32_t flags; // kCxformHasMult | kCxformHasAdd
    int16_t aMult;
    int16_t aAdd;
    int16_t rMult;
    int16_t rAdd;
    int16_t gMult;
    int16_t gAdd;
    int16_t bMult;
    int16_t bAdd;
};

constexpr int32_t kCxformHasMult = 1 << 0;
constexpr int32_t kCxformHasAdd = 1 << 1;

static_assert(sizeof(CXFORM) == 20);
static_assert(offsetof(CXFORM, aMult) == 4 && offsetof(CXFORM, bAdd) == 18);

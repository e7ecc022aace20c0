#pragma once

// Gradient fills: the 257-entry colour ramps built from a gradient's stops
// (in sRGB or linear RGB), the fill preparation that maps device pixels
// into gradient space, and the per-pixel ramp index of linear, radial and
// focal gradients with their spread modes.

#include "core/Geometry.h"
#include "core/GradientRampCache.h"

#include <cstdint>

class RColor;
struct GradientFillRecord;

// Fills ramp[0..256] with premultiplied 0xAARRGGBB colours; the low two
// bits of record.spread select linear-RGB interpolation (1).
void BuildGradientRamp(const GradientRecord& record, uint32_t* ramp);
// The three colour bytes of a pixel (bytes 0..2) in place; alpha untouched.
void SrgbToLinear(uint8_t* pixel);
void LinearToSrgb(uint8_t* pixel);

// Raw index to ramp index by spread mode (0 pad, 1 reflect, 2 repeat).
int32_t GradientSpread(int64_t raw, int spreadMode);

// Builds the painting state of a gradient node: its ramp (from the player's
// shared cache, or private without a player) and the device-to-gradient
// matrix from the fill's gradient-square-to-device-pixel matrix. False when
// no ramp could be made or the matrix cannot be inverted; the node then
// paints its solid lanes.
bool BuildGradientCache(RColor* colour, const MATRIX& fillToDevice);

// The ramp colour at the centre of device pixel (x, y).
uint32_t GradientColourAt(const GradientFillRecord& record, int32_t x, int32_t y);

#pragma once

// Bitmap fills: the painting state of a bitmap node (a use of its pixels
// and the device-to-texel mapping) and the colour at a device pixel,
// sampled nearest or bilinear, clamped at the edges or repeated.

#include "core/Geometry.h"

#include <cstdint>

class RColor;
struct BitmapFillRecord;

// bitmapToDevice maps texel coordinates to device pixels. False when the
// bitmap cannot give pixels or the matrix cannot be inverted; the node then
// paints its (transparent) solid lanes.
bool BuildBitmapCache(RColor* colour, const MATRIX& bitmapToDevice);
// Premultiplied 0xAARRGGBB at the centre of device pixel (x, y).
uint32_t BitmapColourAt(const BitmapFillRecord& record, int32_t x, int32_t y);

#pragma once

// The full-screen picture: where a frame of srcW x srcH lands on a screen of
// W x H (one scale for both axes, centred, the rest letterbox bars), and the
// bilinear 16.16 scaling into that place.

#include <cstdint>

struct FullScreenPlacement {
    int32_t offX, offY;
    int32_t dstW, dstH;
    double scale;
};

// Scale and centred place in double precision; false for an empty source
// or screen.
bool ComputeFullScreenPlacement(int32_t srcW, int32_t srcH, int32_t screenW, int32_t screenH,
                                FullScreenPlacement* out);

// Scales srcW x srcH pixels into dstW x dstH pixels of dst. Steps and
// positions are 64-bit 16.16 values chosen so that the right and lower
// neighbours of every sample lie inside the source. Sizes of 2 pixels or
// less in any direction are not scaled (false).
bool ScaleBilinear32(const uint8_t* src, int64_t srcRowBytes, int32_t srcW, int32_t srcH, uint8_t* dst,
                     int64_t dstRowBytes, int32_t dstW, int32_t dstH);
bool ScaleBilinear565(const uint8_t* src, int64_t srcRowBytes, int32_t srcW, int32_t srcH, uint8_t* dst,
                      int64_t dstRowBytes, int32_t dstW, int32_t dstH);

#pragma once

// The player's bitmap-size limit as the image decoders apply it to sizes
// read from a file.

#include <cstdint>

class CorePlayer;

// Without a player (header-only use in tools and fuzzers) only sizes no
// player would ever allow are refused.
bool ImageSizeAllowed(CorePlayer* player, int64_t width, int64_t height);

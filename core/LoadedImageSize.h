#pragma once

// The pixel size of a loaded image, read from its header, for the synthetic
// movie that wraps it. PNG from its IHDR chunk, GIF from its logical screen,
// JPEG from its first frame header (SOFn). The full decoders read the same
// fields; this reads nothing else.

#include "core/SwfWriter.h"

#include <cstdint>

// False when the header cannot be read or gives a side of 0.
bool ReadLoadedImageSize(LoadedImageKind kind, const uint8_t* data, int32_t length, int32_t* width, int32_t* height);

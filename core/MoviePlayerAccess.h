#pragma once

// The player object as the movie code includes it: the geometry types come
// from the geometry library, so the player's own stand-ins stay out.

#include "core/Geometry.h"

#ifndef VIREO_GEOMETRY_TYPES
#define VIREO_GEOMETRY_TYPES 1
#endif
#include "core/CorePlayer.h"

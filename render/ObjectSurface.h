#pragma once

// The render record of display objects: a render target that objects share
// with their parent (the display list's screen target at the root) and
// hold a reference on while they keep edges built on its raster. Cached
// surfaces of their own (cache as bitmap, filters, 3-D states) will derive
// their off-screen targets from it; until then every object draws into its
// display list's screen target.

#include "render/RenderTarget.h"

class ObjectSurface : public RenderTarget {
public:
    using RenderTarget::RenderTarget;

    // No object has a cached surface of its own yet: none is ever active.
    bool IsActive() const { return false; }
};

#include "core/ImageSizeLimit.h"

#include "core/CorePlayer.h"

bool ImageSizeAllowed(CorePlayer* player, int64_t width, int64_t height)
{
    // No rule of the player admits a side near 2^30, and its own byte count
    // (width x height x 4 in 64 bits) would overflow for such sides.
    constexpr int64_t kNoPlayerAllowsSide = int64_t(1) << 30;
    if (width <= 0 || height <= 0 || width >= kNoPlayerAllowsSide || height >= kNoPlayerAllowsSide)
        return false;
    return !player || player->IsBitmapSizeAllowed(int(width), int(height));
}

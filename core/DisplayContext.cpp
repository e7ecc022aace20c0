#include "core/DisplayContext.h"

#include "core/CorePlayer.h"
#include "core/View.h"
#include "render/PixelBuffer.h"

DisplayGPULock::DisplayGPULock(DisplayContext* owner)
    : m_owner(owner)
{
    m_mutex.InitRecursive();
}

DisplayGPULock::~DisplayGPULock()
{
    m_mutex.Destroy();
}

DisplayContext::DisplayContext(coreplayer::View* view)
    : m_view(view)
    , m_lock(new DisplayGPULock(this))
{
}

DisplayContext::~DisplayContext()
{
    delete m_lock;
}

bool DisplayContext::NeedsResize(const SPOINT& size, const SPOINT& targetSize)
{
    (void)size;
    if (m_forceResize)
        return true;
    PixelBuffer* surface = GetSurface();
    if (!surface)
        return true;
    return targetSize.x != surface->width || targetSize.y != surface->height;
}

int32_t DisplayContext::ComputeLetterbox(SRECT* stageRect, SRECT* destRect, SRECT* bars, SPOINT* screenSize)
{
    CorePlayer* player = m_view ? m_view->GetPlayer() : nullptr;
    PixelBuffer* surface = GetSurface();
    if (!player || !surface)
        return 0;
    SPOINT screen = player->GetFullScreenSize();
    if (screenSize)
        *screenSize = screen;
    // The picture shown: the content's full-screen source rectangle, else the
    // whole back buffer.
    SRECT source = player->m_fullScreenSourceRect;
    if (RectIsEmpty(source) || source.xmax <= source.xmin || source.ymax <= source.ymin)
        source = {0, surface->width, 0, surface->height};
    if (stageRect)
        *stageRect = source;
    int64_t sw = source.xmax - source.xmin;
    int64_t sh = source.ymax - source.ymin;
    if (screen.x <= 0 || screen.y <= 0 || sw <= 0 || sh <= 0)
        return 0;
    // Fit by the smaller ratio, compared without division: sw/sh against
    // screen.x/screen.y.
    SRECT dest;
    int32_t count = 0;
    SRECT barRects[2];
    if (sw * screen.y >= sh * screen.x) {
        int32_t h = int32_t(sh * screen.x / sw);
        int32_t top = (screen.y - h) / 2;
        dest = {0, screen.x, top, top + h};
        if (top > 0)
            barRects[count++] = {0, screen.x, 0, top};
        if (top + h < screen.y)
            barRects[count++] = {0, screen.x, top + h, screen.y};
    } else {
        int32_t w = int32_t(sw * screen.y / sh);
        int32_t left = (screen.x - w) / 2;
        dest = {left, left + w, 0, screen.y};
        if (left > 0)
            barRects[count++] = {0, left, 0, screen.y};
        if (left + w < screen.x)
            barRects[count++] = {left + w, screen.x, 0, screen.y};
    }
    if (destRect)
        *destRect = dest;
    for (int32_t i = 0; bars && i < count; i++)
        bars[i] = barRects[i];
    return count;
}

bool DisplayContext::MapKind(int32_t frameType, int32_t* code)
{
    static const int32_t kPlaneCodes[9] = {0, 16, 1, 17, 2, 18, 3, 19, 6};
    if (frameType < 0 || frameType > 8)
        return false;
    if (code)
        *code = kPlaneCodes[frameType];
    return true;
}

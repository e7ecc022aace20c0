#include "core/View.h"

#include "core/CorePlayer.h"
#include "core/DisplayList.h"
#include "core/ScriptPlayer.h"
#include "core/ViewEntry.h"

namespace coreplayer {

void View::UpdateScaling(int repaint)
{
    DisplayList* list = m_displayList;
    if (!m_player || !list)
        return;
    SRECT frame = {0, 0, 0, 0};
    if (m_player->m_rootPlayer)
        frame = m_player->m_rootPlayer->m_frameRect;
    SRECT window;
    GetViewportRect(&window);
    uint32_t flags = list->m_scaling;
    if (IsFullScreen() && !RectIsEmpty(m_player->m_fullScreenSourceRect)) {
        // The content's source rectangle fills the screen unscaled.
        m_player->ClampFullScreenSourceRect();
        window = m_player->m_fullScreenSourceRect;
        flags = kScaleSourceRect | kScaleNoScale;
    }
    if (!RectIsEmpty(m_player->m_zoomRect) && (flags & kScaleModeMask) != kScaleNoScale)
        frame = m_player->m_zoomRect;
    // Anti-aliasing follows the quality: LOW 1, MEDIUM 2, HIGH 4 subpixels.
    const int shift = m_player->m_quality <= 0 ? 0 : m_player->m_quality >= 2 ? 2 : 1;
    list->SetStageMatrix(frame, window, shift, flags);

    if (repaint == kRepaintFull) {
        list->InvalidateAll();
        SRECT whole;
        GetWindowRect(&whole);
        if (!RectIsEmpty(whole))
            m_client->InvalidateRect(whole);
    } else if (repaint == kRepaintInvalidate) {
        list->InvalidateAll();
    }
}

void View::ResetZoom()
{
    DisplayList* list = m_displayList;
    if (!m_player || !list)
        return;
    if ((list->m_scaling & kScaleModeMask) == kScaleNoScale)
        list->m_scaling = (list->m_scaling & ~uint32_t(kScaleModeMask)) | kScaleShowAll;
    RectSetEmpty(m_player->m_zoomRect);
    UpdateScaling(kRepaintInvalidate);
}

void View::ZoomToWindow()
{
    DisplayList* list = m_displayList;
    if (!m_player || !list)
        return;
    RectSetEmpty(m_player->m_zoomRect);
    list->m_scaling = (list->m_scaling & ~uint32_t(kScaleModeMask)) | kScaleNoScale;
    UpdateScaling(kRepaintInvalidate);
}

bool View::DispatchFullScreen(bool fullScreen)
{
    // The script VM's full-screen event on the Stage and the classic Stage
    // listeners' onFullScreen come with those subsystems; the entry still
    // refuses a player that should terminate.
    return RunEntry([&] {
        (void)fullScreen;
        return true;
    });
}

} // namespace coreplayer

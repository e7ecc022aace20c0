#include "shell/linux/window/WindowGeometry.h"

#include <algorithm>

int32_t WindowGeometry::KindOf(uint32_t state)
{
    if (state & kIconified)
        return 1;
    return (state & kMaximized) ? 2 : 0;
}

void WindowGeometry::OnConfigure(int32_t x, int32_t y, int32_t width, int32_t height, bool force)
{
    const FrameExtents& e = extents;
    // A position off every monitor that held the window is not believed.
    const WindowRect candidate = {x - e.left, x + width + e.right, y - e.top, y + height + e.bottom};
    const WindowRect box = m_host->MonitorsMeeting(outer);
    const bool meets = candidate.xmin < box.xmax && box.xmin < candidate.xmax && candidate.ymin < box.ymax
                       && box.ymin < candidate.ymax;
    if (!meets) {
        x = m_lastX;
        y = m_lastY;
    }
    const int32_t kind = KindOf(state);
    bool extentsOnly = false;
    if (x == m_lastX && y == m_lastY) {
        if (width == m_lastWidth && height == m_lastHeight && kind == m_lastKind) {
            if (e == m_lastExtents)
                return;
            extentsOnly = true;
        }
    }
    if (width <= 0 || height <= 0 || (!m_host->IsVisible() && !force))
        return;
    m_lastX = x;
    m_lastY = y;
    m_lastWidth = width;
    m_lastHeight = height;
    m_lastExtents = e;
    m_lastKind = kind;

    bool tell = true;
    bool stateDue = false;
    if (!force && !extentsOnly) {
        if (m_configureExpected && m_stateFirst) {
            m_configureExpected = false;
            tell = false;
            stateDue = true;
        } else if (state & (kMaximized | kFullScreen)) {
            if (m_unmaximizeOwn) {
                m_unmaximizeOwn = false;
            } else {
                m_configureExpected = true;
                m_stateFirst = false;
            }
            tell = false;
        }
    }
    tell = tell && m_host->IsVisible();

    const WindowRect newOuter = {x - e.left, x + width + e.right, y - e.top, y + height + e.bottom};
    const WindowRect newClient = {x, x + width, y, y + height};
    const bool moved = newOuter.xmin != outer.xmin || newOuter.ymin != outer.ymin || newClient.xmin != client.xmin
                       || newClient.ymin != client.ymin;
    const bool resized = (newOuter.xmax - newOuter.xmin) != (outer.xmax - outer.xmin)
                         || (newOuter.ymax - newOuter.ymin) != (outer.ymax - outer.ymin)
                         || (newClient.xmax - newClient.xmin) != (client.xmax - client.xmin)
                         || (newClient.ymax - newClient.ymin) != (client.ymax - client.ymin);
    outer = newOuter;
    client = newClient;
    if (stateDue)
        ProcessStateChange(pending);
    if (tell && (moved || resized))
        m_host->OnMovedOrResized(moved, resized, client);
}

void WindowGeometry::OnWindowState(uint32_t newState)
{
    if (newState == state)
        return;
    const uint32_t oldState = state;
    state = newState;
    const bool visible = m_host->IsVisible();
    if (visible && !(oldState & kIconified) && !(newState & kIconified)) {
        // Back to normal after its configure came first: done now.
        if (!(newState & (kMaximized | kFullScreen)) && m_configureExpected && !m_stateFirst) {
            ProcessStateChange(newState);
            return;
        }
        // Otherwise the configure that goes with the change finishes it.
        m_configureExpected = true;
        m_stateFirst = true;
        pending = newState;
        m_host->Nudge();
        return;
    }
    if (!visible && !(newState & kIconified)) {
        // No configure comes for a hidden window: the geometry it keeps is
        // applied as one.
        extents = m_host->ReadExtents();
        OnConfigure(client.xmin, client.ymin, client.xmax - client.xmin, client.ymax - client.ymin, true);
    }
    ProcessStateChange(newState);
}

void WindowGeometry::ProcessStateChange(uint32_t newState)
{
    m_configureExpected = false;
    const uint32_t oldState = lastProcessed;
    const bool fullScreenChanged = (oldState ^ newState) & kFullScreen;
    lastProcessed = state;
    if (KindOf(oldState) == KindOf(newState) && !fullScreenChanged)
        return;
    extents = m_host->ReadExtents();
    OnConfigure(client.xmin, client.ymin, client.xmax - client.xmin, client.ymax - client.ymin, true);
    m_host->OnStateChange(oldState, newState);
}

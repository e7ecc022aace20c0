#include "shell/linux/display/UnixViewClient.h"

#include "core/CorePlayer.h"
#include "core/DisplayList.h"
#include "core/View.h"
#include "shell/linux/display/CoreEntry.h"
#include "shell/linux/display/UnixDisplayContext.h"
#include "shell/linux/ui/Cursors.h"
#include "shell/linux/ui/KeyTranslation.h"

#include <gdk/gdkkeysyms.h>
#include <gdk/gdkx.h>

#include <algorithm>

#include <unordered_set>

namespace {

// Clients alive now; main thread only.
std::unordered_set<const UnixViewClient*>& LiveClients()
{
    static std::unordered_set<const UnixViewClient*> clients;
    return clients;
}

// Set when a leave was judged spurious (the pointer went onto a child window
// or a grab began): the enter that follows is swallowed.
bool s_ignoreNextEnter = false;

constexpr int kWheelStep = 3;

} // namespace

UnixViewClient::UnixViewClient(coreplayer::View* view, ViewHostWindow* window, GtkWidget* topWidget,
                               GtkWidget* layout)
    : ViewClient(view), m_window(window), m_topWidget(topWidget), m_layout(layout)
{
    LiveClients().insert(this);
}

UnixViewClient::~UnixViewClient()
{
    LiveClients().erase(this);
    m_topWidget = nullptr;
    m_layout = nullptr;
}

UnixViewClient* UnixViewClient::ForView(coreplayer::View* view)
{
    if (!view)
        return nullptr;
    auto* client = static_cast<UnixViewClient*>(view->GetViewClient());
    return LiveClients().count(client) ? client : nullptr;
}

bool UnixViewClient::SetIMEEnabled(bool enabled)
{
    // No input-method bridge yet: the flag is kept for the view.
    m_imeEnabled = enabled;
    return true;
}

bool UnixViewClient::IsFullScreen() { return m_window && m_window->IsFullScreen(); }

bool UnixViewClient::SetFullScreen(bool fullScreen, bool interactive)
{
    if (m_window)
        m_window->SetFullScreen(fullScreen, interactive);
    // A refused request (no window manager offers full screen) is not
    // recorded as made.
    const bool refused = fullScreen && !IsFullScreen();
    m_fullScreenRequested = fullScreen && !refused;
    m_fullScreenInteractive = interactive && !refused;
    return !refused;
}

void UnixViewClient::ApplyFullScreen(bool on)
{
    if (m_window)
        m_window->SetFullScreenState(on, true);
}

GdkWindow* UnixViewClient::GetDrawingWindow() const
{
    if (!m_layout || !gtk_widget_get_realized(m_layout))
        return nullptr;
    return gtk_layout_get_bin_window(GTK_LAYOUT(m_layout));
}

void UnixViewClient::GetDrawingOrigin(int32_t* x, int32_t* y) const
{
    gint ox = 0, oy = 0;
    if (GdkWindow* window = GetDrawingWindow())
        gdk_window_get_origin(window, &ox, &oy);
    *x = ox;
    *y = oy;
}

void UnixViewClient::SetBackgroundColor(const uint8_t* rgb)
{
    GdkWindow* drawing = GetDrawingWindow();
    if (!rgb || !drawing || !m_topWidget)
        return;
    // Channels widened by shifting, without replicating the low byte.
    GdkColor colour = {0, guint16(rgb[0] << 8), guint16(rgb[1] << 8), guint16(rgb[2] << 8)};
    gtk_widget_modify_bg(m_topWidget, GTK_STATE_NORMAL, &colour);
    // The drawing window clears nothing by itself: without a display context
    // the background is painted here.
    GdkGC* gc = gdk_gc_new(drawing);
    if (!gc)
        return;
    gdk_gc_set_rgb_fg_color(gc, &colour);
    gdk_draw_rectangle(drawing, gc, TRUE, 0, 0, gdk_window_get_width(drawing), gdk_window_get_height(drawing));
    g_object_unref(gc);
}

void UnixViewClient::GetContentSize(SRECT* out)
{
    int32_t width = 0, height = 0;
    if (m_window)
        m_window->GetContentSize(&width, &height);
    *out = {0, width, 0, height};
}

void UnixViewClient::InvalidateRect(const SRECT& rect)
{
    GdkWindow* window = GetDrawingWindow();
    if (!window)
        return;
    if (RectIsEmpty(rect)) {
        gdk_window_invalidate_rect(window, nullptr, FALSE);
        return;
    }
    // Clipped to the window in 64 bits: dirty rectangles may reach far
    // outside it.
    const int64_t width = gdk_window_get_width(window), height = gdk_window_get_height(window);
    const int64_t x0 = std::max<int64_t>(rect.xmin, 0), y0 = std::max<int64_t>(rect.ymin, 0);
    const int64_t x1 = std::min<int64_t>(rect.xmax, width), y1 = std::min<int64_t>(rect.ymax, height);
    if (x0 >= x1 || y0 >= y1)
        return;
    GdkRectangle area = {int(x0), int(y0), int(x1 - x0), int(y1 - y0)};
    gdk_window_invalidate_rect(window, &area, FALSE);
}

bool UnixViewClient::GetScreenContentRect(SRECT* out)
{
    GetContentSize(out);
    int32_t x = 0, y = 0;
    GetDrawingOrigin(&x, &y);
    out->xmin += x;
    out->xmax += x;
    out->ymin += y;
    out->ymax += y;
    return true;
}

void UnixViewClient::GetScreenFrame(SPOINT* origin, SRECT* frame)
{
    *origin = {0, 0};
    *frame = {0, 0, 0, 0};
    GdkWindow* top = m_topWidget ? gtk_widget_get_window(m_topWidget) : nullptr;
    GdkScreen* screen = top ? gdk_window_get_screen(top) : gdk_screen_get_default();
    if (!screen)
        return;
    GdkRectangle monitor = {0, 0, gdk_screen_get_width(screen), gdk_screen_get_height(screen)};
    if (top && gdk_screen_get_n_monitors(screen) > 0)
        gdk_screen_get_monitor_geometry(screen, gdk_screen_get_monitor_at_window(screen, top), &monitor);
    *frame = {monitor.x, monitor.x + monitor.width, monitor.y, monitor.y + monitor.height};
    if (IsFullScreen()) {
        *origin = {monitor.x, monitor.y};
    } else if (top) {
        gint x = 0, y = 0;
        gdk_window_get_root_origin(top, &x, &y);
        *origin = {x, y};
    }
}

DisplayContext* UnixViewClient::CreateDisplayContext(int32_t kind, uint32_t, const SPOINT&,
                                                     const SPOINT& surfaceSize)
{
    if (kind == coreplayer::kDisplayContextHardware)
        return nullptr;
    GdkVisual* visual = gdk_visual_get_system();
    if (!visual)
        return nullptr;
    const int32_t format = gdk_visual_get_depth(visual) >= 24 ? UnixSurfaces::kFormatBgra : UnixSurfaces::kFormatRgb565;
    auto* image = new GdkImageDisplayContext(m_view, surfaceSize.x, surfaceSize.y, format);
    if (image->Initialize())
        return image;
    delete image;
    // The pixbuf holds four bytes a pixel at every depth; GDK converts them
    // for the visual.
    auto* pixbuf = new GdkDisplayContext(m_view, surfaceSize.x, surfaceSize.y, UnixSurfaces::kFormatBgra);
    if (pixbuf->Initialize())
        return pixbuf;
    delete pixbuf;
    return nullptr;
}

PixelBuffer* UnixViewClient::CreateSharedSurface(int32_t width, int32_t height, int32_t format, uint32_t flags)
{
    return GdkBitmapSurface::Make(m_view, width, height, format, flags);
}

bool UnixViewClient::OnExpose(const SRECT& rect)
{
    coreplayer::View* view = m_view;
    if (!view || !GetDrawingWindow() || RectIsEmpty(rect))
        return false;
    RunInCore(view->GetPlayer(), view, [&] {
        if (DisplayList* list = view->GetDisplayList())
            list->InvalidateRect(rect);
        view->Paint(&rect, view->IsFullScreen());
    });
    return false;
}

bool UnixViewClient::OnKeyEvent(bool isPress, uint32_t keyval, uint32_t state, int textLength)
{
    coreplayer::View* view = m_view;
    if (m_window && m_window->IsFullScreen()) {
        const bool leaveKey = keyval == GDK_Escape || ((keyval == 'f' || keyval == 'F') && (state & GDK_CONTROL_MASK));
        if (isPress && leaveKey && !m_window->TrapsAllKeys()) {
            SetFullScreen(false, false);
            return true;
        }
        if (!IsFullScreenRequested())
            return false;
    }
    CorePlayer* player = view ? view->GetPlayer() : nullptr;
    if (!player)
        return false;
    const bool restricted = IsFullScreen();
    RunInCore(player, view, [&] {
        InputEventScope input(player);
        TranslatedKey key;
        if (!UnixKeys::Translate(keyval, state, textLength, player->GetExecutingSwfVersion(), false, &key))
            return;
        const VireoKey vireoKey = UnixKeys::ToVireoKey(key, isPress);
        const bool passes = !restricted || UnixKeys::PassesRestrictedMode(key);
        if (isPress && !restricted) {
            view->HandleKeyDown(vireoKey);
            view->HandleKeyEvent(vireoKey, false);
        } else if (isPress && passes) {
            view->HandleKeyDown(vireoKey);
        } else if (!isPress && passes) {
            view->HandleKeyUp(vireoKey);
        }
    });
    return true;
}

bool UnixViewClient::OnMotion(int32_t x, int32_t y)
{
    coreplayer::View* view = m_view;
    CorePlayer* player = view ? view->GetPlayer() : nullptr;
    if (!player)
        return false;
    if (m_window)
        m_window->MapFullScreenPoint(x, y, &x, &y);
    if (x == m_lastMotion.x && y == m_lastMotion.y)
        return false;
    m_lastMotion = {x, y};
    RunInCore(player, view, [&] {
        player->SetSystemCursor(view->UpdateMouseCursor());
        view->HandleMouseMove(x, y, false);
    });
    return false;
}

bool UnixViewClient::OnButton(bool isPress, uint32_t button, int32_t x, int32_t y, uint32_t time)
{
    coreplayer::View* view = m_view;
    CorePlayer* player = view ? view->GetPlayer() : nullptr;
    if (!player)
        return false;
    if (m_window)
        m_window->MapFullScreenPoint(x, y, &x, &y);
    // Only button 1 reaches the view: the middle button's paste waits for
    // the clipboard and the right button's menu for the context menu.
    if (button != 1)
        return false;
    RunInCore(player, view, [&] {
        InputEventScope input(player);
        if (isPress) {
            view->HandleMouseDown(x, y, -1);
            m_buttonPressed = true;
            m_buttonX = x;
            m_buttonY = y;
            m_buttonTime = time;
        } else {
            view->HandleMouseUp(x, y, -1);
            m_buttonPressed = false;
        }
    });
    return false;
}

bool UnixViewClient::OnScroll(int32_t x, int32_t y, int direction)
{
    coreplayer::View* view = m_view;
    CorePlayer* player = view ? view->GetPlayer() : nullptr;
    if (!player)
        return true;
    const int32_t delta = direction == 0 ? kWheelStep : direction == 1 ? -kWheelStep : 0;
    if (m_window)
        m_window->MapFullScreenPoint(x, y, &x, &y);
    // The view takes 16-bit positions: far-away points are clamped, never
    // wrapped round to the other side.
    x = std::clamp<int32_t>(x, INT16_MIN, INT16_MAX);
    y = std::clamp<int32_t>(y, INT16_MIN, INT16_MAX);
    RunInCore(player, view, [&] { view->HandleMouseWheel(delta, x, y); });
    return true;
}

bool UnixViewClient::OnCrossing(bool entering)
{
    coreplayer::View* view = m_view;
    CorePlayer* player = view ? view->GetPlayer() : nullptr;
    GdkWindow* drawing = GetDrawingWindow();
    if (entering) {
        if (s_ignoreNextEnter) {
            s_ignoreNextEnter = false;
            return false;
        }
        if (!player)
            return false;
        if (drawing)
            UnixCursors::InstallStandardCursors(UnixCursors::GdkXDisplay(), GDK_WINDOW_XID(drawing));
        RunInCore(player, view, [&] { view->HandlePointerCrossing(false); });
        return false;
    }
    if (!player)
        return false;
    bool spurious = false;
    if (drawing) {
        gint x = 0, y = 0, rootX = 0, rootY = 0;
        gdk_window_get_pointer(drawing, &x, &y, nullptr);
        GdkWindow* under = gdk_display_get_window_at_pointer(gdk_window_get_display(drawing), &rootX, &rootY);
        int32_t width = 0, height = 0;
        if (m_window)
            m_window->GetContentSize(&width, &height);
        spurious = x > 0 && x < width && y > 0 && y < height && under == drawing;
    }
    s_ignoreNextEnter = spurious;
    RunInCore(player, view, [&] { view->HandlePointerCrossing(!spurious); });
    return false;
}

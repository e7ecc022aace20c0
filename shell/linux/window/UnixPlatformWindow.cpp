#include "shell/linux/window/UnixPlatformWindow.h"

#include "core/CorePlayer.h"
#include "core/DisplayList.h"
#include "core/View.h"
#include "shell/linux/display/CoreEntry.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;

// Four format-32 CARDINAL items of a property another client wrote, read
// as the C longs Xlib hands them out as; false for any other type, format
// or a shorter list.
bool ReadCardinals(Display* display, Window window, Atom property, long out[4])
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 4, False, XA_CARDINAL, &type, &format, &count, &after, &data)
            != Success
        || !data)
        return false;
    const bool ok = type == XA_CARDINAL && format == 32 && count >= 4;
    if (ok)
        for (int i = 0; i < 4; i++)
            out[i] = reinterpret_cast<const long*>(data)[i];
    XFree(data);
    return ok;
}

// The 4 items {x, y, width, height} of the first desktop in _NET_WORKAREA,
// written by another client: the type must be CARDINAL, the format 32 and
// there must be at least 4 items. Format-32 items arrive as C longs (8
// bytes on x86-64). Negative sizes, or sizes beyond the screen, are ignored.
bool ReadWorkAreaProperty(GdkScreen* screen, WorkArea* out)
{
    GdkDisplay* display = gdk_screen_get_display(screen);
    long items[4];
    if (!ReadCardinals(GDK_DISPLAY_XDISPLAY(display), GDK_WINDOW_XID(gdk_screen_get_root_window(screen)),
                       gdk_x11_get_xatom_by_name_for_display(display, "_NET_WORKAREA"), items))
        return false;
    const long screenW = gdk_screen_get_width(screen), screenH = gdk_screen_get_height(screen);
    if (items[0] < 0 || items[1] < 0 || items[2] <= 0 || items[3] <= 0 || items[0] + items[2] > screenW
        || items[1] + items[3] > screenH)
        return false;
    *out = {int32_t(items[0]), int32_t(items[1]), int32_t(items[2]), int32_t(items[3])};
    return true;
}

} // namespace

bool ReadFrameExtentsProperty(GdkWindow* window, FrameExtents* out)
{
    if (!window)
        return false;
    GdkDisplay* display = gdk_window_get_display(window);
    GdkScreen* screen = gdk_window_get_screen(window);
    long items[4];
    if (!ReadCardinals(GDK_DISPLAY_XDISPLAY(display), GDK_WINDOW_XID(window),
                       gdk_x11_get_xatom_by_name_for_display(display, "_NET_FRAME_EXTENTS"), items))
        return false;
    // left, right, top, bottom: none negative, none beyond the screen.
    const long limits[4] = {gdk_screen_get_width(screen), gdk_screen_get_width(screen),
                            gdk_screen_get_height(screen), gdk_screen_get_height(screen)};
    for (int i = 0; i < 4; i++)
        if (items[i] < 0 || items[i] > limits[i])
            return false;
    *out = {int32_t(items[0]), int32_t(items[1]), int32_t(items[2]), int32_t(items[3])};
    return true;
}

UnixPlatformWindow::UnixPlatformWindow(CorePlayer* player, coreplayer::View* view) : m_player(player), m_view(view)
{
    if (m_view)
        m_view->IncrementRef();
}

UnixPlatformWindow::~UnixPlatformWindow()
{
    DestroyWidgets();
    if (m_view) {
        if (UnixViewClient::ForView(m_view) == m_client && m_client)
            m_client->DetachWindow();
        if (DisplayList* list = m_view->GetDisplayList())
            if (list->m_platformWindow == this)
                list->m_platformWindow = nullptr;
        m_view->DecrementRef();
    }
}

void UnixPlatformWindow::Release()
{
    if (--m_refCount == 0)
        delete this;
}

bool UnixPlatformWindow::Create()
{
    m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    if (!m_window)
        return false;
    g_object_ref_sink(m_window);
    gtk_window_set_type_hint(GTK_WINDOW(m_window), GDK_WINDOW_TYPE_HINT_NORMAL);
    gtk_window_set_gravity(GTK_WINDOW(m_window), GDK_GRAVITY_STATIC);
    g_object_set_data(G_OBJECT(m_window), "platformWindow", this);
    gtk_widget_add_events(m_window, GDK_EXPOSURE_MASK | GDK_FOCUS_CHANGE_MASK);
    g_signal_connect(m_window, "destroy", G_CALLBACK(OnDestroyEvent), this);
    g_signal_connect(m_window, "delete-event", G_CALLBACK(OnDeleteEvent), this);
    g_signal_connect(m_window, "window-state-event", G_CALLBACK(OnWindowStateEvent), this);
    g_signal_connect(m_window, "configure-event", G_CALLBACK(OnConfigureEvent), this);

    m_box = gtk_vbox_new(FALSE, 0);
    m_layout = gtk_layout_new(nullptr, nullptr);
    if (!m_box || !m_layout)
        return true;
    gtk_widget_set_can_focus(m_layout, TRUE);
    gtk_widget_add_events(m_layout, GDK_EXPOSURE_MASK | GDK_POINTER_MOTION_MASK | GDK_POINTER_MOTION_HINT_MASK
                                        | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_KEY_PRESS_MASK
                                        | GDK_KEY_RELEASE_MASK | GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK
                                        | GDK_SCROLL_MASK);
    g_signal_connect(m_layout, "expose-event", G_CALLBACK(OnExposeEvent), this);
    g_signal_connect(m_layout, "key-press-event", G_CALLBACK(OnKeyEvent), this);
    g_signal_connect(m_layout, "key-release-event", G_CALLBACK(OnKeyEvent), this);
    g_signal_connect(m_layout, "motion-notify-event", G_CALLBACK(OnMotionEvent), this);
    g_signal_connect(m_layout, "button-press-event", G_CALLBACK(OnButtonEvent), this);
    g_signal_connect(m_layout, "button-release-event", G_CALLBACK(OnButtonEvent), this);
    g_signal_connect(m_layout, "scroll-event", G_CALLBACK(OnScrollEvent), this);
    g_signal_connect(m_layout, "enter-notify-event", G_CALLBACK(OnCrossingEvent), this);
    g_signal_connect(m_layout, "leave-notify-event", G_CALLBACK(OnCrossingEvent), this);
    gtk_box_pack_end(GTK_BOX(m_box), m_layout, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(m_window), m_box);
    gtk_widget_realize(m_window);
    gtk_widget_realize(m_box);
    gtk_widget_realize(m_layout);
    g_object_set_data(G_OBJECT(m_box), "platformWindow", this);
    g_object_set_data(G_OBJECT(m_layout), "platformWindow", this);
    // The display contexts cover every pixel: no background clearing (it
    // would show the background between an expose and its repaint), no double buffer.
    if (GdkWindow* w = gtk_widget_get_window(m_window))
        gdk_window_set_back_pixmap(w, nullptr, FALSE);
    // The drawing window is a real X window (GDK would otherwise draw it
    // inside the top-level one): cursors, pointer queries and the X tools
    // address it by its id.
    if (GdkWindow* w = gtk_layout_get_bin_window(GTK_LAYOUT(m_layout))) {
        gdk_window_ensure_native(w);
        gdk_window_set_back_pixmap(w, nullptr, FALSE);
    }
    gtk_widget_set_double_buffered(m_layout, FALSE);
    gtk_widget_show(m_layout);
    gtk_widget_show(m_box);
    gtk_window_set_default_size(GTK_WINDOW(m_window), kDefaultWidth, kDefaultHeight);
    gtk_window_set_title(GTK_WINDOW(m_window), "");
    // Until the first configure: the default size at the origin of the
    // first monitor.
    GdkScreen* screen = gtk_widget_get_screen(m_window);
    GdkRectangle first = {0, 0, 0, 0};
    if (screen && gdk_screen_get_n_monitors(screen) > 0)
        gdk_screen_get_monitor_geometry(screen, 0, &first);
    m_geometry.outer = {first.x, first.x + kDefaultWidth, first.y, first.y + kDefaultHeight};
    m_geometry.client = m_geometry.outer;

    if (m_view) {
        m_client = new UnixViewClient(m_view, this, m_window, m_layout);
        m_view->SetViewClient(m_client);
        if (DisplayList* list = m_view->GetDisplayList())
            list->m_platformWindow = this;
    }
    return true;
}

void UnixPlatformWindow::SetTitle(const char* title)
{
    if (m_window)
        gtk_window_set_title(GTK_WINDOW(m_window), title ? title : "");
}

WorkArea UnixPlatformWindow::GetWorkArea() const
{
    GdkScreen* screen = m_window ? gtk_widget_get_screen(m_window) : gdk_screen_get_default();
    if (!screen)
        return {0, 0, 1, 1};
    GdkRectangle monitor = {0, 0, gdk_screen_get_width(screen), gdk_screen_get_height(screen)};
    GdkWindow* gdkWindow = m_window ? gtk_widget_get_window(m_window) : nullptr;
    const int monitors = gdk_screen_get_n_monitors(screen);
    if (gdkWindow && monitors > 0)
        gdk_screen_get_monitor_geometry(screen, gdk_screen_get_monitor_at_window(screen, gdkWindow), &monitor);
    WorkArea area = {monitor.x, monitor.y, monitor.width, monitor.height};
    WorkArea fromProperty;
    if (monitors <= 1 && ReadWorkAreaProperty(screen, &fromProperty))
        area = fromProperty;
    return area;
}

void UnixPlatformWindow::SetSize(int32_t width, int32_t height)
{
    if (!m_window)
        return;
    // Content can ask for any size up to the largest stage: the window with
    // its frame stays inside the work area.
    const WorkArea area = GetWorkArea();
    const int32_t maxWidth = std::max(area.width - m_geometry.extents.left - m_geometry.extents.right, 1);
    const int32_t maxHeight = std::max(area.height - m_geometry.extents.top - m_geometry.extents.bottom, 1);
    width = std::clamp(width, 1, maxWidth);
    height = std::clamp(height, 1, maxHeight);
    gtk_window_set_default_size(GTK_WINDOW(m_window), width, height);
    gtk_window_resize(GTK_WINDOW(m_window), width, height);
}

void UnixPlatformWindow::Present()
{
    if (!m_window)
        return;
    gtk_widget_show(m_window);
    gtk_window_present(GTK_WINDOW(m_window));
}

void UnixPlatformWindow::GetContentSize(int32_t* width, int32_t* height)
{
    *width = 0;
    *height = 0;
    if (!m_layout || !gtk_widget_get_realized(m_layout))
        return;
    GtkAllocation allocation;
    gtk_widget_get_allocation(m_layout, &allocation);
    *width = std::max(allocation.width, 0);
    *height = std::max(allocation.height, 0);
}

void UnixPlatformWindow::UpdateFrameExtents() { m_geometry.extents = ReadExtents(); }

gboolean UnixPlatformWindow::OnConfigureEvent(GtkWidget*, GdkEventConfigure* event, gpointer data)
{
    auto* window = static_cast<UnixPlatformWindow*>(data);
    window->UpdateFrameExtents();
    if (event)
        window->m_geometry.OnConfigure(event->x, event->y, event->width, event->height, false);
    return FALSE;
}

bool UnixPlatformWindow::IsVisible() { return m_window && gtk_widget_get_visible(m_window); }

void UnixPlatformWindow::Nudge()
{
    GdkWindow* gdkWindow = m_window ? gtk_widget_get_window(m_window) : nullptr;
    if (!gdkWindow)
        return;
    // Setting the border width to what it is makes the server send a fresh
    // configure event.
    Display* display = GDK_WINDOW_XDISPLAY(gdkWindow);
    gdk_flush();
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, GDK_WINDOW_XID(gdkWindow), &attributes))
        XSetWindowBorderWidth(display, GDK_WINDOW_XID(gdkWindow), attributes.border_width);
    gdk_flush();
}

FrameExtents UnixPlatformWindow::ReadExtents()
{
    FrameExtents extents = m_geometry.extents;
    GdkWindow* gdkWindow = m_window ? gtk_widget_get_window(m_window) : nullptr;
    if (!gdkWindow || ReadFrameExtentsProperty(gdkWindow, &extents) || !IsVisible())
        return extents;
    // No property: measure the frame around the shown window.
    GdkRectangle frame;
    gdk_window_get_frame_extents(gdkWindow, &frame);
    gint x = 0, y = 0, width = 0, height = 0, depth = 0;
    gdk_window_get_geometry(gdkWindow, &x, &y, &width, &height, &depth);
    if (frame.width == width && frame.height == height) {
        extents = {0, 0, 0, 0};
    } else if (x != 0 || y != 0) {
        extents = {x, frame.width - width - x, y, frame.height - height - y};
    } else {
        const int32_t side = (frame.width - width) / 2;
        extents = {side, side, frame.height - height - side, side};
    }
    // A frame smaller than the window measures as none.
    if (extents.left < 0 || extents.right < 0 || extents.top < 0 || extents.bottom < 0)
        extents = {0, 0, 0, 0};
    return extents;
}

WindowRect UnixPlatformWindow::MonitorsMeeting(const WindowRect& rect)
{
    GdkScreen* screen = m_window ? gtk_widget_get_screen(m_window) : gdk_screen_get_default();
    WindowRect box = {0, 0, 0, 0};
    const int count = screen ? gdk_screen_get_n_monitors(screen) : 0;
    bool any = false;
    for (int i = 0; i < count; i++) {
        GdkRectangle m;
        gdk_screen_get_monitor_geometry(screen, i, &m);
        if (!(rect.xmin < m.x + m.width && m.x < rect.xmax && rect.ymin < m.y + m.height && m.y < rect.ymax))
            continue;
        const WindowRect bounds = {m.x, m.x + m.width, m.y, m.y + m.height};
        box = any ? WindowRect{std::min(box.xmin, bounds.xmin), std::max(box.xmax, bounds.xmax),
                               std::min(box.ymin, bounds.ymin), std::max(box.ymax, bounds.ymax)}
                  : bounds;
        any = true;
    }
    return box;
}

void UnixPlatformWindow::OnMovedOrResized(bool, bool resized, const WindowRect&)
{
    if (resized && m_client)
        m_client->InvalidateRect({kRectEmptyCoord, 0, 0, 0});
}

void UnixPlatformWindow::OnStateChange(uint32_t, uint32_t) {}

void UnixPlatformWindow::SetFullScreen(bool on, bool interactive)
{
    if (!m_window || (on == m_inFullScreen && interactive == m_fullScreenInteractive))
        return;
    // Without a window manager that offers full screen the request is
    // refused: the window would stay as it is while the core believed it
    // covered the screen.
    if (on && !m_inFullScreen
        && !gdk_x11_screen_supports_net_wm_hint(gtk_widget_get_screen(m_window),
                                                gdk_atom_intern_static_string("_NET_WM_STATE_FULLSCREEN")))
        return;
    m_fullScreenInteractive = on ? interactive : false;
    if (on != m_inFullScreen)
        SetFullScreenState(on, true);
    if (m_view)
        RunInCore(m_player, m_view, [&] { m_view->UpdateScaling(coreplayer::kRepaintInvalidate); });
}

void UnixPlatformWindow::SetFullScreenState(bool enter, bool askWindowSystem)
{
    m_fullScreenReported = enter;
    if (enter) {
        const WorkArea area = GetWorkArea();
        GdkScreen* screen = gtk_widget_get_screen(m_window);
        GdkRectangle monitor = {area.x, area.y, screen ? gdk_screen_get_width(screen) : area.width,
                                screen ? gdk_screen_get_height(screen) : area.height};
        if (screen && gdk_screen_get_n_monitors(screen) > 0 && gtk_widget_get_window(m_window))
            gdk_screen_get_monitor_geometry(
                screen, gdk_screen_get_monitor_at_window(screen, gtk_widget_get_window(m_window)), &monitor);
        if (askWindowSystem)
            gtk_window_fullscreen(GTK_WINDOW(m_window));
        if (m_player) {
            m_player->m_fullScreenWidth = monitor.width;
            m_player->m_fullScreenHeight = monitor.height;
        }
    } else if (askWindowSystem) {
        gtk_window_unfullscreen(GTK_WINDOW(m_window));
    }
    m_inFullScreen = enter;
    RunInCore(m_player, m_view, [&] { m_view->DispatchFullScreen(enter); });
}

void UnixPlatformWindow::Close()
{
    if (m_closed || m_closeTimer)
        return;
    if (m_client)
        m_client->SetLayout(nullptr);
    // The timeout holds a reference: the window object outlives it.
    AddRef();
    m_closeTimer = g_timeout_add(1, OnCloseTimeout, this);
}

gboolean UnixPlatformWindow::OnCloseTimeout(gpointer data)
{
    auto* window = static_cast<UnixPlatformWindow*>(data);
    window->m_closeTimer = 0;
    window->DestroyWidgets();
    window->Release();
    return FALSE;
}

void UnixPlatformWindow::DisconnectHandlers()
{
    if (m_window)
        g_signal_handlers_disconnect_matched(m_window, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
    if (m_layout)
        g_signal_handlers_disconnect_matched(m_layout, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
}

void UnixPlatformWindow::DestroyWidgets()
{
    // A pending close timer holds a reference: the destructor never meets
    // one, and an owner destroying the widgets first (holding a reference
    // of its own) takes the timer's back with it.
    if (m_closeTimer) {
        g_source_remove(m_closeTimer);
        m_closeTimer = 0;
        m_refCount--;
    }
    if (!m_window)
        return;
    DisconnectHandlers();
    if (m_client)
        m_client->SetLayout(nullptr);
    GtkWidget* window = m_window;
    m_window = nullptr;
    m_box = nullptr;
    m_layout = nullptr;
    m_closed = true;
    gtk_widget_destroy(window);
    g_object_unref(window);
    if (m_destroyCallback) {
        DestroyCallback callback = m_destroyCallback;
        m_destroyCallback = nullptr;
        callback(this, m_destroyData);
    }
}

gboolean UnixPlatformWindow::OnExposeEvent(GtkWidget*, GdkEventExpose* event, gpointer data)
{
    auto* window = static_cast<UnixPlatformWindow*>(data);
    if (!window->m_client || !event)
        return FALSE;
    // Only the drawing window's own exposes: the layout's outer window has
    // nothing of ours.
    if (event->window != window->m_client->GetDrawingWindow())
        return FALSE;
    const GdkRectangle& area = event->area;
    const SRECT rect = {area.x, area.x + area.width, area.y, area.y + area.height};
    return window->m_client->OnExpose(rect);
}

gboolean UnixPlatformWindow::OnKeyEvent(GtkWidget*, GdkEventKey* event, gpointer data)
{
    auto* window = static_cast<UnixPlatformWindow*>(data);
    if (!window->m_client || !event)
        return FALSE;
    return window->m_client->OnKeyEvent(event->type == GDK_KEY_PRESS, event->keyval, event->state, event->length);
}

gboolean UnixPlatformWindow::OnMotionEvent(GtkWidget*, GdkEventMotion* event, gpointer data)
{
    auto* window = static_cast<UnixPlatformWindow*>(data);
    if (!window->m_client || !event)
        return FALSE;
    gint x = gint(event->x), y = gint(event->y);
    // A motion hint carries no position of its own: ask for the current one
    // (which also asks the server for the next motion event).
    if (event->is_hint && window->m_layout)
        gdk_window_get_pointer(event->window, &x, &y, nullptr);
    return window->m_client->OnMotion(x, y);
}

gboolean UnixPlatformWindow::OnButtonEvent(GtkWidget* widget, GdkEventButton* event, gpointer data)
{
    auto* window = static_cast<UnixPlatformWindow*>(data);
    if (!window->m_client || !event)
        return FALSE;
    // Double and triple presses reach the view as the single presses GDK
    // also sends.
    if (event->type == GDK_2BUTTON_PRESS || event->type == GDK_3BUTTON_PRESS)
        return FALSE;
    const bool press = event->type == GDK_BUTTON_PRESS;
    if (press)
        gtk_widget_grab_focus(widget);
    return window->m_client->OnButton(press, event->button, gint(event->x), gint(event->y), event->time);
}

gboolean UnixPlatformWindow::OnScrollEvent(GtkWidget*, GdkEventScroll* event, gpointer data)
{
    auto* window = static_cast<UnixPlatformWindow*>(data);
    if (!window->m_client || !event)
        return FALSE;
    gint x = gint(event->x), y = gint(event->y);
    // An event of another window (a child, a grab) is placed by the pointer
    // relative to the top-level window, asked on GDK's own connection.
    if (event->window != window->m_client->GetDrawingWindow() && window->m_window) {
        if (GdkWindow* top = gtk_widget_get_window(window->m_window))
            gdk_window_get_pointer(top, &x, &y, nullptr);
    }
    return window->m_client->OnScroll(x, y, int(event->direction));
}

gboolean UnixPlatformWindow::OnCrossingEvent(GtkWidget*, GdkEventCrossing* event, gpointer data)
{
    auto* window = static_cast<UnixPlatformWindow*>(data);
    if (!window->m_client || !event)
        return FALSE;
    return window->m_client->OnCrossing(event->type == GDK_ENTER_NOTIFY);
}

void UnixPlatformWindow::MapFullScreenPoint(int32_t x, int32_t y, int32_t* outX, int32_t* outY)
{
    *outX = x;
    *outY = y;
    if (!m_inFullScreen || !m_player)
        return;
    const SPOINT full = m_player->GetFullScreenSize();
    int64_t sourceW = full.x, sourceH = full.y;
    const SRECT& r = m_player->m_fullScreenSourceRect;
    if (!RectIsEmpty(r)) {
        sourceW = int64_t(r.xmax) - r.xmin;
        sourceH = int64_t(r.ymax) - r.ymin;
        if (sourceW > full.x || sourceH > full.y) {
            sourceW = std::min<int64_t>(r.xmax, full.x) - std::max<int64_t>(r.xmin, 0);
            sourceH = std::min<int64_t>(r.ymax, full.y) - std::max<int64_t>(r.ymin, 0);
        }
    }
    if (sourceW <= 0 || sourceH <= 0)
        return;
    GdkScreen* screen = m_window ? gtk_widget_get_screen(m_window) : gdk_screen_get_default();
    if (!screen)
        return;
    GdkRectangle monitor = {0, 0, gdk_screen_get_width(screen), gdk_screen_get_height(screen)};
    if (GdkWindow* w = m_window ? gtk_widget_get_window(m_window) : nullptr)
        gdk_screen_get_monitor_geometry(screen, gdk_screen_get_monitor_at_window(screen, w), &monitor);
    if (monitor.width == sourceW && monitor.height == sourceH)
        return;
    const float sx = float(monitor.width) / float(sourceW);
    const float sy = float(monitor.height) / float(sourceH);
    if (sy > sx) {
        const int32_t offset = int32_t((monitor.height - std::lround(sourceH * sx)) / 2);
        *outX = int32_t(std::lround(x / sx));
        *outY = int32_t(std::lround((y - offset) / sx));
    } else {
        const int32_t offset = int32_t((monitor.width - std::lround(sourceW * sy)) / 2);
        *outX = int32_t(std::lround((x - offset) / sy));
        *outY = int32_t(std::lround(y / sy));
    }
}

gboolean UnixPlatformWindow::OnDeleteEvent(GtkWidget*, GdkEvent*, gpointer data)
{
    static_cast<UnixPlatformWindow*>(data)->Close();
    return FALSE;
}

void UnixPlatformWindow::OnDestroyEvent(GtkWidget*, gpointer data)
{
    // The user's close button: GTK destroys the widgets now, before the
    // deferred destruction runs.
    auto* window = static_cast<UnixPlatformWindow*>(data);
    window->DisconnectHandlers();
    window->m_closed = true;
    if (window->m_client)
        window->m_client->SetLayout(nullptr);
    GtkWidget* widget = window->m_window;
    window->m_window = nullptr;
    window->m_box = nullptr;
    window->m_layout = nullptr;
    if (widget)
        g_object_unref(widget);
    if (window->m_destroyCallback) {
        DestroyCallback callback = window->m_destroyCallback;
        window->m_destroyCallback = nullptr;
        callback(window, window->m_destroyData);
    }
}

gboolean UnixPlatformWindow::OnWindowStateEvent(GtkWidget*, GdkEventWindowState* event, gpointer data)
{
    auto* window = static_cast<UnixPlatformWindow*>(data);
    if (!event)
        return FALSE;
    window->m_geometry.OnWindowState(event->new_window_state);
    if (!(event->changed_mask & GDK_WINDOW_STATE_FULLSCREEN))
        return FALSE;
    const bool full = event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN;
    // A change the window manager made by itself (its own key) is told to
    // the core like one of ours.
    if (full != window->m_fullScreenReported) {
        window->SetFullScreenState(full, false);
        if (coreplayer::View* view = window->m_view)
            RunInCore(window->m_player, view, [&] { view->UpdateScaling(coreplayer::kRepaintInvalidate); });
    } else
        window->m_inFullScreen = full;
    return FALSE;
}

// ---- LinuxStandaloneWindow ------------------------------------------------------

GtkWidget* LinuxStandaloneWindow::CreateLocationBar(const char* label)
{
    if (!m_box || m_locationEntry)
        return m_locationEntry;
    m_locationBox = gtk_hbox_new(FALSE, 0);
    m_locationEntry = gtk_entry_new();
    if (!m_locationBox || !m_locationEntry)
        return nullptr;
    gtk_box_pack_start(GTK_BOX(m_box), m_locationBox, FALSE, FALSE, 0);
    if (label)
        gtk_box_pack_start(GTK_BOX(m_locationBox), gtk_label_new(label), FALSE, FALSE, 10);
    gtk_box_pack_end(GTK_BOX(m_locationBox), m_locationEntry, TRUE, TRUE, 0);
    gtk_widget_show_all(m_locationBox);
    return m_locationEntry;
}

void LinuxStandaloneWindow::SetFullScreen(bool on, bool interactive)
{
    UnixPlatformWindow::SetFullScreen(on, interactive);
    if (!m_locationBox || !m_box)
        return;
    if (IsFullScreen())
        gtk_widget_hide(m_locationBox);
    else
        gtk_widget_show(m_locationBox);
}

#pragma once

// The platform window of a view: a top-level GtkWindow holding a vertical
// box (menu bar, optional location bar) and a GtkLayout whose drawing window
// the display contexts paint into. It makes the view's UnixViewClient and
// hands GTK's events of the drawing area to it. LinuxStandaloneWindow, the
// one the standalone program makes, adds its owner and the location bar.
//
// Lifetime: counted references. GTK holds the window as signal data, so
// every handler is disconnected before the object can go, and the deferred
// widget destruction after Close holds a reference until it has run.

#include "core/Geometry.h"
#include "shell/linux/display/UnixViewClient.h"
#include "shell/linux/window/WindowGeometry.h"

#include <gtk/gtk.h>

#include <cstdint>

class CorePlayer;

namespace coreplayer {
class View;
}

// The usable area of the screen that holds a window (root pixels), from
// the window manager's _NET_WORKAREA when it is well formed, else the
// monitor's bounds.
struct WorkArea {
    int32_t x, y, width, height;
};

// _NET_FRAME_EXTENTS of a window: type CARDINAL, format 32 (C longs), at
// least 4 items, none negative or beyond the screen; false otherwise.
bool ReadFrameExtentsProperty(GdkWindow* window, FrameExtents* out);

class UnixPlatformWindow : public ViewHostWindow, private WindowGeometry::Host {
public:
    // Called once when the GtkWindow is destroyed.
    using DestroyCallback = void (*)(UnixPlatformWindow* window, void* data);

    UnixPlatformWindow(CorePlayer* player, coreplayer::View* view);
    void AddRef() { m_refCount++; }
    void Release();

    // Builds the widgets and installs the view's client; false when GTK
    // could make no window.
    bool Create();
    void SetDestroyCallback(DestroyCallback callback, void* data)
    {
        m_destroyCallback = callback;
        m_destroyData = data;
    }
    void SetTitle(const char* title);
    // Asks for a client size, clamped to the work area of the window's
    // screen and to at least 1 x 1.
    void SetSize(int32_t width, int32_t height);
    void Present();
    // Destroys the widgets 1 ms later (never inside the handler that asked).
    void Close();
    // Disconnects every handler of this window and destroys the widgets now
    // (the owner's teardown, outside any handler of the window).
    void DestroyWidgets();
    bool IsClosed() const { return m_closed; }

    GtkWidget* Window() const { return m_window; }
    GtkWidget* Box() const { return m_box; }
    GtkWidget* Layout() const { return m_layout; }
    UnixViewClient* Client() const { return m_client; }
    coreplayer::View* View() const { return m_view; }

    // ---- ViewHostWindow ----
    bool IsFullScreen() override { return m_inFullScreen; }
    void SetFullScreen(bool on, bool interactive) override;
    void SetFullScreenState(bool enter, bool askWindowSystem) override;
    void GetContentSize(int32_t* width, int32_t* height) override;
    // Window pixels into the stage's scaled full-screen picture: the inverse
    // of the letterbox placement (the content's source rectangle, else the
    // full-screen size, fitted to the screen).
    void MapFullScreenPoint(int32_t x, int32_t y, int32_t* outX, int32_t* outY) override;
    bool TrapsAllKeys() override { return m_trapsAllKeys && m_trapsAllKeys(m_trapData); }
    // How the window learns that the content trapped every key.
    void SetKeyTrapQuery(bool (*query)(void*), void* data)
    {
        m_trapsAllKeys = query;
        m_trapData = data;
    }

    // The work area of the screen that holds the window.
    WorkArea GetWorkArea() const;
    // The frame extents last read (all zero without a window manager's
    // frame).
    FrameExtents GetFrameExtents() const { return m_geometry.extents; }
    // The outer and client rectangles and the window state, as the window
    // system's events left them.
    const WindowGeometry& Geometry() const { return m_geometry; }
    // Reads them again from the window manager's property.
    void UpdateFrameExtents();

protected:
    ~UnixPlatformWindow() override;

    CorePlayer* m_player;
    coreplayer::View* m_view;
    UnixViewClient* m_client = nullptr;
    GtkWidget* m_window = nullptr;
    GtkWidget* m_box = nullptr;
    GtkWidget* m_layout = nullptr;
    bool m_inFullScreen = false;
    bool m_fullScreenInteractive = false;
    bool m_fullScreenReported = false;
    WindowGeometry m_geometry{this};

private:
    static gboolean OnExposeEvent(GtkWidget* widget, GdkEventExpose* event, gpointer data);
    static gboolean OnDeleteEvent(GtkWidget* widget, GdkEvent* event, gpointer data);
    static void OnDestroyEvent(GtkWidget* widget, gpointer data);
    static gboolean OnWindowStateEvent(GtkWidget* widget, GdkEventWindowState* event, gpointer data);
    static gboolean OnCloseTimeout(gpointer data);
    static gboolean OnKeyEvent(GtkWidget* widget, GdkEventKey* event, gpointer data);
    static gboolean OnMotionEvent(GtkWidget* widget, GdkEventMotion* event, gpointer data);
    static gboolean OnButtonEvent(GtkWidget* widget, GdkEventButton* event, gpointer data);
    static gboolean OnScrollEvent(GtkWidget* widget, GdkEventScroll* event, gpointer data);
    static gboolean OnCrossingEvent(GtkWidget* widget, GdkEventCrossing* event, gpointer data);
    static gboolean OnConfigureEvent(GtkWidget* widget, GdkEventConfigure* event, gpointer data);
    void DisconnectHandlers();

    // ---- WindowGeometry::Host ----
    bool IsVisible() override;
    void Nudge() override;
    FrameExtents ReadExtents() override;
    WindowRect MonitorsMeeting(const WindowRect& rect) override;
    void OnMovedOrResized(bool moved, bool resized, const WindowRect& client) override;
    void OnStateChange(uint32_t oldState, uint32_t newState) override;

    int m_refCount = 1;
    bool m_closed = false;
    guint m_closeTimer = 0;
    DestroyCallback m_destroyCallback = nullptr;
    void* m_destroyData = nullptr;
    bool (*m_trapsAllKeys)(void*) = nullptr;
    void* m_trapData = nullptr;
};

class LinuxStandaloneWindow : public UnixPlatformWindow {
public:
    LinuxStandaloneWindow(CorePlayer* player, coreplayer::View* view, void* owner)
        : UnixPlatformWindow(player, view), m_owner(owner)
    {
    }
    void* GetOwner() const { return m_owner; }
    // A bar with an optional label and an entry, packed above the drawing
    // area; returns the entry.
    GtkWidget* CreateLocationBar(const char* label);
    // The location bar is hidden in full screen.
    void SetFullScreen(bool on, bool interactive) override;

private:
    void* m_owner;
    GtkWidget* m_locationEntry = nullptr;
    GtkWidget* m_locationBox = nullptr;
};

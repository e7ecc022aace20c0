#pragma once

// The Linux side of a view: one UnixViewClient per platform window, made by
// the window when it makes its drawing area (a GtkLayout) and owned by the
// view from then on. It answers the view's geometry and invalidation
// questions from the layout's drawing window, makes the display contexts of
// the X11 path, and turns the window's expose events into repaints.

#include "core/ViewClient.h"

#include <gtk/gtk.h>

#include <cstdint>

// What the view client asks of the platform window that holds it.
class ViewHostWindow {
public:
    virtual ~ViewHostWindow() = default;
    virtual bool IsFullScreen() = 0;
    virtual void SetFullScreen(bool on, bool interactive) = 0;
    // Applies the state the window manager or the core chose.
    virtual void SetFullScreenState(bool enter, bool askWindowSystem) = 0;
    // The drawing area's size in pixels: the client size less the menu and
    // location bars.
    virtual void GetContentSize(int32_t* width, int32_t* height) = 0;
    // Window pixels into the scaled full-screen stage (unchanged outside
    // full screen).
    virtual void MapFullScreenPoint(int32_t x, int32_t y, int32_t* outX, int32_t* outY)
    {
        *outX = x;
        *outY = y;
    }
    // Whether the content trapped every key (Escape then reaches it even in
    // full screen).
    virtual bool TrapsAllKeys() { return false; }
};

class UnixViewClient : public coreplayer::ViewClient {
public:
    UnixViewClient(coreplayer::View* view, ViewHostWindow* window, GtkWidget* topWidget, GtkWidget* layout);
    ~UnixViewClient() override;

    // The live client of a view, or null when the view's client is not one
    // of ours (the display contexts find their window through it).
    static UnixViewClient* ForView(coreplayer::View* view);

    bool IsWindowActive() override { return true; }
    bool SetIMEEnabled(bool enabled) override;
    const char* GetIMEConversionMode() override { return "UNKNOWN"; }
    bool SetIMEConversionMode(const char*) override { return false; }
    bool CommitIMEComposition(bool) override { return true; }
    bool IsFullScreen() override;
    bool SetFullScreen(bool fullScreen, bool interactive) override;
    void SetBackgroundColor(const uint8_t* rgb) override;
    void GetContentSize(SRECT* out) override;
    void GetViewportRect(SRECT* out) override { GetContentSize(out); }
    void GetWindowRect(SRECT* out) override { GetContentSize(out); }
    void InvalidateRect(const SRECT& rect) override;
    bool GetScreenContentRect(SRECT* out) override;
    void GetScreenFrame(SPOINT* origin, SRECT* frame) override;
    int32_t GetPointerPosition() override { return 0; }
    // Format 2 at depth 24 and above, 0 below; the image context first, the
    // pixbuf context (always 32-bit) when it cannot be made. Hardware
    // contexts are never made here.
    DisplayContext* CreateDisplayContext(int32_t kind, uint32_t windowMode, const SPOINT& windowSize,
                                         const SPOINT& surfaceSize) override;
    PixelBuffer* CreateSharedSurface(int32_t width, int32_t height, int32_t format, uint32_t flags) override;

    // Applies a full-screen state decided elsewhere.
    void ApplyFullScreen(bool on);

    // The layout's drawing (bin) window; null before it is realised.
    GdkWindow* GetDrawingWindow() const;
    // The drawing window's origin in root coordinates; (0, 0) before it is
    // realised.
    void GetDrawingOrigin(int32_t* x, int32_t* y) const;
    // The window forgets its layout (closing) or gives a new one.
    void SetLayout(GtkWidget* layout) { m_layout = layout; }
    // The window goes: nothing of it is reached any more.
    void DetachWindow()
    {
        m_window = nullptr;
        m_topWidget = nullptr;
        m_layout = nullptr;
    }
    ViewHostWindow* HostWindow() const { return m_window; }

    // ---- events of the platform window ----
    // Each enters the core through the entry guard; key and button
    // deliveries also set the player's in-input-event flag. Positions are
    // drawing-window pixels.
    // Repaints the exposed rectangle through the view's display context; an
    // expose before the layout is realised is dropped.
    bool OnExpose(const SRECT& rect);
    bool OnKeyEvent(bool isPress, uint32_t keyval, uint32_t state, int textLength);
    bool OnMotion(int32_t x, int32_t y);
    bool OnButton(bool isPress, uint32_t button, int32_t x, int32_t y, uint32_t time);
    // direction: GDK's, 0 up, 1 down, 2 left, 3 right.
    bool OnScroll(int32_t x, int32_t y, int direction);
    bool OnCrossing(bool entering);

private:
    ViewHostWindow* m_window;
    GtkWidget* m_topWidget;
    GtkWidget* m_layout;
    // The last pointer position delivered (two moves to one place deliver
    // one).
    SPOINT m_lastMotion = {INT32_MIN, INT32_MIN};
    // Button 1's press: whether one was delivered and not released, where
    // and when.
    bool m_buttonPressed = false;
    int32_t m_buttonX = 0;
    int32_t m_buttonY = 0;
    uint32_t m_buttonTime = 0;
};

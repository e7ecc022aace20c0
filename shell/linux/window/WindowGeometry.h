#pragma once

// The window's geometry as the core sees it, kept from the window system's
// configure and state events. Window managers differ in the order they send
// a maximize or full-screen change and the configure that goes with it; the
// tracker waits for the pair either way and processes the change once, with
// the geometry of the configure.

#include <cstdint>

// The window manager's frame around the client area, pixels.
struct FrameExtents {
    int32_t left, right, top, bottom;
    bool operator==(const FrameExtents&) const = default;
};

// Root pixels, maxima exclusive.
struct WindowRect {
    int32_t xmin, xmax, ymin, ymax;
    bool operator==(const WindowRect&) const = default;
};

class WindowGeometry {
public:
    // GDK window-state bits.
    static constexpr uint32_t kWithdrawn = 1;
    static constexpr uint32_t kIconified = 2;
    static constexpr uint32_t kMaximized = 4;
    static constexpr uint32_t kFullScreen = 16;
    // Display kinds: 0 normal, 1 minimized, 2 maximized (iconified wins).
    static int32_t KindOf(uint32_t state);

    // What the tracker asks of its window.
    class Host {
    public:
        virtual ~Host() = default;
        virtual bool IsVisible() = 0;
        // Makes the server send a fresh configure event.
        virtual void Nudge() = 0;
        // Reads the frame extents again.
        virtual FrameExtents ReadExtents() = 0;
        // The bounding box of the monitors that meet a rectangle (all zero
        // when none does).
        virtual WindowRect MonitorsMeeting(const WindowRect& rect) = 0;
        // A told move or resize (client is the new client rectangle).
        virtual void OnMovedOrResized(bool moved, bool resized, const WindowRect& client) = 0;
        // A processed state change.
        virtual void OnStateChange(uint32_t oldState, uint32_t newState) = 0;
    };

    explicit WindowGeometry(Host* host) : m_host(host) {}

    // A configure event (client origin and size, root pixels); force for
    // the paths where no event will come (hidden windows, processed state).
    void OnConfigure(int32_t x, int32_t y, int32_t width, int32_t height, bool force);
    void OnWindowState(uint32_t newState);
    void ProcessStateChange(uint32_t newState);
    // The window's own unmaximize: its configure is not a new maximize.
    void ExpectOwnUnmaximize() { m_unmaximizeOwn = true; }

    FrameExtents extents = {0, 0, 0, 0};
    WindowRect outer = {0, 0, 0, 0};
    WindowRect client = {0, 0, 0, 0};
    uint32_t state = kWithdrawn;
    uint32_t lastProcessed = kWithdrawn;
    uint32_t pending = kWithdrawn;

private:
    Host* m_host;
    bool m_configureExpected = false;
    bool m_stateFirst = false;
    bool m_unmaximizeOwn = false;
    // The last configure: position, size, extents and display kind.
    int32_t m_lastX = -1, m_lastY = -1, m_lastWidth = -1, m_lastHeight = -1;
    FrameExtents m_lastExtents = {-1, -1, -1, -1};
    int32_t m_lastKind = 0;
};

#include "shell/linux/ui/Cursors.h"

#include <X11/cursorfont.h>
#include <gdk/gdkx.h>

#include <algorithm>

namespace {

// The set, zero until made; main thread only.
struct CursorSet {
    Cursor arrow = 0;
    Cursor ibeam = 0;
    Cursor hand = 0;
    Cursor button = 0;
    Cursor blank = 0;
    Cursor current = 0;
};

CursorSet& Set()
{
    static CursorSet set;
    return set;
}

// An invisible cursor: a 16 x 16 source and mask of zero bits.
Cursor MakeBlankCursor(Display* display, Window window)
{
    static const char zeros[32] = {};
    Pixmap bits = XCreateBitmapFromData(display, window, zeros, 16, 16);
    if (!bits)
        return 0;
    XColor white = {}, black = {};
    white.red = white.green = white.blue = 0xFFFF;
    Cursor cursor = XCreatePixmapCursor(display, bits, bits, &white, &black, 8, 8);
    XFreePixmap(display, bits);
    return cursor;
}

void Define(Display* display, Window window, Cursor cursor)
{
    XDefineCursor(display, window, cursor);
    Set().current = cursor;
    XFlush(display);
}

} // namespace

namespace UnixCursors {

Display* GdkXDisplay()
{
    GdkDisplay* display = gdk_display_get_default();
    return display ? GDK_DISPLAY_XDISPLAY(display) : nullptr;
}

bool InstallStandardCursors(Display* display, Window window)
{
    if (!display || !window)
        return true;
    CursorSet& set = Set();
    if (!set.arrow)
        set.arrow = XCreateFontCursor(display, XC_left_ptr);
    if (!set.ibeam)
        set.ibeam = XCreateFontCursor(display, XC_xterm);
    if (!set.hand)
        set.hand = XCreateFontCursor(display, XC_fleur);
    if (!set.button)
        set.button = XCreateFontCursor(display, XC_hand2);
    if (!set.blank)
        set.blank = MakeBlankCursor(display, window);
    Define(display, window, set.arrow);
    return true;
}

void FreeStandardCursors(Display* display)
{
    CursorSet& set = Set();
    if (display)
        for (Cursor cursor : {set.arrow, set.ibeam, set.hand, set.button, set.blank})
            if (cursor)
                XFreeCursor(display, cursor);
    set = CursorSet();
}

bool SetSystemCursor(Display* display, Window window, int kind)
{
    if (!display || !window || kind < 0 || kind > kCustom || kind == kNone)
        return false;
    if (kind == kCustom)
        return true;
    const CursorSet& set = Set();
    const Cursor cursors[] = {set.blank, set.arrow, set.button, set.hand, set.ibeam};
    // A kind not made yet defines 0: the window takes its parent's cursor.
    Define(display, window, cursors[kind]);
    return true;
}

Cursor GetCurrentCursor() { return Set().current; }

bool QueryPointer(Display* display, Window window, const SRECT& viewport, SPOINT* out)
{
    int x = 0, y = 0;
    if (display && window) {
        Window root, child;
        int rootX, rootY;
        unsigned int state;
        if (!XQueryPointer(display, window, &root, &child, &rootX, &rootY, &x, &y, &state))
            return false;
    }
    out->x = std::clamp(x, viewport.xmin, std::max(viewport.xmin, viewport.xmax));
    out->y = std::clamp(y, viewport.ymin, std::max(viewport.ymin, viewport.ymax));
    return true;
}

} // namespace UnixCursors

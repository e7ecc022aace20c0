#pragma once

// The standard cursors of the player's drawing window (X font cursors made
// once per process) and the pointer position query. Everything goes through
// the one X connection GDK opened.

#include "core/Geometry.h"

#include <X11/Xlib.h>

namespace UnixCursors {

// Cursor kinds of the core: 0 hidden, 1 arrow, 2 button (pointing hand),
// 3 hand (move), 4 I-beam, 5 none, 6 the content's own cursor.
constexpr int kHidden = 0;
constexpr int kArrow = 1;
constexpr int kButton = 2;
constexpr int kHand = 3;
constexpr int kIBeam = 4;
constexpr int kNone = 5;
constexpr int kCustom = 6;

// GDK's X connection; null without a display.
Display* GdkXDisplay();

// Makes the missing cursors of the set and shows the arrow on the window.
bool InstallStandardCursors(Display* display, Window window);
void FreeStandardCursors(Display* display);
// Defines the cursor of a kind on the window: kinds 0 to 4 answer true,
// 5 and anything above 6 false; 6 (no custom cursors yet) true without a
// change.
bool SetSystemCursor(Display* display, Window window, int kind);
Cursor GetCurrentCursor();

// The pointer relative to the window, clamped into the viewport; false
// when the query fails.
bool QueryPointer(Display* display, Window window, const SRECT& viewport, SPOINT* out);

} // namespace UnixCursors

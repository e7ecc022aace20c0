#pragma once

// Operations of the player core that the standalone host calls through this
// seam while the host still reads the movie through its own stream: the
// core's top-level open and heartbeat (CorePlayer::OpenTopLevelUrl,
// CorePlayer::Heartbeat) are not wired to the host yet, so these answer the
// documented defaults. The host calls only through these.

#include "core/CorePlayer.h"

#include <cstddef>
#include <cstdint>

namespace CoreSeams {

// The core's heartbeat: advances the movie by the frames that are due.
// Nothing to advance yet.
inline void Heartbeat(CorePlayer* player, bool fromTimer) { (void)player; (void)fromTimer; }
// Shows or hides the text caret of the focused text field: none exist yet.
inline void BlinkCaret(CorePlayer* player) { (void)player; }
// Bytes of the root movie as they arrive, and its end; the loader that
// parses them comes with the display list.
inline void MovieData(CorePlayer* player, const uint8_t* bytes, size_t length) { (void)player; (void)bytes; (void)length; }
inline void MovieComplete(CorePlayer* player, int status) { (void)player; (void)status; }

// The view's zoom commands (the message number of the menu item) and the
// timeline's go-to; the stage is never zoomed until the view exists.
inline void Zoom(CorePlayer* player, int command) { (void)player; (void)command; }
inline bool IsZoomed(CorePlayer* player) { (void)player; return false; }
inline void GotoFrame(CorePlayer* player, int frame) { (void)player; (void)frame; }

} // namespace CoreSeams

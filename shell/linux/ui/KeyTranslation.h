#pragma once

// X keyboard events into the core's keys, and the keyboard state the core
// asks about. GDK key values (X keysyms) and the GDK modifier state come in;
// special keys leave as the core's key codes, other keys as characters.

#include "core/PlayerRecords.h"

#include <X11/Xlib.h>

#include <cstdint>

struct TranslatedKey {
    // The core's key code when special, else the character.
    int32_t code;
    bool special;
    bool shift;
    bool control;
    bool alt;
    bool keypad;
};

namespace UnixKeys {

// Modifier bits of the GDK state.
constexpr uint32_t kShiftMask = 1u << 0;
constexpr uint32_t kControlMask = 1u << 2;
constexpr uint32_t kAltMask = 1u << 3;
// Where the script API puts keypad keys.
constexpr int32_t kKeyLocationNumPad = 3;

// Translates a key; false when nothing is delivered (no special code and
// no text: dead keys, modifiers outside the table). Characters follow the
// movie's version: from SWF 6 on, the Unicode code point of the key value;
// for SWF 5 and older, the key value itself.
bool Translate(uint32_t keyval, uint32_t state, int textLength, int swfVersion, bool rawCharacters,
               TranslatedKey* out);
// In full screen without keyboard interaction only the arrows, space and
// Tab reach the content.
bool PassesRestrictedMode(const TranslatedKey& key);
VireoKey ToVireoKey(const TranslatedKey& key, bool down);

// -1 when the key of a script key code (Shift 16, Control 17, letters 65 to
// 90 ...) is down, 1 for Caps Lock or Num Lock when on, else 0. hasFocus is
// the player's keyboard focus: without it every key reads 0.
int GetKeyState(Display* display, int keyCode, bool hasFocus);

} // namespace UnixKeys

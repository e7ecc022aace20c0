#include "shell/linux/ui/KeyTranslation.h"

#include <X11/keysym.h>
#include <gdk/gdk.h>

#include <array>

namespace {

struct SpecialKey {
    uint32_t keyval;
    int32_t code;
};

// X key values of special keys and the core's codes for them.
constexpr SpecialKey kSpecialKeys[] = {
    {XK_Left, 1},       {XK_KP_Left, 1},       {XK_Right, 2},        {XK_KP_Right, 2},    {XK_Home, 3},
    {XK_KP_Home, 3},    {XK_End, 4},           {XK_KP_End, 4},       {XK_Insert, 5},      {XK_KP_Insert, 5},
    {XK_Delete, 6},     {XK_KP_Delete, 6},     {XK_BackSpace, 8},    {XK_Return, 13},     {XK_KP_Enter, 13},
    {XK_Up, 14},        {XK_KP_Up, 14},        {XK_Down, 15},        {XK_KP_Down, 15},    {XK_Page_Up, 16},
    {XK_KP_Page_Up, 16}, {XK_Page_Down, 17},   {XK_KP_Page_Down, 17}, {XK_Tab, 18},       {XK_ISO_Left_Tab, 18},
    {XK_Escape, 19},    {XK_Pause, 22},        {XK_Caps_Lock, 23},   {XK_Num_Lock, 24},   {XK_Scroll_Lock, 25},
    {XK_space, 32},     {XK_Shift_L, 101},     {XK_Shift_R, 101},    {XK_Control_L, 102}, {XK_Control_R, 102},
    {XK_Alt_L, 104},    {XK_Alt_R, 104},       {XK_Print, 0},
};
constexpr int32_t kFirstFunctionKeyCode = 41; // F1; F15 is 55

bool LookUpSpecial(uint32_t keyval, int32_t* code)
{
    if (keyval >= XK_F1 && keyval <= XK_F15) {
        *code = kFirstFunctionKeyCode + int32_t(keyval - XK_F1);
        return true;
    }
    for (const SpecialKey& key : kSpecialKeys)
        if (key.keyval == keyval) {
            *code = key.code;
            return true;
        }
    return false;
}

// Control with these letters is an editing command: cut 9, copy 10,
// paste 11, select all 12.
bool LookUpCommand(uint32_t keyval, int32_t* code)
{
    switch (keyval) {
    case 'x': case 'X': *code = 9; return true;
    case 'c': case 'C': *code = 10; return true;
    case 'v': case 'V': *code = 11; return true;
    case 'a': case 'A': *code = 12; return true;
    default: return false;
    }
}

bool IsKeypad(uint32_t keyval) { return keyval >= 0xFF80 && keyval <= 0xFFB9; }

// The script key codes of X key values, indexed by the low byte: 0x20 to
// 0x7E stand for themselves, the rest for 0xFF00 + the index.
std::array<uint8_t, 256> MakeKeyCodeTable()
{
    std::array<uint8_t, 256> t{};
    t[0x20] = 32;
    for (int c = '0'; c <= '9'; c++)
        t[c] = uint8_t(48 + c - '0');
    for (int c = 'A'; c <= 'Z'; c++) {
        t[c] = uint8_t(65 + c - 'A');
        t[c + 32] = uint8_t(65 + c - 'A');
    }
    // US-layout punctuation shares its key's code.
    const char* shifted = ")!@#$%&*(";
    const uint8_t shiftedCodes[] = {48, 49, 50, 51, 52, 53, 55, 56, 57};
    for (int i = 0; shifted[i]; i++)
        t[uint8_t(shifted[i])] = shiftedCodes[i];
    const struct {
        const char* chars;
        uint8_t code;
    } punctuation[] = {{":;", 186}, {"+=", 187}, {"<,", 188}, {"_-", 189}, {">.", 190},
                       {"?/", 191}, {"`~", 192}, {"[{", 219}, {"\\|", 220}, {"]}", 221}, {"'\"", 222}};
    for (const auto& p : punctuation)
        for (const char* c = p.chars; *c; c++)
            t[uint8_t(*c)] = p.code;
    const struct {
        uint8_t index, code;
    } others[] = {
        {0x08, 8},    {0x09, 9},    {0x0A, 13},   {0x0B, 144},  {0x0D, 13},   {0x13, 126},  {0x14, 125},
        {0x15, 124},  {0x1B, 27},   {0x7F, 144},  {0x80, 32},   {0x89, 9},    {0x8D, 13},   {0x95, 36},
        {0x96, 37},   {0x97, 38},   {0x98, 39},   {0x99, 40},   {0x9A, 33},   {0x9B, 34},   {0x9C, 35},
        {0x9D, 36},   {0x9E, 45},   {0x9F, 46},   {0xBD, 187},  {0xE1, 16},   {0xE2, 16},   {0xE3, 17},
        {0xE4, 17},   {0xE5, 20},   {0xE6, 20},   {0xE7, 27},   {0xE8, 27},   {0xE9, 18},   {0xEA, 18},
        {0xFF, 46},
    };
    for (const auto& o : others)
        t[o.index] = o.code;
    for (int i = 0; i < 4; i++)
        t[0x91 + i] = uint8_t(112 + i); // keypad F1 to F4
    for (int i = 0; i < 6; i++)
        t[0xAA + i] = uint8_t(106 + i); // keypad operators
    for (int i = 0; i < 10; i++)
        t[0xB0 + i] = uint8_t(96 + i); // keypad digits
    for (int i = 0; i < 24; i++)
        t[0xBE + i] = uint8_t(112 + i); // F1 to F24
    return t;
}

// The cursor-and-edit block (0xFF50 to 0xFF63) and its codes.
constexpr SpecialKey kEditBlock[] = {
    {0xFF50, 36}, {0xFF51, 37}, {0xFF52, 38}, {0xFF53, 39}, {0xFF54, 40}, {0xFF55, 33}, {0xFF56, 34},
    {0xFF57, 35}, {0xFF58, 36}, {0xFF60, 41}, {0xFF61, 42}, {0xFF62, 43}, {0xFF63, 45},
};

bool KeyIsDown(Display* display, const char keys[32], uint32_t keyval)
{
    const KeyCode code = XKeysymToKeycode(display, keyval);
    return code && (keys[code >> 3] & (1 << (code & 7)));
}

// The lock bit of the pointer's modifier state on the root window.
int LockState(Display* display, unsigned int mask)
{
    Window root, child;
    int rootX, rootY, x, y;
    unsigned int state = 0;
    if (!XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &x, &y, &state))
        return 0;
    return (state & mask) ? 1 : 0;
}

} // namespace

namespace UnixKeys {

bool Translate(uint32_t keyval, uint32_t state, int textLength, int swfVersion, bool rawCharacters,
               TranslatedKey* out)
{
    TranslatedKey key = {};
    key.shift = state & kShiftMask;
    key.control = state & kControlMask;
    key.alt = state & kAltMask;
    key.keypad = IsKeypad(keyval) || keyval == XK_Num_Lock;
    int32_t code = 0;
    if (key.control && LookUpCommand(keyval, &code)) {
        key.control = false;
        key.special = true;
    } else if (LookUpSpecial(keyval, &code)) {
        key.special = true;
    }
    if (key.special) {
        key.code = code;
        *out = key;
        return true;
    }
    if (textLength <= 0)
        return false;
    uint32_t value = keyval;
    // Keypad operators and digits become their ASCII characters.
    if (value == 0xFFAA || value == 0xFFAB || (value >= 0xFFAD && value <= 0xFFB9))
        value -= 0xFF80;
    key.code = (swfVersion > 5 && !rawCharacters) ? int32_t(gdk_keyval_to_unicode(value)) : int32_t(value);
    *out = key;
    return true;
}

bool PassesRestrictedMode(const TranslatedKey& key)
{
    switch (key.code) {
    case 1: case 2: case 14: case 15: case 32: case 18: return true;
    default: return false;
    }
}

VireoKey ToVireoKey(const TranslatedKey& key, bool down)
{
    VireoKey out = {};
    out.key = key.code;
    out.shift = key.shift;
    out.control = key.control;
    out.alt = key.alt;
    out.isDown = down;
    out.location = key.keypad ? kKeyLocationNumPad : 0;
    return out;
}

int GetKeyState(Display* display, int keyCode, bool hasFocus)
{
    if (keyCode <= 0 || keyCode > 0xDF || !hasFocus || !display)
        return 0;
    char keys[32] = {};
    XQueryKeymap(display, keys);
    for (const SpecialKey& entry : kEditBlock)
        if (entry.code == keyCode && KeyIsDown(display, keys, entry.keyval))
            return -1;
    static const std::array<uint8_t, 256> table = MakeKeyCodeTable();
    for (uint32_t i = 0; i < 256; i++) {
        if (table[i] != keyCode)
            continue;
        const uint32_t keyval = (i >= 0x20 && i <= 0x7E) ? i : 0xFF00 + i;
        if (KeyIsDown(display, keys, keyval))
            return -1;
        if (keyval == XK_Num_Lock)
            return LockState(display, Mod2Mask);
        if (keyval == XK_Caps_Lock)
            return LockState(display, LockMask);
    }
    return 0;
}

} // namespace UnixKeys

#pragma once

// The classic interpreter's value word. The low three bits give the kind;
// the rest is the payload (an integer, a pointer to a boxed double or to a
// collected object). Only what the player object itself needs is here; the
// interpreter adds the arithmetic and the reference counting of its kinds.

#include <cstdint>

class StringRep16;

struct ScriptAtom {
    enum Kind : uintptr_t {
        kInteger = 0,
        kDouble = 1,
        kSpecial = 2, // low five bits: undefined, null, boolean
        kMovieClip = 3,
        kString = 4,
        kName = 5, // an interned StringRep16
        kObject = 6,
        kBoxed = 7,
    };
    static constexpr uintptr_t kKindMask = 7;
    static constexpr uintptr_t kUndefined = 2;
    static constexpr uintptr_t kNull = 10;
    static constexpr uintptr_t kFalse = 18;
    static constexpr uintptr_t kTrue = 50;

    uintptr_t word = kUndefined;

    static ScriptAtom FromWord(uintptr_t w) { return ScriptAtom{w}; }
    static ScriptAtom Name(const StringRep16* s) { return ScriptAtom{reinterpret_cast<uintptr_t>(s) | kName}; }

    Kind GetKind() const { return Kind(word & kKindMask); }
    bool IsUndefined() const { return word == kUndefined; }
    bool IsName() const { return GetKind() == kName && word > kKindMask; }
    // The interned string of a name atom; null for any other value.
    StringRep16* GetName() const { return IsName() ? reinterpret_cast<StringRep16*>(word & ~kKindMask) : nullptr; }

    bool operator==(const ScriptAtom& other) const { return word == other.word; }
};

static_assert(sizeof(ScriptAtom) == sizeof(void*), "a classic value is one word");

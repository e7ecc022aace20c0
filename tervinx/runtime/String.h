#pragma once

// The VM's only string type: immutable, reference counted and collected, in
// 8-bit (Latin-1) or 16-bit (UTF-16) units. Dynamic strings own a collected
// buffer (possibly with spare room at its end for in-place appends), static
// strings point at characters someone else keeps alive, and dependent
// strings are windows onto a master's buffer (substrings and the results of
// in-place appends). A dependent string's master is never dependent itself.

#include "tervinx/runtime/Forward.h"
#include "tervinx/runtime/Atom.h"
#include "tervinx/runtime/AtomSource.h"
#include "vxgc/RCObject.h"

#include <cstdint>

namespace tervinx {

class String : public AtomSource {
public:
    enum Width : int32_t { kAuto = -1, k8 = 0, k16 = 1 };

    // Flag word layout.
    enum : uint32_t {
        TSTR_WIDTH_MASK = 0x1,
        TSTR_KIND_MASK = 0x6,
        TSTR_KIND_DYNAMIC = 0x0,
        TSTR_KIND_STATIC = 0x2,
        TSTR_KIND_DEPENDENT = 0x4,
        TSTR_ASCII_FLAG = 0x8,
        TSTR_INTERNED_FLAG = 0x10,
        TSTR_NOINT_FLAG = 0x20,
        TSTR_NOUINT_FLAG = 0x40,
        TSTR_INT28_FLAG = 0x80,
        TSTR_UINT32_FLAG = 0x100,
        TSTR_CHARSLEFT_SHIFT = 9,
        TSTR_CHARSLEFT_MASK = 0xFFFFFE00,
    };
    // Largest spare room the flag word can carry (23 bits); appends cap the
    // spare they ask for lower still.
    static constexpr uint32_t kMaxCharsLeft = 0x7FFFFF;
    static constexpr int32_t kMaxAppendSpare = 0x3FFFFF;

    // ---- creation
    static String* createDynamic(VXgc::GC* gc, const void* source, int32_t length, int32_t width, bool asciiHint,
                                 int32_t spare = 0);
    static String* createStatic(VXgc::GC* gc, const void* chars, int32_t length, int32_t width, bool asciiHint);
    static String* createLatin1(AvmCore* core, const char* bytes, int32_t length = -1, int32_t width = kAuto,
                                bool isStatic = false);
    static String* createUTF8(AvmCore* core, const uint8_t* bytes, int32_t length = -1, int32_t width = kAuto,
                              bool isStatic = false, bool strict = false);
    static String* createUTF16(AvmCore* core, const uint16_t* units, int32_t length = -1, int32_t width = kAuto,
                               bool isStatic = false, bool strict = false);

    ~String() override;
    bool gcTrace(VXgc::GC* gc, size_t cursor) override;
    Atom toAtom() const override { return reinterpret_cast<Atom>(this) | kStringType; }
    virtual uint64_t bytesUsed() const;

    // ---- shape
    int32_t length() const { return m_length; }
    bool isEmpty() const { return m_length == 0; }
    int32_t getWidth() const { return int32_t(m_flags & TSTR_WIDTH_MASK); }
    bool is8Bit() const { return getWidth() == k8; }
    uint32_t getType() const { return m_flags & TSTR_KIND_MASK; }
    bool isDynamic() const { return getType() == TSTR_KIND_DYNAMIC; }
    bool isStatic() const { return getType() == TSTR_KIND_STATIC; }
    bool isDependent() const { return getType() == TSTR_KIND_DEPENDENT; }
    bool isInterned() const { return (m_flags & TSTR_INTERNED_FLAG) != 0; }
    void setInterned() { m_flags |= TSTR_INTERNED_FLAG; }
    bool hasAsciiHint() const { return (m_flags & TSTR_ASCII_FLAG) != 0; }
    // Only for 8-bit strings proven all-ASCII.
    void setAsciiHint() { m_flags |= TSTR_ASCII_FLAG; }
    uint32_t charsLeft() const { return m_flags >> TSTR_CHARSLEFT_SHIFT; }
    String* master() const { return isDependent() ? reinterpret_cast<String*>(m_extra) : nullptr; }
    // Offset of the first unit in the master's buffer, in units (0 unless
    // dependent).
    int32_t dependentOffset() const { return isDependent() ? int32_t(m_buffer >> getWidth()) : 0; }

    // Address of the first unit.
    const uint8_t* chars8() const { return static_cast<const uint8_t*>(unitAddress()); }
    const uint16_t* chars16() const { return static_cast<const uint16_t*>(unitAddress()); }
    // The unit at index (no range check: callers check).
    uint16_t charAt(int32_t index) const { return is8Bit() ? chars8()[index] : chars16()[index]; }

    // ---- derivation
    String* substring(int32_t start, int32_t end);
    // A result longer than a string can be is the script error of the
    // toplevel given (MemoryError); without one, the heap's too-large abort.
    String* appendChars(String* source, const void* chars, int32_t count, int32_t charWidth,
                        Toplevel* toplevel = nullptr);
    String* append(String* other, Toplevel* toplevel = nullptr);
    static String* concatStrings(String* first, String* second, Toplevel* toplevel = nullptr);

    // ---- comparison and search
    bool equals(const String* other) const;
    // ToNumber of the text: 0 when empty, a strict decimal, else a strict
    // integer with a radix prefix ("0x1F"), else NaN.
    double toNumber() const;
    // Ordering of other's units [start, start + count) against this string
    // (count 0: to other's end); positive when the range sorts after this
    // string. Never reads outside either string.
    int32_t compare(const String* other, int32_t start = 0, int32_t count = 0) const;
    bool equalsLatin1(const char* bytes, int32_t length = -1) const;
    bool equalsUTF16(const uint16_t* units, int32_t count) const;
    int32_t indexOfString(const String* sub, int32_t start = 0) const;
    int32_t lastIndexOfString(const String* sub, int32_t start = 0x7FFFFFFF) const;
    int32_t indexOfCharCode(uint16_t unit, int32_t start, int32_t end) const;
    int32_t indexOfLatin1(const char* bytes, int32_t length, int32_t start, int32_t end) const;
    bool matchesLatin1(const char* bytes, int32_t length, int32_t position) const;
    bool isWhitespace() const;

    // ---- case (unit by unit, locale-free); the receiver when nothing changes
    String* toLowerCase();
    String* toUpperCase();
    bool matchesLatin1IgnoreCase(const char* bytes, int32_t length, int32_t position) const;

    // ---- index parsing (answers cached in the flags)
    bool parseIndex(uint32_t* out);
    Atom getIntAtom();

    // ---- hashing: all four agree for the same text
    int32_t hashCode() const;
    static int32_t hashLatin1Bytes(const uint8_t* bytes, int32_t length);
    static int32_t hashUTF16Units(const uint16_t* units, int32_t count);
    static int32_t hashUintDigits(uint32_t value);

    // ---- buffer adjustments
    // Gives a dependent string much shorter than its master its own copy,
    // so that an interned name never pins a large buffer.
    void fixDependentString();
    // Copies out characters that live inside [start, start + size) (static
    // strings there, and every dependent string).
    void makeDynamicIfInside(const void* start, size_t size);

    // ---- small utilities (implementation-limit abort when a length does
    // not fit a signed 32-bit value)
    static int32_t checkedStrlen(const char* text);
    static int32_t utf16Length(const uint16_t* units);
    static int32_t checkedAdd(int32_t a, int32_t b);

private:
    String(int32_t length, uint32_t flags)
        : m_buffer(0)
        , m_extra(0)
        , m_length(length)
        , m_flags(flags)
    {
    }
    static String* allocRecord(VXgc::GC* gc, int32_t length, uint32_t flags);
    const void* unitAddress() const
    {
        if (isDependent())
            return reinterpret_cast<const uint8_t*>(reinterpret_cast<String*>(m_extra)->m_buffer) + m_buffer;
        return reinterpret_cast<const void*>(m_buffer);
    }
    // Usable units of a dynamic string's buffer block.
    uint32_t bufferUnits() const;
    void setCharsLeft(uint32_t n) { m_flags = (m_flags & ~uint32_t(TSTR_CHARSLEFT_MASK)) | (n << TSTR_CHARSLEFT_SHIFT); }
    void becomeDynamicCopy();
    static String* makeDependent(String* master, int32_t startUnits, int32_t length, uint32_t asciiFlag);
    template <class F> bool parseDigits(uint64_t limit, F accept);

    // Dynamic and static: address of the first unit; dependent: byte
    // offset inside the master's buffer.
    uintptr_t m_buffer;
    // Dependent: counted reference to the master. Otherwise 0 or the cached
    // index value (flags 0x80 / 0x100).
    uintptr_t m_extra;
    int32_t m_length;
    uint32_t m_flags;
};

// Equality with null handling (callable from compiled code).
bool String_equals(const String* a, const String* b);

} // namespace tervinx

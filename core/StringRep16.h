#pragma once

// The classic interpreter's immutable 16-bit string, collected in the
// player's collector. Concatenation is lazy: a concatenation node points at
// its left operand and shares the right operand's buffer, and the whole text
// is joined once, when somebody first reads it. The UTF-8 form is made on
// demand and kept. m_codePage marks text that came from SWF 5 or older
// content, whose 8-bit form is the system code page; strings of different
// flags compare equal only when both are plain ASCII.

#include "vxgc/GCObject.h"

#include <cstddef>
#include <cstdint>

class CorePlayer;
namespace VXgc {
class GC;
}
namespace tervinx {
class String;
}

class StringRep16 : public VXgc::GCFinalizedObject {
public:
    // units: count lowered to the 0-terminated length (null gives 0).
    StringRep16(const uint16_t* units, int count, bool codePage);
    // count units of source from start (source flattened first).
    StringRep16(StringRep16* source, int start, int count);
    // left followed by right; the caller checked that the length fits.
    StringRep16(StringRep16* left, StringRep16* right);
    ~StringRep16() override;

    // Allocation in the collector of the given object (or of the player).
    static void* operator new(size_t size, VXgc::GC* gc) noexcept;

    void Flatten();
    const uint16_t* GetBuffer()
    {
        Flatten();
        return m_buf;
    }
    int Length() const { return m_length; }
    bool IsCodePage() const { return m_codePage; }
    bool IsFlat() const { return m_left == nullptr; }

    double CharCodeAt(int index);
    // New texts, freed with vxFree; null for the empty string.
    char* CopyUTF8();
    char* CopyCString();

    int Compare(StringRep16* other);
    static bool Equals(StringRep16* a, StringRep16* b);
    static bool SubstringEquals(StringRep16* a, int start, int end, StringRep16* b);
    int CompareToText(const uint16_t* units, bool codePage) const;
    int FindChar(uint16_t unit, int start);
    bool StartsWithAscii(const char* prefix);

    // a = a followed by b.
    static void Concat(StringRep16*& a, StringRep16* b);
    static StringRep16* MakeSubstring(StringRep16* source, int start, int end);
    StringRep16* ToLowerCase();
    StringRep16* ToUpperCase();
    StringRep16* GetLowerCaseForm();

    // Set by the player's name table for the names it holds.
    bool m_interned = false;
    // The integer value of a name whose text is a decimal integer.
    bool m_hasIntValue = false;
    int32_t m_intValue = 0;

    uint16_t* m_buf = nullptr;
    StringRep16* m_left = nullptr;
    StringRep16* m_lower = nullptr;
    void* m_reserved = nullptr;
    char* m_utf8 = nullptr;
    int m_length = 0;
    bool m_codePage = false;

private:
    StringRep16* CaseConverted(bool lower);
};

// Aborts as too large unless a string of n units (and its terminator) can be
// allocated: (n + 1) × 2 must fit in 32 bits.
void CheckStringRep16Length(int64_t n);

// True for null units, empty text, or a count of 0 or less (other than -1);
// false when a unit of 128 or above occurs among the first count units (up
// to the terminator when count is -1).
bool IsAscii16(const uint16_t* units, int count);

// Makers: each returns a string of the player's collector, or the player's
// empty string for empty input. A version below 6 sets the code-page flag.
StringRep16* MakeStringRep16(CorePlayer* player, const char* text, int version);
StringRep16* MakeStringRep16FromString(CorePlayer* player, tervinx::String* string);
StringRep16* MakeStringRep16FromUnits(CorePlayer* player, const uint16_t* units, int count, int version = 6);
StringRep16* MakeStringRep16FromWide(CorePlayer* player, const uint16_t* units, int version = 6);
StringRep16* MakeStringRep16FromCharCode(CorePlayer* player, double code, int version);

// Text of the system code page as 16-bit units the way the classic text
// engine packs it: a double-byte character is one unit (lead × 256 +
// trail); a lead byte at the end is dropped. 0-terminated, freed with
// vxFree; *outCount gets the units before the terminator.
uint16_t* PackCodePageText(const char* text, int* outCount);

// UTF-8 text as 16-bit units, 0-terminated: into local (kLocalDecodeUnits
// units) when the text is shorter than that many bytes, otherwise into a new
// buffer the caller frees with vxFree. *count gets the units.
constexpr size_t kLocalDecodeUnits = 256;
uint16_t* DecodeUTF8Text(const char* text, uint16_t* local, int* count);

// The player that owns a string's collector.
CorePlayer* PlayerOfString(const StringRep16* s);

// A growable 16-bit buffer the classic string builtins assemble results in.
// m_buf is always 0-terminated after the used units.
struct WideStringBuffer {
    uint16_t* m_buf = nullptr;
    int m_capacity = 0;
    int m_length = 0;

    void Init(int capacity);
    void AppendUnit(uint16_t unit);
    void AppendUnits(const uint16_t* units, int count);
    void AppendString(StringRep16* string);
    void Reserve(int capacity);
    void Free();
};

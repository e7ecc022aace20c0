#pragma once

// Helpers on NUL-terminated 8-bit strings (and a few 16-bit twins) shared by
// the whole player. "Case-insensitive" always means ASCII letters only: the
// player never folds bytes of 0x80 and above, whatever the code page.
//
// Every returned buffer comes from the general allocator (vxAlloc family) and
// is freed by the caller with vxFree.

#include <array>
#include <cstddef>
#include <cstdint>

// Per-byte XOR masks: 32 at 'A'..'Z' (lower-case table) or 'a'..'z'
// (upper-case table), 0 elsewhere, so `c ^ table[c]` maps the letter and
// leaves every other byte alone.
extern const std::array<uint8_t, 256> g_lowerCaseTable;
extern const std::array<uint8_t, 256> g_upperCaseTable;

inline unsigned char AsciiToLower(unsigned char c) { return c ^ g_lowerCaseTable[c]; }
inline unsigned char AsciiToUpper(unsigned char c) { return c ^ g_upperCaseTable[c]; }

// Low nibble of value as '0'..'9' or 'A'..'F'.
char HexDigitChar(int value);
// '0'..'9' → 0..9, 'A'..'F' and 'a'..'f' → 10..15, anything else -1.
int HexCharValue(int c);
bool IsHexDigit(int c);
// 2 and *out = hi*16 + lo when both are hex digits; 0 when hi is not, 1 when
// lo is not (out untouched then).
int DecodeHexPair(char hi, char lo, uint8_t* out);

// Position just after prefix when text begins with it, else null (null when
// either is null).
const char* StripPrefixNoCase(const char* text, const char* prefix);
const char* StripPrefix(const char* text, const char* prefix);
const uint16_t* StripPrefixNoCase16(const uint16_t* text, const char* prefix);
const uint16_t* StripPrefix16(const uint16_t* text, const char* prefix);

// Equality without regard to ASCII case; false when either is null.
bool StrEqualNoCase(const char* a, const char* b);
// Difference of the first differing lower-cased bytes, 0 when equal. The
// arguments must not be null.
int StrCompareNoCase(const char* a, const char* b);
// The same over at most n bytes; 0 for n = 0.
int StrNCompareNoCase(const char* a, const char* b, size_t n);
// False when either is null; otherwise byte equality or case-insensitive
// equality.
bool StrEqualMaybeNoCase(const char* a, const char* b, bool caseSensitive);

// Optional '-', then decimal digits up to the first non-digit, in wrapping
// 32-bit arithmetic (no overflow check, as the classic runtime expects).
// 0 for null.
int ParseDecimalInt(const char* text);
int ParseDecimalInt16(const uint16_t* text);

// Searching. Null texts find nothing.
const char* StrFindChar(const char* text, char c);
int StrIndexOfChar(const char* text, char c);
const char* StrFindLastChar(const char* text, char c);
// The text itself for a null or empty pattern; null when absent.
const char* StrFindString(const char* text, const char* pattern);
// 0 for a null or empty pattern; -1 when absent or when text is null.
int StrIndexOf(const char* text, const char* pattern);

// New buffer of n + 1 bytes whose first byte is NUL.
char* StrAlloc(size_t n);
// Heap copy of a NUL-terminated string; null for null.
char* StrDup(const char* text);
// Heap copy of exactly n bytes plus a NUL (the bytes may hold NULs); null for
// a null source.
char* StrDupN(const char* text, size_t n);
// New buffer holding a then b; null when either is null.
char* StrConcat(const char* a, const char* b);

// Writes the UTF-8 form of a code point up to U+10FFFF (1 to 4 bytes) at out
// and returns how many bytes it took.
int EncodeUTF8(uint32_t codePoint, char* out);

// Units before the terminator of 16-bit text handed over as bytes, which need
// not be aligned (never null), and the unit at an index of such text, in
// machine order.
size_t UnalignedUnitCount(const void* units);
uint16_t UnalignedUnitAt(const void* units, size_t index);

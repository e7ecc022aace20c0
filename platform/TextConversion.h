#pragma once

// Conversions between UTF-8, UTF-16 and the legacy code pages that the
// platform layer and the player core share. Every returned string is new and
// is freed with vxFree.
//
// 16-bit text is a NUL-terminated array of UTF-16 code units in machine order
// unless a swap flag says otherwise.

#include <cstddef>
#include <cstdint>

// Length of a UTF-8 sequence by its lead byte: 1 for 0x00-0xBF (a stray
// continuation byte counts as a sequence of its own), 2 for 0xC0-0xDF, 3 for
// 0xE0-0xEF, 4 for 0xF0-0xF7, 5 for 0xF8-0xFB, 6 for 0xFC-0xFF.
int UTF8SequenceLength(uint8_t leadByte);

// True when the text is well-formed UTF-8 (no overlong forms, no encoded
// surrogates, nothing above U+10FFFF). Null and "" are valid.
bool IsValidUTF8(const char* text);

// Decodes the well-formed sequence at s[i] of the n-byte text. For a maximal
// ill-formed subpart (overlong forms, encoded surrogates, values above
// U+10FFFF, bad continuations, a sequence cut by the end) it gives U+FFFD
// and *valid false. *next gets the position after what was consumed, always
// beyond i.
uint32_t DecodeUTF8Sequence(const unsigned char* s, size_t n, size_t i, size_t* next, bool* valid);

// Units before the terminator; 0 for null.
size_t WideStrLen(const uint16_t* units);

// UTF-8 of 16-bit text: surrogate pairs are joined into one 4-byte sequence,
// a high surrogate without its low half becomes U+FFFD, a low surrogate on its
// own keeps its 3-byte form. With swap every unit's bytes are exchanged first
// (text in the other byte order). "" for null or empty text.
char* UTF16ToUTF8String(const uint16_t* units, bool swap);
// The same for exactly count units (NUL units included).
char* UTF16ToUTF8StringN(const uint16_t* units, size_t count, bool swap);

// NUL-terminated UTF-16 of UTF-8 text. Ill-formed input never stops the
// conversion: each maximal ill-formed subpart becomes one U+FFFD (overlong
// forms and encoded surrogates included, so "/" cannot be smuggled in as
// C0 AF). A 0-unit array for null. *outCount, when given, gets the units
// before the terminator.
uint16_t* UTF8ToUTF16String(const char* utf8, size_t* outCount = nullptr);

// New UTF-8 text from text in `encoding`: 0 UTF-8 (copied), 1 UTF-16 in the
// other byte order (big-endian here), 2 UTF-16 in machine order, 3 to 6 a
// legacy code page through PlatformConvertCodepageToUTF8 (3 Windows-1252,
// 4 Shift-JIS, 5 and 6 the code page of the user's language). Null text,
// empty text and unknown encodings give "". For 1 and 2 `text` points at the
// 16-bit units (no alignment needed).
char* ConvertToUTF8(const char* text, int encoding, int flag = 0, int reserved = 0);

// Text from the locale's legacy code page to UTF-8: "" for null or empty
// text, an unchanged copy when the text already is valid UTF-8, otherwise the
// code page of the user's language converted to UTF-8.
char* PlatformConvertToUTF8(const char* text, int flag = 0);

#pragma once

// The player's own conversions between text and numbers. Their arithmetic
// is observable (the way a decimal text becomes a double, the digits a
// double prints as), so it is fixed here rather than left to the C library:
// 15 significant digits, plain notation for decimal exponents -5 to 14,
// "e+"/"e-" notation otherwise, no trailing zeros.

#include <cstddef>
#include <cstdint>

// Units a FormatNumber16 buffer must hold.
constexpr size_t kFormatNumberBufferUnits = 32;

const char* SkipBlanks(const char* text);

// Skips tab, line feed, carriage return and blank, then one '+' or '-'
// (negative for '-'), in 8-bit or 16-bit text.
template <class Char> const Char* SkipBlanksAndSign(const Char* text, bool* negative)
{
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r')
        text++;
    *negative = false;
    if (*text == '+' || *text == '-')
        *negative = *text++ == '-';
    return text;
}
const char* ParseSign(const char* text, bool* negative);
int DigitValue36(int c);
int HexDigitValue(int c);

// Integer text in a radix of 2 to 36, with blanks and one sign ahead. The
// digits accumulate in 32 bits and wrap on overflow (older content relies
// on it). Not strict: digits followed by anything else still give their
// value, and the answer says whether a digit was read; strict: only a text
// that ends right after the digits succeeds.
bool StringToIntRadix(const char* text, int* out, int radix, bool strict);
bool StringToIntRadix16(const uint16_t* text, int* out, int radix, bool strict);

// Decimal text to a double: blanks, a sign, digits with an optional point,
// an optional exponent. The exponent saturates, so any run of exponent
// digits gives infinity or 0 rather than overflowing.
bool StringToDouble(const char* text, double* out, bool strict);

// True for a number other than 0 and NaN, or "true" or "yes" (any case).
bool ParseTruthValue(const char* text);

// New text (freed with vxFree) of an integer in a radix of 2 to 36; null for
// another radix.
char* IntToStringRadix(int value, int radix);
// The same into a buffer of at least 34 units, 0-terminated.
bool IntToStringRadix16(int value, uint16_t* buffer, int radix);

// x × 10^e (or x ÷ 10^-e), powers formed by repeated squaring.
double PowerOfTenScale(int e, double x);

// The double's integer part modulo 2^32; NaN and infinities give 0.
uint32_t DoubleToUint32(double value);

// The classic number text of a double into buffer (at least
// kFormatNumberBufferUnits units, 0-terminated). Form 0 with precision 15 is
// the only combination in use.
void FormatNumber16(double value, uint16_t* buffer, int form, int precision);
// The same as new 8-bit text, freed with vxFree.
char* DoubleToString(double value);

// The last occurrence of a or b in text; null for an empty text or when
// neither occurs.
const char* FindLastOfTwo(char a, char b, const char* text);

#pragma once

// Conversions between numbers and text for the whole VM, and the helpers on
// doubles that everything else uses.
//
// The algorithms work on plain character buffers: output goes into a
// NumberText (Latin-1, NUL-terminated), input is read from UTF-16 units or
// Latin-1 bytes with an explicit length. The VM's String objects are made
// from these by thin wrappers on the string side (String::toNumber,
// AvmCore::doubleToString, AvmCore::intToStringRadix and friends call
// straight through to the functions here).

#include "tervinx/base/LongInteger.h"
#include "tervinx/base/MathUtils.h"

#include <cstdint>

namespace tervinx {

// Text of a number. Large enough for the longest text any conversion makes:
// the largest double in radix 2 is a sign and 1024 digits (the decimal
// formats stay below 350 characters).
struct NumberText {
    static constexpr int32_t kCapacity = 1040;
    char chars[kCapacity];
    int32_t length = 0;

    NumberText() { chars[0] = 0; }
    const char* c_str() const { return chars; }
};

// Conversion modes of convertDoubleToString; mode 0 is the shortest form.
enum {
    DTOSTR_NORMAL = 0,
    DTOSTR_FIXED = 1,
    DTOSTR_PRECISION = 2,
    DTOSTR_EXPONENTIAL = 3,
};

// Generates the decimal digits of a positive double one at a time with exact
// big-integer arithmetic (free-format digit generation): in mode 0 the fewest
// digits that read back to the same double; in the other modes it runs on
// `precision` decimal places further. Zero is finished at once with k = 1.
class DecimalDigitGenerator {
public:
    DecimalDigitGenerator(double value, int32_t mode, int32_t precision);
    // The next digit 0-9, or -1 once finished.
    int32_t nextDigit();

    int32_t k = 1;          // the first digit has the weight 10^(k-1)
    bool finished = false;  // no more significant digits

private:
    LongInteger r, s, mPlus, mMinus;
    bool lowOk = true;
    bool highOk = true;
};

class NumericUtils {
public:
    // ---- Classification and safe conversions --------------------------------

    static bool isNaN(double x);
    // +1 for +infinity, -1 for -infinity, 0 otherwise.
    static int isInfinite(double x);
    static bool isNegativeZero(double x);
    // NaN gives 0; infinities and int32 values (other than -2^31) are returned
    // unchanged; anything else is truncated toward zero.
    static double toInteger(double x);
    // x as an int32 when it is exactly one (NaN, fractions and values out of
    // range answer false): the only way to take a double to an integer that
    // C++ would leave undefined.
    static bool toInt32Exact(double x, int32_t* out);
    // The language's ToInt32 / ToUint32: modulo 2^32 of the truncated value;
    // NaN and infinities give 0.
    static int32_t toInt32(double x);
    static uint32_t toUint32(double x);

    // 0 for a bound of 0 or less (the state is not advanced), else a
    // generator step modulo the bound.
    static int32_t randomInt(int32_t bound, RandomState* state);

    // ---- Numbers to text -------------------------------------------------------

    // Integer to text in radix 2..36 with lower-case digits, built backwards
    // from the end of buffer (capacity *length bytes, NUL included). Returns
    // the first character and stores the character count in *length; null
    // for a bad radix or a buffer that is too small.
    static char* convertIntegerToString(int32_t value, char* buffer, int32_t* length, int32_t radix,
                                        bool isUnsigned);
    // The same into a NumberText; empty text for a bad radix. (The
    // AvmCore::intToStringRadix / intToStringDecimal seam.)
    static void intToStringRadix(int32_t value, int32_t radix, bool isUnsigned, NumberText* out);

    // The integer part of value in radix 2..36 (Number's toString(radix)):
    // "0" without a sign for magnitudes below 1, a leading "-" for negative
    // values, "NaN", "Infinity", "-Infinity" as such. False for a bad radix.
    static bool doubleToStringRadix(double value, int32_t radix, NumberText* out);

    // value in one of the four formats. precision is ignored in mode 0; it
    // must be 0..20 for DTOSTR_FIXED and DTOSTR_EXPONENTIAL and 1..21 for
    // DTOSTR_PRECISION (the script natives raise RangeError 1002 before
    // calling). A bad mode or precision answers false with empty text.
    static bool convertDoubleToString(double value, int32_t mode, int32_t precision, NumberText* out);
    // ToString of a number: mode 0.
    static void doubleToString(double value, NumberText* out)
    {
        convertDoubleToString(value, DTOSTR_NORMAL, 15, out);
    }

    // ---- Text to numbers -------------------------------------------------------

    // parseInt (strict false) and the hexadecimal part of ToNumber (strict
    // true); radix 0 means 10, or 16 after "0x".
    static double parseInteger(const uint16_t* text, int32_t length, int32_t radix, bool strict);
    static double parseInteger(const uint8_t* latin1, int32_t length, int32_t radix, bool strict);

    // The decimal scanner behind parseFloat (strict false) and ToNumber
    // (strict true). reReadToNumberEnd is bug-compatibility bit 4 of the
    // running code: with it clear, parseFloat of "1.5.3" reads 15.3.
    static bool scanDecimal(const uint16_t* text, int32_t length, double* out, bool strict,
                            bool reReadToNumberEnd);
    static bool scanDecimal(const uint8_t* latin1, int32_t length, double* out, bool strict,
                            bool reReadToNumberEnd);

    // parseFloat: the non-strict scan, NaN when it fails.
    static double parseFloat(const uint16_t* text, int32_t length, bool reReadToNumberEnd);

    // ToNumber of a string (the String::toNumber seam): 0 for the empty text,
    // else the strict decimal scan, else the strict integer parse (radix 0).
    static double stringToNumber(const uint16_t* text, int32_t length);
    static double stringToNumber(const uint8_t* latin1, int32_t length);

    // Text to double for number tokens (JSON): false when the text is not a
    // number, blank text included.
    static bool convertStringToNumber(const uint16_t* text, int32_t length, double* out);

    // The correctly rounded double of digits * 10^exponent, where digits holds
    // count ASCII decimal digits. Any count and exponent are accepted.
    static double decimalToDouble(const char* digits, int32_t count, int64_t exponent);

    // The white space of every text-to-number conversion: units 9-13, 32,
    // 0x2000-0x200B, 0x2028, 0x2029, 0x205F, 0x3000.
    static bool isSpace(uint32_t unit);
};

} // namespace tervinx

// The date-string parser shared by Date.parse and the one-argument Date
// constructor. It reads the forms the text forms of a date write, and the
// usual month/day/year and day-month-year spellings, with an optional
// "UTC", a zone offset after "+" or "-", and AM/PM after a time.

#include "tervinx/builtin/DateObject.h"

#include "tervinx/runtime/String.h"

#include <cmath>
#include <cstring>

namespace tervinx {

namespace {

constexpr char kWords[] = "JanFebMarAprMayJunJulAugSepOctNovDecSunMonTueWedThuFriSatGMTUTC";
constexpr int32_t kMonthWords = 12;
constexpr int32_t kDayWords = 7;
constexpr int32_t kUnset = -1;

bool isAsciiLetter(uint16_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isDigit(uint16_t c)
{
    return c >= '0' && c <= '9';
}

struct DateFields {
    int32_t year = kUnset, month = kUnset, day = kUnset;
    int32_t hour = kUnset, minute = kUnset, second = kUnset;
    bool hasOffset = false;
    int32_t offset = 0; // minutes
};

} // namespace

double parseDateString(String* text)
{
    const int32_t n = text ? text->length() : 0;
    if (n == 0)
        return NAN;
    DateFields f;
    uint16_t previous = 0; // the remembered separator: '+', '-', '/', ':' or none
    int32_t i = 0;
    while (i < n) {
        uint16_t c = text->charAt(i);
        if (c <= ' ' || c == ',' || c == '-') {
            previous = (c == '-' && i + 1 < n && isDigit(text->charAt(i + 1))) ? uint16_t('-') : previous;
            i++;
            continue;
        }
        if (c == '+' || c == '/' || c == ':') {
            previous = c;
            if (++i >= n)
                break;
            continue;
        }
        if (isDigit(c)) {
            // Runs beyond 32 bits are no field of a date.
            double value = 0;
            while (i < n && isDigit(text->charAt(i))) {
                value = value * 10 + (text->charAt(i) - '0');
                if (value > 2147483647.0)
                    return NAN;
                i++;
            }
            int32_t num = int32_t(value);
            uint16_t t = i < n ? text->charAt(i) : 0;
            bool atEnd = i >= n;
            if (previous == '+' || previous == '-') {
                int32_t minutes = num < 24 ? num * 60 : num / 100 * 60 + num % 100;
                if (f.hasOffset && f.offset != 0)
                    return NAN;
                f.hasOffset = true;
                f.offset = previous == '+' ? -minutes : minutes;
            } else if (num > 69 || (previous == '/' && f.month != kUnset && f.day != kUnset && f.year == kUnset)) {
                if (!(atEnd || t <= ' ' || t == ',' || t == '/'))
                    return NAN;
                if (f.year != kUnset)
                    return NAN;
                f.year = num <= 99 ? num + 1900 : num;
            } else if (t == ':') {
                if (f.hour == kUnset)
                    f.hour = num;
                else if (f.minute == kUnset)
                    f.minute = num;
                else
                    return NAN;
            } else if (t == '/') {
                if (f.month == kUnset)
                    f.month = num - 1;
                else if (f.day == kUnset)
                    f.day = num;
                else
                    return NAN;
            } else {
                if (!(atEnd || t <= ' ' || t == ',' || t == '-'))
                    return NAN;
                if (f.hour != kUnset && f.minute == kUnset)
                    f.minute = num;
                else if (f.minute != kUnset && f.second == kUnset)
                    f.second = num;
                else if (f.day == kUnset)
                    f.day = num;
                else
                    return NAN;
            }
            previous = 0;
            continue;
        }
        // A word: it and the ASCII letters after it.
        int32_t start = i++;
        while (i < n && isAsciiLetter(text->charAt(i)))
            i++;
        int32_t length = i - start;
        if (length < 2 || length > 3)
            return NAN;
        char word[4] = { 0, 0, 0, 0 };
        for (int32_t k = 0; k < length; k++) {
            uint16_t w = text->charAt(start + k);
            if (!isAsciiLetter(w))
                return NAN;
            word[k] = char(w);
        }
        if (length == 3) {
            int32_t found = -1;
            for (int32_t k = 0; kWords[3 * k]; k++) {
                if (std::memcmp(kWords + 3 * k, word, 3) == 0) {
                    found = k;
                    break;
                }
            }
            if (found < 0)
                return NAN;
            if (found < kMonthWords)
                f.month = found;
            else if (found == kMonthWords + kDayWords + 1) { // "UTC"
                f.hasOffset = true;
                f.offset = 0;
            }
        } else {
            bool am = std::strcmp(word, "AM") == 0;
            if (!am && std::strcmp(word, "PM") != 0)
                return NAN;
            if (f.hour < 0 || f.hour > 12)
                return NAN;
            if (am && f.hour == 12)
                f.hour = 0;
            else if (!am && f.hour < 12)
                f.hour += 12;
        }
        previous = 0;
    }
    if (f.year == kUnset || f.month == kUnset || f.day == kUnset)
        return NAN;
    double hour = f.hour == kUnset ? 0 : f.hour;
    double minute = f.minute == kUnset ? 0 : f.minute;
    double second = f.second == kUnset ? 0 : f.second;
    if (f.hasOffset)
        return TimeValue::compose(f.year, f.month, f.day, hour, minute, second, 0, true) + f.offset * 60000.0;
    return TimeValue::compose(f.year, f.month, f.day, hour, minute, second, 0, false);
}

} // namespace tervinx

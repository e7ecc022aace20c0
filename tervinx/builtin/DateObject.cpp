#include "tervinx/builtin/DateObject.h"

#include "tervinx/base/LocalTime.h"
#include "tervinx/runtime/AtomConversions.h"
#include "tervinx/runtime/AvmCore.h"
#include "vmpi/VMPI.h"

#include <cmath>
#include <cstdio>

namespace tervinx {

namespace {

constexpr double kMsPerDay = 86400000.0;
constexpr double kMsPerHour = 3600000.0;
constexpr double kMsPerMinute = 60000.0;
constexpr double kMsPerSecond = 1000.0;
constexpr double kMaxTime = 8.64e15;

constexpr int32_t kMonthStart[2][13] = {
    { 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365 },
    { 0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366 },
};
constexpr char kDayNames[] = "SunMonTueWedThuFriSat";
constexpr char kMonthNames[] = "JanFebMarAprMayJunJulAugSepOctNovDec";

// x mod n made non-negative (and never -0).
double positiveMod(double x, double n)
{
    double r = std::fmod(x, n);
    return r < 0 ? r + n : r + 0.0;
}

bool isFinite(double d)
{
    return std::isfinite(d);
}

} // namespace

double TimeValue::Day(double t)
{
    return std::floor(t / kMsPerDay);
}

double TimeValue::DayFromYear(double y)
{
    return 365 * (y - 1970) + std::floor((y - 1969) / 4) - std::floor((y - 1901) / 100) + std::floor((y - 1601) / 400);
}

double TimeValue::TimeFromYear(double y)
{
    return kMsPerDay * DayFromYear(y);
}

bool TimeValue::InLeapYear(double y)
{
    return positiveMod(y, 4) == 0 && (positiveMod(y, 100) != 0 || positiveMod(y, 400) == 0);
}

double TimeValue::YearFromTime(double t)
{
    double d = Day(t);
    double lo, hi;
    if (t < 0) {
        lo = std::floor(d / 365) + 1970;
        hi = std::ceil(d / 366) + 1970;
    } else {
        lo = std::floor(d / 366) + 1970;
        hi = std::ceil(d / 365) + 1970;
    }
    // The largest y with TimeFromYear(y) <= t lies in [lo, hi].
    while (lo < hi) {
        double mid = std::trunc((lo + hi + 1) / 2);
        if (TimeFromYear(mid) <= t)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

double TimeValue::MonthFromTime(double t)
{
    double year = YearFromTime(t);
    double dayInYear = Day(t) - DayFromYear(year);
    const int32_t* starts = kMonthStart[InLeapYear(year) ? 1 : 0];
    int32_t month = 0;
    while (month < 11 && starts[month + 1] <= dayInYear)
        month++;
    return month;
}

double TimeValue::DateFromTime(double t)
{
    double year = YearFromTime(t);
    double dayInYear = Day(t) - DayFromYear(year);
    int32_t month = int32_t(MonthFromTime(t));
    return dayInYear - kMonthStart[InLeapYear(year) ? 1 : 0][month] + 1;
}

double TimeValue::WeekDay(double t)
{
    return positiveMod(Day(t) + 4, 7);
}

double TimeValue::HourFromTime(double t)
{
    return positiveMod(std::floor((t + 0.5) / kMsPerHour), 24);
}

double TimeValue::MinFromTime(double t)
{
    return positiveMod(std::floor(t / kMsPerMinute), 60);
}

double TimeValue::SecFromTime(double t)
{
    return positiveMod(std::floor(t / kMsPerSecond), 60);
}

double TimeValue::msFromTime(double t)
{
    return positiveMod(t, kMsPerSecond);
}

double TimeValue::MakeTime(double h, double m, double s, double ms)
{
    if (!isFinite(h) || !isFinite(m) || !isFinite(s) || !isFinite(ms))
        return NAN;
    return std::trunc(h) * kMsPerHour + std::trunc(m) * kMsPerMinute + std::trunc(s) * kMsPerSecond + std::trunc(ms);
}

double TimeValue::MakeDay(double year, double month, double date)
{
    if (!isFinite(year) || !isFinite(month) || !isFinite(date))
        return NAN;
    year = std::trunc(year);
    month = std::trunc(month);
    date = std::trunc(date);
    double ym = year + std::floor(month / 12);
    // The year is taken as a 32-bit integer: one outside that range has no
    // day (and converting it would be undefined).
    if (!(ym >= -2147483648.0 && ym <= 2147483647.0))
        return NAN;
    int32_t mn = int32_t(positiveMod(month, 12));
    double y = double(int32_t(ym));
    return DayFromYear(y) + kMonthStart[InLeapYear(y) ? 1 : 0][mn] + date - 1;
}

double TimeValue::MakeDate(double day, double time)
{
    if (!isFinite(day) || !isFinite(time))
        return NAN;
    return day * kMsPerDay + time;
}

double TimeValue::TimeClip(double t)
{
    if (!isFinite(t) || std::fabs(t) > kMaxTime)
        return NAN;
    return std::trunc(t) + 0.0;
}

double TimeValue::LocalTime(double t)
{
    return localTime(t);
}

double TimeValue::UTC(double t)
{
    double standard = VMPIGetLocalTimeZoneOffsetMs();
    double x = t - standard;
    double d = VMPIGetDaylightSavingOffsetMs(x);
    // In the hour skipped when daylight saving starts, a local time is read
    // as standard time.
    if (d != 0 && VMPIGetDaylightSavingOffsetMs(x - kMsPerHour) == 0)
        return t + kMsPerHour - standard - d;
    return x - d;
}

double TimeValue::getComponent(double t, int32_t which)
{
    if (std::isnan(t))
        return NAN;
    if (which == kTime)
        return t;
    if (which == kTimezoneOffset)
        return (t - LocalTime(t)) / kMsPerMinute;
    if (which < 0 || which >= kTimezoneOffset)
        return 0;
    if (which >= kLocalOffset) {
        t = LocalTime(t);
        which -= kLocalOffset;
    }
    switch (which) {
    case kFullYear: return YearFromTime(t);
    case kMonth: return MonthFromTime(t);
    case kDate: return DateFromTime(t);
    case kDay: return WeekDay(t);
    case kHours: return HourFromTime(t);
    case kMinutes: return MinFromTime(t);
    case kSeconds: return SecFromTime(t);
    default: return msFromTime(t);
    }
}

double TimeValue::compose(double year, double month, double date, double hours, double minutes, double seconds,
                          double ms, bool utc)
{
    if (year < 100)
        year += 1900;
    double t = MakeDate(MakeDay(year, month, date), MakeTime(hours, minutes, seconds, ms));
    return utc ? t : UTC(t);
}

int32_t TimeValue::format(double t, int32_t kind, uint16_t* buffer)
{
    char text[kFormatCapacity];
    int n;
    if (std::isnan(t)) {
        n = std::snprintf(text, sizeof(text), "Invalid Date");
    } else {
        double l = kind == kToUTCString ? t : LocalTime(t);
        int32_t offset = int32_t(std::trunc((LocalTime(t) - t) / kMsPerMinute));
        char sign = offset >= 0 ? '+' : '-';
        int32_t absOffset = offset < 0 ? -offset : offset;
        int32_t offsetHours = absOffset / 60 % 100, offsetMinutes = absOffset % 60;
        const char* day = kDayNames + 3 * int32_t(WeekDay(l));
        const char* month = kMonthNames + 3 * int32_t(MonthFromTime(l));
        int32_t date = int32_t(DateFromTime(l));
        int32_t year = int32_t(YearFromTime(l)); // |t| <= 8.64e15: about 275 760 years at most
        int32_t hours = int32_t(HourFromTime(l)), minutes = int32_t(MinFromTime(l)), seconds = int32_t(SecFromTime(l));
        int32_t hours12 = hours % 12 == 0 ? 12 : hours % 12;
        char noon = hours < 12 ? 'A' : 'P';
        switch (kind) {
        case kToString:
            n = std::snprintf(text, sizeof(text), "%.3s %.3s %d %02d:%02d:%02d GMT%c%02d%02d %d", day, month, date, hours,
                              minutes, seconds, sign, offsetHours, offsetMinutes, year);
            break;
        case kToDateString:
        case kToLocaleDateString:
            n = std::snprintf(text, sizeof(text), "%.3s %.3s %d %d", day, month, date, year);
            break;
        case kToTimeString:
            n = std::snprintf(text, sizeof(text), "%02d:%02d:%02d GMT%c%02d%02d", hours, minutes, seconds, sign,
                              offsetHours, offsetMinutes);
            break;
        case kToLocaleString:
            n = std::snprintf(text, sizeof(text), "%.3s %.3s %d %d %02d:%02d:%02d %cM", day, month, date, year, hours12,
                              minutes, seconds, noon);
            break;
        case kToLocaleTimeString:
            n = std::snprintf(text, sizeof(text), "%02d:%02d:%02d %cM", hours12, minutes, seconds, noon);
            break;
        case kToUTCString:
            n = std::snprintf(text, sizeof(text), "%.3s %.3s %d %02d:%02d:%02d %d UTC", day, month, date, hours, minutes,
                              seconds, year);
            break;
        default:
            n = 0;
            break;
        }
    }
    if (n < 0)
        n = 0;
    if (n >= kFormatCapacity)
        n = kFormatCapacity - 1;
    for (int i = 0; i < n; i++)
        buffer[i] = uint8_t(text[i]);
    return n;
}

void TimeValue::setToNow()
{
    m_time = VMPIGetDate();
}

double TimeValue::setTime(double x)
{
    m_time = TimeClip(x);
    return m_time;
}

double TimeValue::setTimeOfDay(double h, double m, double s, double ms, bool utc)
{
    double t = utc ? m_time : LocalTime(m_time);
    if (std::isnan(h))
        h = HourFromTime(t);
    if (std::isnan(m))
        m = MinFromTime(t);
    if (std::isnan(s))
        s = SecFromTime(t);
    if (std::isnan(ms))
        ms = msFromTime(t);
    double updated = MakeDate(Day(t), MakeTime(h, m, s, ms));
    if (!utc)
        updated = UTC(updated);
    m_time = TimeClip(updated);
    return m_time;
}

double TimeValue::setDate(double year, double month, double date, bool utc)
{
    double t;
    if (std::isnan(m_time)) {
        if (std::isnan(year))
            return m_time;
        t = 0;
    } else {
        t = utc ? m_time : LocalTime(m_time);
    }
    if (std::isnan(year))
        year = YearFromTime(t);
    if (std::isnan(month))
        month = MonthFromTime(t);
    if (std::isnan(date))
        date = DateFromTime(t);
    double updated = MakeDate(MakeDay(year, month, date), positiveMod(t, kMsPerDay));
    if (!utc)
        updated = UTC(updated);
    m_time = TimeClip(updated);
    return m_time;
}

// ---- DateObject

DateObject::DateObject(VTable* vtable, ScriptObject* delegate, double time)
    : ScriptObject(vtable, delegate)
{
    m_date.m_time = time;
}

DateObject::~DateObject()
{
    m_date.m_time = 0;
}

double DateObject::valueOf() { return m_date.m_time; }

String* DateObject::_toString(int32_t kind)
{
    uint16_t buffer[TimeValue::kFormatCapacity];
    int32_t n = TimeValue::format(m_date.m_time, kind, buffer);
    return core()->newStringUTF16(buffer, n);
}

double DateObject::_setTime(double time) { return m_date.setTime(time); }
double DateObject::_get(int32_t which) { return TimeValue::getComponent(m_date.m_time, which); }
double DateObject::getUTCFullYear() { return _get(TimeValue::kFullYear); }
double DateObject::getUTCMonth() { return _get(TimeValue::kMonth); }
double DateObject::getUTCDate() { return _get(TimeValue::kDate); }
double DateObject::getUTCDay() { return _get(TimeValue::kDay); }
double DateObject::getUTCHours() { return _get(TimeValue::kHours); }
double DateObject::getUTCMinutes() { return _get(TimeValue::kMinutes); }
double DateObject::getUTCSeconds() { return _get(TimeValue::kSeconds); }
double DateObject::getUTCMilliseconds() { return _get(TimeValue::kMilliseconds); }
double DateObject::getFullYear() { return _get(TimeValue::kLocalOffset + TimeValue::kFullYear); }
double DateObject::getMonth() { return _get(TimeValue::kLocalOffset + TimeValue::kMonth); }
double DateObject::getDate() { return _get(TimeValue::kLocalOffset + TimeValue::kDate); }
double DateObject::getDay() { return _get(TimeValue::kLocalOffset + TimeValue::kDay); }
double DateObject::getHours() { return _get(TimeValue::kLocalOffset + TimeValue::kHours); }
double DateObject::getMinutes() { return _get(TimeValue::kLocalOffset + TimeValue::kMinutes); }
double DateObject::getSeconds() { return _get(TimeValue::kLocalOffset + TimeValue::kSeconds); }
double DateObject::getMilliseconds() { return _get(TimeValue::kLocalOffset + TimeValue::kMilliseconds); }
double DateObject::getTimezoneOffset() { return _get(TimeValue::kTimezoneOffset); }
double DateObject::getTime() { return _get(TimeValue::kTime); }

double DateObject::setFields(int32_t first, Atom* argv, uint32_t argc)
{
    bool utc = first < 0;
    int32_t k = utc ? -first : first;
    double slots[8] = { 0, NAN, NAN, NAN, NAN, NAN, NAN, NAN }; // 1..7 used
    for (uint32_t i = 0; i < argc && k + int32_t(i) <= 7; i++) {
        double d = number(argv[i]);
        if (std::isnan(d)) {
            m_date.m_time = NAN;
            return m_date.m_time;
        }
        slots[k + int32_t(i)] = d;
    }
    if (k <= 3)
        return m_date.setDate(slots[1], slots[2], slots[3], utc);
    return m_date.setTimeOfDay(slots[4], slots[5], slots[6], slots[7], utc);
}

double DateObject::_setFullYear(Atom* argv, uint32_t argc) { return setFields(1, argv, argc); }
double DateObject::_setMonth(Atom* argv, uint32_t argc) { return setFields(2, argv, argc); }
double DateObject::_setDate(Atom* argv, uint32_t argc) { return setFields(3, argv, argc); }
double DateObject::_setHours(Atom* argv, uint32_t argc) { return setFields(4, argv, argc); }
double DateObject::_setMinutes(Atom* argv, uint32_t argc) { return setFields(5, argv, argc); }
double DateObject::_setSeconds(Atom* argv, uint32_t argc) { return setFields(6, argv, argc); }
double DateObject::_setMilliseconds(Atom* argv, uint32_t argc) { return setFields(7, argv, argc); }
double DateObject::_setUTCFullYear(Atom* argv, uint32_t argc) { return setFields(-1, argv, argc); }
double DateObject::_setUTCMonth(Atom* argv, uint32_t argc) { return setFields(-2, argv, argc); }
double DateObject::_setUTCDate(Atom* argv, uint32_t argc) { return setFields(-3, argv, argc); }
double DateObject::_setUTCHours(Atom* argv, uint32_t argc) { return setFields(-4, argv, argc); }
double DateObject::_setUTCMinutes(Atom* argv, uint32_t argc) { return setFields(-5, argv, argc); }
double DateObject::_setUTCSeconds(Atom* argv, uint32_t argc) { return setFields(-6, argv, argc); }
double DateObject::_setUTCMilliseconds(Atom* argv, uint32_t argc) { return setFields(-7, argv, argc); }

} // namespace tervinx

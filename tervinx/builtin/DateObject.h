#pragma once

// Time values (milliseconds since 1970-01-01 UTC, NaN when invalid), their
// calendar arithmetic, local time through the platform, the seven text forms,
// the date-string parser, and the native side of the script class Date.

#include "tervinx/runtime/ScriptObject.h"

#include <cstdint>

namespace tervinx {

class TimeValue {
public:
    // Component selectors of getComponent: 0-7 in UTC, 8-15 the same in
    // local time, then the zone offset and the time value itself.
    enum Component : int32_t {
        kFullYear, kMonth, kDate, kDay, kHours, kMinutes, kSeconds, kMilliseconds,
        kLocalOffset = 8,
        kTimezoneOffset = 16,
        kTime = 17,
    };
    // Text forms of format, in the order of the script's _toString kinds.
    enum Format : int32_t {
        kToString, kToDateString, kToTimeString, kToLocaleString, kToLocaleDateString, kToLocaleTimeString,
        kToUTCString,
    };
    static constexpr int32_t kFormatCapacity = 64; // UTF-16 units, the longest form with room

    // ---- calendar arithmetic on doubles
    static double Day(double t);
    static double DayFromYear(double y);
    static double TimeFromYear(double y);
    static bool InLeapYear(double y);
    static double YearFromTime(double t);
    static double MonthFromTime(double t);
    static double DateFromTime(double t);
    static double WeekDay(double t);
    static double HourFromTime(double t);
    static double MinFromTime(double t);
    static double SecFromTime(double t);
    static double msFromTime(double t);
    static double MakeTime(double h, double m, double s, double ms);
    static double MakeDay(double year, double month, double date);
    static double MakeDate(double day, double time);
    static double TimeClip(double t);
    static double LocalTime(double t);
    static double UTC(double t);

    static double getComponent(double t, int32_t which);
    static double timezoneOffset(double t) { return getComponent(t, kTimezoneOffset); }
    // Years below 100 gain 1900; local unless utc; not clipped.
    static double compose(double year, double month, double date, double hours, double minutes, double seconds,
                          double ms, bool utc);
    // UTF-16 text of t in form kind (kFormatCapacity units at most); its length.
    static int32_t format(double t, int32_t kind, uint16_t* buffer);

    void setToNow();
    double setTime(double x);
    double setTimeOfDay(double h, double m, double s, double ms, bool utc);
    double setDate(double year, double month, double date, bool utc);

    double m_time = 0;
};

// The time of a date text, or NaN; see DateParser.cpp for the forms read.
double parseDateString(String* text);

class DateObject : public ScriptObject {
public:
    DateObject(VTable* vtable, ScriptObject* delegate, double time);
    ~DateObject() override;

    TimeValue& timeValue() { return m_date; }

    // ---- natives
    double valueOf();
    String* _toString(int32_t kind);
    double _setTime(double time);
    double _get(int32_t which);
    double getUTCFullYear();
    double getUTCMonth();
    double getUTCDate();
    double getUTCDay();
    double getUTCHours();
    double getUTCMinutes();
    double getUTCSeconds();
    double getUTCMilliseconds();
    double getFullYear();
    double getMonth();
    double getDate();
    double getDay();
    double getHours();
    double getMinutes();
    double getSeconds();
    double getMilliseconds();
    double getTimezoneOffset();
    double getTime();
    double _setFullYear(Atom* argv, uint32_t argc);
    double _setMonth(Atom* argv, uint32_t argc);
    double _setDate(Atom* argv, uint32_t argc);
    double _setHours(Atom* argv, uint32_t argc);
    double _setMinutes(Atom* argv, uint32_t argc);
    double _setSeconds(Atom* argv, uint32_t argc);
    double _setMilliseconds(Atom* argv, uint32_t argc);
    double _setUTCFullYear(Atom* argv, uint32_t argc);
    double _setUTCMonth(Atom* argv, uint32_t argc);
    double _setUTCDate(Atom* argv, uint32_t argc);
    double _setUTCHours(Atom* argv, uint32_t argc);
    double _setUTCMinutes(Atom* argv, uint32_t argc);
    double _setUTCSeconds(Atom* argv, uint32_t argc);
    double _setUTCMilliseconds(Atom* argv, uint32_t argc);

private:
    // The field setters: first field 1 (full year) to 7 (milliseconds),
    // negative for the UTC forms.
    double setFields(int32_t first, Atom* argv, uint32_t argc);

    TimeValue m_date;
};

} // namespace tervinx

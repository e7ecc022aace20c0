#include "BuiltinTestSupport.h"
#include "tervinx/builtin/DateObject.h"
#include "tervinx/runtime/AtomConversions.h"
#include "tervinx/runtime/AvmCore.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>

using namespace tervinx;
using namespace tervinxTest;

namespace {

// Sets the process's time zone for one test and restores it after.
class ZoneScope {
public:
    explicit ZoneScope(const char* zone)
    {
        const char* old = std::getenv("TZ");
        m_hadOld = old != nullptr;
        if (old)
            m_old = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZoneScope()
    {
        if (m_hadOld)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool m_hadOld;
    std::string m_old;
};

std::string numberText(double d)
{
    if (std::isnan(d))
        return "NaN";
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%.17g", d);
    return buffer;
}

// Fixed instants, all after the zones' present rules took effect.
const double kTimes[] = {
    0, 1e12, 1615689000000.0 /* 2021-03-14 02:30 UTC */, 1615705200000.0 /* 07:00 UTC */, 1636264800000.0,
    1700000000123.0, 951782400000.0 /* 2000-02-29 */, -1e9,
};
const char* const kGetters[] = { "getFullYear", "getMonth", "getDate", "getDay", "getHours", "getMinutes",
    "getSeconds", "getMilliseconds", "getUTCFullYear", "getUTCMonth", "getUTCDate", "getUTCDay", "getUTCHours",
    "getUTCMinutes", "getUTCSeconds", "getUTCMilliseconds", "getTimezoneOffset" };
// Our selectors for the getters above, in order.
const int32_t kSelectors[] = { 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7, 16 };

// Date texts both parsers read the same way.
const char* const kSharedTexts[] = {
    "Tue Feb 1 00:00:00 2005", "Tue Feb 1 00:00:00 2005 UTC", "2/1/2005", "1 Feb 2005 10:30 PM",
    "Feb 1 2005 GMT+0100", "Feb 1 2005 UTC+0100", "Mar 14 2021 2:30 AM",
    "Thu Jan 1 00:00:00 1970 UTC", "12/31/1999 11:59:59 PM", "Sun Mar 14 12:00:00 GMT-0500 2021",
};

// Components 2005, 1 (month), 1 and so on, composed in local time. (A local
// time in the hour repeated when daylight saving ends is read as standard
// time here, where node takes the earlier instant: left out.)
const double kCompositions[][7] = {
    { 2005, 1, 1, 0, 0, 0, 0 }, { 2021, 2, 14, 2, 30, 0, 0 },  { 2001, 13, 40, 25, 61, 61, 1001 }, { 2024, -1, 0, 0, 0, 0, 0 },
};

class DateTest : public ObjectTest {};

// node computes the components, the parses and the compositions under the
// same zone; our values must agree.
TEST_F(DateTest, ComponentsParsingAndCompositionAgreeWithNode)
{
    std::string times, texts, comps;
    for (double t : kTimes)
        times += (times.empty() ? "" : ",") + numberText(t);
    for (const char* s : kSharedTexts)
        texts += (texts.empty() ? "" : ",") + jsonQuote(s);
    for (const auto& c : kCompositions) {
        std::string one;
        for (double d : c)
            one += (one.empty() ? "" : ",") + numberText(d);
        comps += (comps.empty() ? "[" : ",[") + one + "]";
    }
    std::string getters;
    for (const char* g : kGetters)
        getters += (getters.empty() ? "" : ",") + jsonQuote(g);
    std::string program = "const out = []; const show = (v) => out.push(String(v));"
        "for (const t of [" + times + "]) { const d = new Date(t); for (const g of [" + getters + "]) show(d[g]()); }"
        "for (const s of [" + texts + "]) show(Date.parse(s));"
        "for (const c of [" + comps + "]) show(new Date(...c).getTime());"
        "process.stdout.write(out.join(\"\\0\") + \"\\0\");";

    for (const char* zone : { "UTC", "Etc/GMT-1", "America/New_York", "Asia/Kolkata" }) {
        std::vector<std::string> expected = splitAtNul(runTool(std::string("TZ=") + zone + " node -e '" + program + "'", {}));
        ZoneScope scope(zone);
        std::vector<std::string> ours;
        for (double t : kTimes)
            for (int32_t s : kSelectors)
                ours.push_back(numberText(TimeValue::getComponent(t, s)));
        withToplevel([&](AvmCore* core, Toplevel*) {
            for (const char* s : kSharedTexts)
                ours.push_back(numberText(parseDateString(core->newStringLatin1(s))));
        });
        for (const auto& c : kCompositions)
            ours.push_back(numberText(TimeValue::TimeClip(TimeValue::compose(c[0], c[1], c[2], c[3], c[4], c[5], c[6], false))));
        ASSERT_EQ(expected.size(), ours.size()) << zone;
        for (size_t i = 0; i < ours.size(); i++)
            EXPECT_EQ(ours[i], expected[i]) << zone << " value " << i;
    }
}

TEST_F(DateTest, TextForms)
{
    ZoneScope scope("Etc/GMT-1"); // one hour east, no daylight saving
    struct Case {
        double t;
        int32_t kind;
        const char* expected;
    } cases[] = {
        { 0, TimeValue::kToUTCString, "Thu Jan 1 00:00:00 1970 UTC" },
        { 0, TimeValue::kToString, "Thu Jan 1 01:00:00 GMT+0100 1970" },
        { 0, TimeValue::kToDateString, "Thu Jan 1 1970" },
        { 0, TimeValue::kToTimeString, "01:00:00 GMT+0100" },
        { 0, TimeValue::kToLocaleString, "Thu Jan 1 1970 01:00:00 AM" },
        { 0, TimeValue::kToLocaleDateString, "Thu Jan 1 1970" },
        { 39600000, TimeValue::kToLocaleTimeString, "12:00:00 PM" },
        { -3600000, TimeValue::kToLocaleTimeString, "12:00:00 AM" },
        { -30610224000000.0, TimeValue::kToUTCString, "Wed Jan 1 00:00:00 1000 UTC" },
        { -30641760000000.0, TimeValue::kToUTCString, "Tue Jan 1 00:00:00 999 UTC" },
        { NAN, TimeValue::kToString, "Invalid Date" },
    };
    withToplevel([&](AvmCore* core, Toplevel* toplevel) {
        VTable* vt = nativeVTable(core, toplevel, "Date", sizeof(DateObject));
        for (const Case& c : cases) {
            DateObject* d = new (toplevel->gc(), vt->traits->getExtraSize()) DateObject(vt, nullptr, c.t);
            EXPECT_EQ(text(d->_toString(c.kind)), c.expected) << c.t << " kind " << c.kind;
        }
        EXPECT_EQ(TimeValue::getComponent(0, TimeValue::kTimezoneOffset), -60);
    });
}

TEST_F(DateTest, SettersAndClipping)
{
    ZoneScope scope("UTC");
    withToplevel([&](AvmCore* core, Toplevel* toplevel) {
        VTable* vt = nativeVTable(core, toplevel, "Date", sizeof(DateObject));
        auto date = [&](double t) { return new (toplevel->gc(), vt->traits->getExtraSize()) DateObject(vt, nullptr, t); };
        auto num = [&](double d) { return doubleToAtom(core, d); };

        DateObject* d = date(TimeValue::compose(2001, 0, 15, 0, 0, 0, 0, true));
        Atom fourteen = num(14);
        d->_setMonth(&fourteen, 1);
        EXPECT_EQ(d->getFullYear(), 2002);
        EXPECT_EQ(d->getMonth(), 2);
        EXPECT_EQ(d->getDate(), 15);

        double before = d->valueOf();
        d->_setHours(nullptr, 0); // no arguments: unchanged
        EXPECT_EQ(d->valueOf(), before);
        Atom nan = num(NAN);
        d->_setHours(&nan, 1);
        EXPECT_TRUE(std::isnan(d->valueOf()));
        Atom month = num(3);
        d->_setMonth(&month, 1); // no year: an invalid date stays invalid
        EXPECT_TRUE(std::isnan(d->valueOf()));
        Atom year = num(2000);
        d->_setFullYear(&year, 1);
        EXPECT_EQ(d->valueOf(), 946684800000.0);
        // Arguments past the milliseconds slot are ignored.
        Atom many[] = { num(1), num(2), num(3), num(4), num(5) };
        d->_setSeconds(many, 5);
        EXPECT_EQ(d->getSeconds(), 1);
        EXPECT_EQ(d->getMilliseconds(), 2);

        EXPECT_EQ(d->_setTime(8.64e15), 8.64e15);
        EXPECT_TRUE(std::isnan(d->_setTime(8.64e15 + 1)));
        EXPECT_TRUE(std::signbit(d->_setTime(-0.5)) == false);

        EXPECT_EQ(TimeValue::compose(99, 0, 1, 0, 0, 0, 0, true), TimeValue::compose(1999, 0, 1, 0, 0, 0, 0, true));
        EXPECT_EQ(TimeValue::compose(-5, 0, 1, 0, 0, 0, 0, true), TimeValue::compose(1895, 0, 1, 0, 0, 0, 0, true));
        // Years outside 32 bits have no day, rather than undefined conversions.
        EXPECT_TRUE(std::isnan(TimeValue::MakeDay(1e10, 0, 1)));
        EXPECT_TRUE(std::isnan(TimeValue::MakeDay(2000, 1e300, 1)));
        EXPECT_TRUE(std::isnan(TimeValue::compose(NAN, 0, 1, 0, 0, 0, 0, false)));
    });
}

// Where this parser reads a text unlike node's on purpose.
TEST_F(DateTest, ParserRules)
{
    ZoneScope scope("UTC");
    // (The times are node's Date.UTC of the same components.)
    struct Case {
        const char* text;
        double expected;
    } cases[] = {
        { "2/1/05", -2048544000000.0 },              // a two-digit year is in the 1900s
        { "Feb 1 2005 GMT", 1107216000000.0 },       // GMT alone sets no offset (local time)
        { "2005-02-01", NAN },                       // a year must end at a space, comma or slash
        { "February 1 2005", NAN },                  // words are two or three letters
        { "feb 1 2005", NAN },                       // names are case-sensitive
        { "Feb 1 2005 PM", NAN },                    // PM needs an hour
        { "Feb 1 2005 13:00 PM", NAN },
        { "", NAN },
        { "Feb 1", NAN },                            // no year
        { "Feb 1 2005 99999999999", NAN },           // a digit run past 32 bits
        { "Feb 1 2005 +0100 -0200", NAN },           // a second offset
        { "Feb 1 2005 12:00 AM", 1107216000000.0 },
        { "Feb 1 2005 +01", 1107212400000.0 },       // hours when under 24
        { "Feb 1 2005:", NAN },                      // a year followed by ':'
        { "Feb 1 2005 \xC3\xA9", NAN },
    };
    withToplevel([&](AvmCore* core, Toplevel*) {
        for (const Case& c : cases) {
            double got = parseDateString(core->newStringUTF8(reinterpret_cast<const uint8_t*>(c.text)));
            EXPECT_EQ(numberText(got), numberText(c.expected)) << c.text;
        }
    });
}

} // namespace

#include "BuiltinTestSupport.h"
#include "tervinx/builtin/MathClass.h"
#include "tervinx/base/BugCompatibility.h"
#include "tervinx/runtime/AtomConversions.h"
#include "tervinx/runtime/AvmCore.h"

#include <cmath>

using namespace tervinx;
using namespace tervinxTest;

namespace {

class MathClassTest : public ObjectTest {
protected:
    void withMath(const std::function<void(AvmCore*, MathClass*)>& body)
    {
        withToplevel([&](AvmCore* core, Toplevel* toplevel) {
            VTable* vt = nativeVTable(core, toplevel, "Math", sizeof(MathClass));
            body(core, new (toplevel->gc(), vt->traits->getExtraSize()) MathClass(vt));
        });
    }
};

// The same double, signed zeros and NaN included.
bool same(double a, double b)
{
    return std::isnan(a) ? std::isnan(b) : a == b && std::signbit(a) == std::signbit(b);
}

TEST_F(MathClassTest, MaxAndMinOrderSignedZerosAndStopAtNaN)
{
    withMath([&](AvmCore* core, MathClass* m) {
        const double inf = INFINITY;
        EXPECT_TRUE(same(m->max(-inf, -inf, nullptr, 0), -inf));
        EXPECT_TRUE(same(m->min(inf, inf, nullptr, 0), inf));
        EXPECT_TRUE(same(m->max(-0.0, 0.0, nullptr, 0), 0.0));
        EXPECT_TRUE(same(m->max(0.0, -0.0, nullptr, 0), 0.0));
        EXPECT_TRUE(same(m->min(0.0, -0.0, nullptr, 0), -0.0));
        EXPECT_TRUE(same(m->min(-0.0, 0.0, nullptr, 0), -0.0));
        Atom rest[] = { doubleToAtom(core, 3), doubleToAtom(core, NAN), doubleToAtom(core, 9) };
        EXPECT_TRUE(same(m->max(1, 2, rest, 1), 3));
        EXPECT_TRUE(std::isnan(m->max(1, 2, rest, 3)));
        EXPECT_TRUE(std::isnan(m->max(1, NAN, rest, 1)));
        Atom zeros[] = { doubleToAtom(core, -0.0), doubleToAtom(core, 0.0) };
        EXPECT_TRUE(same(m->max(-0.0, -0.0, zeros, 2), 0.0));
        EXPECT_TRUE(same(m->min(0.0, 0.0, zeros, 2), -0.0));
    });
}

TEST_F(MathClassTest, TwoArgumentFormsFollowTheCompatibilityFlag)
{
    withMath([&](AvmCore* core, MathClass* m) {
        BugCompatibility* compat = core->createBugCompatibility(4);
        BugCompatibility* oldDefault = core->defaultBugCompatibility;
        core->defaultBugCompatibility = compat;
        ASSERT_EQ(core->currentBugCompatibility(), compat);
        uint8_t saved = compat->flags[kBugCompat_MinMaxSignedZero >> 3];
        const uint8_t bit = uint8_t(1u << (kBugCompat_MinMaxSignedZero & 7));
        compat->flags[kBugCompat_MinMaxSignedZero >> 3] = uint8_t(saved | bit);
        EXPECT_TRUE(same(m->_max(0.0, -0.0), 0.0));
        EXPECT_TRUE(same(m->_min(-0.0, 0.0), -0.0));
        compat->flags[kBugCompat_MinMaxSignedZero >> 3] = uint8_t(saved & ~bit);
        EXPECT_TRUE(same(m->_max(0.0, -0.0), -0.0));
        EXPECT_TRUE(same(m->_min(-0.0, 0.0), 0.0));
        compat->flags[kBugCompat_MinMaxSignedZero >> 3] = saved;
        core->defaultBugCompatibility = oldDefault;
        EXPECT_TRUE(same(m->_max(-0.0, 0.0), 0.0));
        EXPECT_TRUE(std::isnan(m->_max(NAN, 1)));
        EXPECT_TRUE(same(m->_min(2, 1), 1));
    });
}

TEST_F(MathClassTest, RoundingAndTheRest)
{
    withMath([&](AvmCore* core, MathClass* m) {
        struct Case {
            double x, round, ceil, floor;
        } cases[] = {
            { -0.4, 0.0, -0.0, -1 }, { -0.5, 0.0, -0.0, -1 }, { 2.5, 3, 3, 2 }, { -2.5, -2, -2, -3 },
            // The sum is rounded first: unlike node's Math.round, this is 1.
            { 0.49999999999999994, 1, 1, 0 }, { -0.0, 0.0, -0.0, -0.0 }, { NAN, NAN, NAN, NAN },
            { INFINITY, INFINITY, INFINITY, INFINITY },
        };
        for (const Case& c : cases) {
            EXPECT_TRUE(same(m->round(c.x), c.round)) << c.x;
            EXPECT_TRUE(same(m->ceil(c.x), c.ceil)) << c.x;
            EXPECT_TRUE(same(m->floor(c.x), c.floor)) << c.x;
        }
        EXPECT_TRUE(same(m->pow(NAN, 0), 1));
        EXPECT_TRUE(same(m->abs(-0.0), 0.0));
        EXPECT_TRUE(same(m->atan2(0.0, -0.0), M_PI));
        for (int i = 0; i < 1000; i++) {
            double r = m->random();
            ASSERT_TRUE(r >= 0 && r < 1);
        }
        EXPECT_EQ(catchScriptError(core, [&] { m->call(0, nullptr); }).errorID, 1075);
        EXPECT_EQ(catchScriptError(core, [&] { m->construct(0, nullptr); }).errorID, 1076);
    });
}

} // namespace

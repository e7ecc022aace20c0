#include "vxgc/GCHeapConfig.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdlib>
#include <string>

using VXgc::GCHeapConfig;

namespace {

class EnvVar {
public:
    EnvVar(const char* name, const char* value)
        : m_name(name)
    {
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvVar() { unsetenv(m_name); }

private:
    const char* m_name;
};

TEST(GCHeapConfig, Defaults)
{
    EnvVar hard("VXGC_HEAP_LIMIT", nullptr);
    EnvVar soft("VXGC_HEAP_SOFT_LIMIT", nullptr);
    GCHeapConfig c;
    EXPECT_EQ(c.initialPages, 512u);
    EXPECT_EQ(c.hardLimitPages, 0xFFFFFFFFu);
    EXPECT_EQ(c.softLimitPages, 0u);
    EXPECT_EQ(c.abortExitStatus, 0u);
    EXPECT_TRUE(c.useReservedRegions);
    EXPECT_TRUE(c.trimRegions);
    EXPECT_TRUE(c.lenientCommit);
    EXPECT_TRUE(c.returnMemory);
    EXPECT_FALSE(c.verbose || c.collectStats || c.sweepEagerly);
    const double factors[] = {2.5, 2.0, 1.75, 1.5, 1.25, 1.2, 1.125};
    const double bands[] = {10, 25, 50, 75, 150, 300, DBL_MAX};
    for (int i = 0; i < GCHeapConfig::kNumLoadFactors; i++) {
        EXPECT_EQ(c.loadFactors[i], factors[i]);
        EXPECT_EQ(c.loadBandsMB[i], bands[i]);
    }
    EXPECT_EQ(c.loadCeiling, 1.15);
    EXPECT_EQ(c.workFraction, 0.25);
}

TEST(GCHeapConfig, LimitsFromTheEnvironment)
{
    struct Case {
        const char* value;
        uint32_t expected; // pages; the default when the value is refused
    } hardCases[] = {
        {"25600", 25600},       {"0", 0},          {" 77", 77},          {"4294967295", 0xFFFFFFFFu},
        // Refused: not a whole decimal number within 32 bits.
        {"", 0xFFFFFFFFu},      {"abc", 0xFFFFFFFFu}, {"12abc", 0xFFFFFFFFu}, {"-5", 0xFFFFFFFFu},
        {"4294967296", 0xFFFFFFFFu},
    };
    for (const Case& k : hardCases) {
        EnvVar hard("VXGC_HEAP_LIMIT", k.value);
        EXPECT_EQ(GCHeapConfig().hardLimitPages, k.expected) << '"' << k.value << '"';
    }
    EnvVar soft("VXGC_HEAP_SOFT_LIMIT", "1000");
    EXPECT_EQ(GCHeapConfig().softLimitPages, 1000u);
    EnvVar badSoft("VXGC_HEAP_SOFT_LIMIT", "lots");
    EXPECT_EQ(GCHeapConfig().softLimitPages, 0u);
}

struct OptionCase {
    const char* arg;
    const char* next;
    bool known;
    bool wrong;
};

TEST(GCHeapConfig, OptionsAreRecognisedAndTheirValuesChecked)
{
    const OptionCase cases[] = {
        {"-memstats", nullptr, true, false},
        {"-memstats-verbose", nullptr, true, false},
        {"-eagersweep", nullptr, true, false},
        {"-memlimit=100", nullptr, true, false},
        {"-memlimit 100", nullptr, true, false},
        {"-memlimit", "100", true, false},
        {"-memlimit", nullptr, true, true},
        {"-memlimit=", nullptr, true, true},
        {"-memlimit=ten", nullptr, true, true},
        {"-memlimit=-1", nullptr, true, true},
        {"-memlimit=99999999999", nullptr, true, true},
        {"-loadCeiling=1", nullptr, true, false},
        {"-loadCeiling=0.9", nullptr, true, true},
        {"-loadCeiling=1.5x", nullptr, true, true},
        {"-loadCeiling=inf", nullptr, true, true},
        {"-gcwork=1", nullptr, true, false},
        {"-gcwork=0.5", nullptr, true, false},
        {"-gcwork=0", nullptr, true, true},
        {"-gcwork=1.5", nullptr, true, true},
        {"-gcwork=nan", nullptr, true, true},
        {"-load", nullptr, true, true},
        {"-gcstack", "100", false, false},
        {"-memstatsx", nullptr, false, false},
        {"memstats", nullptr, false, false},
        {"", nullptr, false, false},
    };
    for (const OptionCase& c : cases) {
        GCHeapConfig config;
        bool wrong = false;
        EXPECT_EQ(config.applyOption(c.arg, wrong, c.next), c.known) << c.arg;
        EXPECT_EQ(wrong, c.wrong) << c.arg;
    }
}

TEST(GCHeapConfig, OptionEffects)
{
    GCHeapConfig c;
    bool wrong = false;
    c.applyOption("-memstats", wrong, nullptr);
    EXPECT_TRUE(c.collectStats);
    EXPECT_FALSE(c.verbose);
    c.applyOption("-memstats-verbose", wrong, nullptr);
    EXPECT_TRUE(c.verbose);
    c.applyOption("-eagersweep", wrong, nullptr);
    EXPECT_TRUE(c.sweepEagerly);
    c.applyOption("-memlimit = 2560", wrong, nullptr);
    EXPECT_EQ(c.hardLimitPages, 2560u);
    EXPECT_FALSE(wrong);
    c.applyOption("-memlimit=junk", wrong, nullptr);
    EXPECT_TRUE(wrong);
    EXPECT_EQ(c.hardLimitPages, 2560u); // a refused value changes nothing
    c.applyOption("-loadCeiling", wrong, "2.5");
    EXPECT_EQ(c.loadCeiling, 2.5);
    c.applyOption("-gcwork=0.5", wrong, nullptr);
    EXPECT_EQ(c.workFraction, 0.5);
}

TEST(GCHeapConfig, LoadListSetsFactorsAndBands)
{
    struct Case {
        const char* value;
        bool wrong;
        int applied; // entries set
        double factors[3];
        double bands[3];
    } cases[] = {
        {"3.0", false, 1, {3.0}, {DBL_MAX}},
        {"2.0,50,1.5", false, 2, {2.0, 1.5}, {50, DBL_MAX}},
        {"2.0,50,1.5,100", false, 2, {2.0, 1.5}, {50, DBL_MAX}},
        {"4,10,3,20,2", false, 3, {4, 3, 2}, {10, 20, DBL_MAX}},
        {"0.5", true, 0, {}, {}},
        {"2.0,-1", true, 0, {}, {}},
        {"2.0,50,", true, 0, {}, {}},
        {"2.0,50x", true, 0, {}, {}},
        {"2,1,2,2,2,3,2,4,2,5,2,6,2,7,2", true, 0, {}, {}}, // an eighth entry
        {"", true, 0, {}, {}},
        {"inf", true, 0, {}, {}},
    };
    for (const Case& k : cases) {
        GCHeapConfig defaults;
        GCHeapConfig c;
        bool wrong = false;
        EXPECT_TRUE(c.applyOption((std::string("-load=") + k.value).c_str(), wrong, nullptr));
        EXPECT_EQ(wrong, k.wrong) << k.value;
        for (int i = 0; i < GCHeapConfig::kNumLoadFactors; i++) {
            const bool set = i < k.applied;
            EXPECT_EQ(c.loadFactors[i], set ? k.factors[i] : defaults.loadFactors[i]) << k.value << " entry " << i;
            EXPECT_EQ(c.loadBandsMB[i], set ? k.bands[i] : defaults.loadBandsMB[i]) << k.value << " entry " << i;
        }
    }
}

TEST(GCHeapConfig, OptionTakesValueAndMegabytes)
{
    for (const char* arg : {"-memlimit", "-load", "-loadCeiling", "-gcwork", "-gcstack"})
        EXPECT_TRUE(GCHeapConfig::optionTakesValue(arg)) << arg;
    for (const char* arg : {"-memstats", "-memlimit=5", "-loadx", ""})
        EXPECT_FALSE(GCHeapConfig::optionTakesValue(arg)) << arg;
    EXPECT_EQ(GCHeapConfig::pagesForMegabytes(100), 25600u);
    EXPECT_EQ(GCHeapConfig::pagesForMegabytes(uint64_t(1) << 40), 0xFFFFFFFFu);
}

} // namespace

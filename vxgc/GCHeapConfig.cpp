#include "vxgc/GCHeapConfig.h"

#include "vmpi/VMPI.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace VXgc {

namespace {
const uint32_t kNoLimit = 0xFFFFFFFFu;

// A whole decimal number (optional leading blanks and '+'), nothing after
// it, within 32 bits. Numbers from the environment and configuration files
// size the heap, so a typo must not silently become a limit of 0 pages.
bool parsePageCount(const char* text, uint32_t& out)
{
    if (!text)
        return false;
    while (*text == ' ' || *text == '\t')
        text++;
    if (*text == '+')
        text++;
    if (*text < '0' || *text > '9')
        return false;
    uint64_t value = 0;
    for (; *text >= '0' && *text <= '9'; text++) {
        value = value * 10 + uint64_t(*text - '0');
        if (value > kNoLimit)
            return false;
    }
    if (*text != '\0')
        return false;
    out = uint32_t(value);
    return true;
}

// "%lf%n" over the whole text (none when missing); the value must be finite.
bool parseWholeDouble(const char* text, double& out)
{
    if (!text)
        return false;
    int consumed = 0;
    double value = 0;
    if (sscanf(text, "%lf%n", &value, &consumed) != 1 || text[consumed] != '\0')
        return false;
    if (!std::isfinite(value))
        return false;
    out = value;
    return true;
}

bool startsWith(const char* s, const char* prefix)
{
    return strncmp(s, prefix, strlen(prefix)) == 0;
}

// The value of an option: the rest of the argument after the name (blanks and
// '=' skipped), or the next argument when the argument is exactly the name.
const char* optionValue(const char* arg, const char* name, const char* nextArg)
{
    const char* rest = arg + strlen(name);
    if (*rest == '\0')
        return nextArg;
    while (*rest == ' ' || *rest == '=')
        rest++;
    return rest;
}
}

GCHeapConfig::GCHeapConfig()
    : initialPages(512)
    , hardLimitPages(kNoLimit)
    , softLimitPages(0)
    , abortExitStatus(0)
    , useReservedRegions(VMPIHeapUsesReservedMemory())
    , trimRegions(true)
    , lenientCommit(VMPIHeapCommitsCommittedPages())
    , verbose(false)
    , returnMemory(true)
    , collectStats(false)
    , sweepEagerly(false)
    , loadFactors{2.5, 2.0, 1.75, 1.5, 1.25, 1.2, 1.125}
    , loadBandsMB{10, 25, 50, 75, 150, 300, DBL_MAX}
    , loadCeiling(1.15)
    , workFraction(0.25)
{
    uint32_t pages;
    if (parsePageCount(VMPIGetEnv("VXGC_HEAP_LIMIT"), pages))
        hardLimitPages = pages;
    if (parsePageCount(VMPIGetEnv("VXGC_HEAP_SOFT_LIMIT"), pages))
        softLimitPages = pages;
}

uint32_t GCHeapConfig::pagesForMegabytes(uint64_t megabytes)
{
    if (megabytes >= kNoLimit / 256)
        return kNoLimit;
    return uint32_t(megabytes * 256);
}

bool GCHeapConfig::optionTakesValue(const char* arg)
{
    if (!arg)
        return false;
    return strcmp(arg, "-memlimit") == 0 || strcmp(arg, "-load") == 0 || strcmp(arg, "-loadCeiling") == 0
        || strcmp(arg, "-gcwork") == 0 || strcmp(arg, "-gcstack") == 0;
}

bool GCHeapConfig::applyOption(const char* arg, bool& wrong, const char* nextArg)
{
    if (!arg)
        return false;
    if (strcmp(arg, "-memstats") == 0) {
        collectStats = true;
        return true;
    }
    if (strcmp(arg, "-memstats-verbose") == 0) {
        collectStats = true;
        verbose = true;
        return true;
    }
    if (strcmp(arg, "-eagersweep") == 0) {
        sweepEagerly = true;
        return true;
    }
    if (startsWith(arg, "-memlimit")) {
        uint32_t pages;
        if (parsePageCount(optionValue(arg, "-memlimit", nextArg), pages))
            hardLimitPages = pages;
        else
            wrong = true;
        return true;
    }
    if (startsWith(arg, "-loadCeiling")) {
        double ceiling;
        if (parseWholeDouble(optionValue(arg, "-loadCeiling", nextArg), ceiling) && ceiling >= 1)
            loadCeiling = ceiling;
        else
            wrong = true;
        return true;
    }
    if (startsWith(arg, "-load")) {
        const char* value = optionValue(arg, "-load", nextArg);
        if (!value || !parseLoadList(value))
            wrong = true;
        return true;
    }
    if (startsWith(arg, "-gcwork")) {
        double work;
        if (parseWholeDouble(optionValue(arg, "-gcwork", nextArg), work) && work > 0 && work <= 1)
            workFraction = work;
        else
            wrong = true;
        return true;
    }
    return false;
}

// Up to 7 entries "L,B" separated by commas; the last may be a single "L".
// Every L > 1, every B >= 0, all finite. The whole list is checked before
// anything is applied; the last entry's band becomes unbounded.
bool GCHeapConfig::parseLoadList(const char* value)
{
    double factors[kNumLoadFactors];
    double bands[kNumLoadFactors];
    int count = 0;
    const char* p = value;
    for (;;) {
        if (count == kNumLoadFactors)
            return false;
        double l = 0;
        double b = 0;
        int consumed = 0;
        if (sscanf(p, "%lf,%lf%n", &l, &b, &consumed) == 2 && consumed > 0) {
            if (!std::isfinite(l) || !std::isfinite(b) || !(l > 1) || !(b >= 0))
                return false;
            factors[count] = l;
            bands[count] = b;
            count++;
            p += consumed;
            if (*p == '\0')
                break;
            if (*p != ',')
                return false;
            p++;
            continue;
        }
        consumed = 0;
        if (sscanf(p, "%lf%n", &l, &consumed) != 1 || consumed <= 0 || p[consumed] != '\0')
            return false;
        if (!std::isfinite(l) || !(l > 1))
            return false;
        factors[count] = l;
        bands[count] = DBL_MAX;
        count++;
        break;
    }
    if (count == 0)
        return false;
    bands[count - 1] = DBL_MAX;
    for (int i = 0; i < count; i++) {
        loadFactors[i] = factors[i];
        loadBandsMB[i] = bands[i];
    }
    return true;
}

} // namespace VXgc

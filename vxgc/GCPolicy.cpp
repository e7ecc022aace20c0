#include "vxgc/GCPolicy.h"

#include "vxgc/GC.h"
#include "vxgc/GCGlue.h"

#include <climits>

namespace VXgc {

namespace {
constexpr double kMinimumMarkRate = 10485760.0;
constexpr double kInitialMarkRate = 104857600.0;

int32_t clampToInt32(double v)
{
    if (v >= double(INT32_MAX))
        return INT32_MAX;
    if (!(v > double(INT32_MIN))) // NaN too: converting it is undefined
        return INT32_MIN;
    return int32_t(v);
}
} // namespace

GCPolicy::GCPolicy(GC* gc, const GCPolicyParams& params, const GCConfig* config, bool incremental, bool greedy)
    : remainingMinorAllocationBudget(0)
    , queueFullCollection(false)
    , now(gcMicroseconds)
    , m_gc(gc)
    , m_incremental(incremental)
    , m_greedy(greedy)
    , m_params(params)
{
    P = 0.005;
    R = kInitialMarkRate;
    L = params.loadFactors[0];
    T = 1.0 - 1.0 / L;
    G = params.workFraction;
    X = params.loadCeiling;
    m_lowerLimitCollectionThreshold = (config && config->minimumBudget) ? config->minimumBudget : 256;

    m_minorAllocationBudget = 0;
    m_lastV = 0;
    m_externalBytes = 0;
    m_pagesInUse = 0;
    m_maxPagesInUse = 0;
    for (int i = 0; i < kNumPhases; i++)
        m_count[i] = m_time[i] = m_maxTime[i] = m_maxTimeCycle[i] = 0;
    m_timeInCycle = m_reapTimeInCycle = m_lastCycleElapsed = 0;
    m_cycleStart = m_lastIncrementEnd = m_lastCollectionEnd = 0;
    m_markTimeTotal = m_markIntervalStart = 0;
    m_objectsTraced = m_bytesTraced = m_objectsScanned = m_bytesScanned = m_objectsMarkedOnly = m_bytesMarkedOnly = 0;
    m_totalObjectsTraced = m_totalBytesTraced = m_totalObjectsScanned = m_totalBytesScanned = 0;
    m_totalObjectsMarkedOnly = m_totalBytesMarkedOnly = 0;
    m_currentEvent = 0;
    m_currentEventStart = 0;
    m_cycleEndedSinceReapReset = false;

    m_majorAllocationBudget = m_remainingMajorAllocationBudget = double(m_lowerLimitCollectionThreshold) * 4096.0;
    startCycleBudget();
}

double GCPolicy::idealLoadFactor(double heapBytes) const
{
    double mb = heapBytes / 1048576.0;
    for (int i = 0; i < 7; i++) {
        if (mb < m_params.loadBandsMB[i])
            return m_params.loadFactors[i];
    }
    return m_params.loadFactors[6];
}

void GCPolicy::signal(int event)
{
    int64_t t = now();
    switch (event) {
    case kStartIncrementalMark:
        m_timeInCycle = 0;
        for (int i = 0; i < kNumPhases; i++)
            m_maxTimeCycle[i] = 0;
        m_cycleStart = t;
        m_totalObjectsTraced += m_objectsTraced;
        m_totalBytesTraced += m_bytesTraced;
        m_totalObjectsScanned += m_objectsScanned;
        m_totalBytesScanned += m_bytesScanned;
        m_totalObjectsMarkedOnly += m_objectsMarkedOnly;
        m_totalBytesMarkedOnly += m_bytesMarkedOnly;
        m_objectsTraced = m_bytesTraced = m_objectsScanned = m_bytesScanned = m_objectsMarkedOnly = m_bytesMarkedOnly = 0;
        startMarkInterval(t);
        [[fallthrough]];
    case kReapStart:
        if (m_cycleEndedSinceReapReset) {
            m_reapTimeInCycle = 0;
            m_maxTimeCycle[kPhaseReap] = 0;
            m_cycleEndedSinceReapReset = false;
        }
        m_currentEvent = event;
        m_currentEventStart = t;
        return;
    case kStartIncrementalMarkStep:
    case kStartFinalRootAndStackScan:
        startMarkInterval(t);
        [[fallthrough]];
    case kStartFinalizeAndSweep:
        m_currentEvent = event;
        m_currentEventStart = t;
        return;
    default:
        break;
    }

    int64_t d = t - m_currentEventStart;
    if (d < 0)
        d = 0;
    m_currentEvent = 0;
    Phase phase;
    switch (event) {
    case kEndStartIncrementalMark: phase = kPhaseStartMark; break;
    case kEndIncrementalMarkStep: phase = kPhaseIncrement; break;
    case kEndFinalRootAndStackScan: phase = kPhaseFinalScan; break;
    case kEndFinalizeAndSweep:
    case kEndFinalizeAndSweepImminent: phase = kPhaseSweep; break;
    case kReapEnd: phase = kPhaseReap; break;
    default: return;
    }
    m_count[phase]++;
    m_time[phase] += uint64_t(d);
    if (uint64_t(d) > m_maxTime[phase])
        m_maxTime[phase] = uint64_t(d);
    if (uint64_t(d) > m_maxTimeCycle[phase])
        m_maxTimeCycle[phase] = uint64_t(d);

    if (event == kEndStartIncrementalMark || event == kEndIncrementalMarkStep || event == kEndFinalRootAndStackScan)
        updateMarkRate(t);
    if (event == kEndIncrementalMarkStep)
        m_lastIncrementEnd = t;
    if (event == kEndFinalizeAndSweep || event == kEndFinalizeAndSweepImminent) {
        m_lastCollectionEnd = t;
        m_cycleEndedSinceReapReset = true;
        m_lastCycleElapsed = t - m_cycleStart;
    }
    if (event == kReapEnd)
        m_reapTimeInCycle += d;
    else
        m_timeInCycle += d;

    if (event == kEndIncrementalMarkStep) {
        computeIncrementBudget();
    } else if (event == kEndFinalizeAndSweep || event == kEndFinalizeAndSweepImminent) {
        double h = m_gc ? double(m_gc->getBytesInUse()) + double(m_externalBytes) : double(m_externalBytes);
        if (event == kEndFinalizeAndSweepImminent && m_lastV > h)
            h = m_lastV;
        adjustForNextCycle(h, event == kEndFinalizeAndSweepImminent);
    }
}

void GCPolicy::updateMarkRate(int64_t t)
{
    m_markTimeTotal += t - m_markIntervalStart;
    m_markIntervalStart = t;
    double bytes = double(m_totalBytesTraced + m_totalBytesScanned + m_totalBytesMarkedOnly);
    if (m_markTimeTotal > 0)
        R = bytes / (double(m_markTimeTotal) / double(gcTicksPerSecond()));
    if (R < kMinimumMarkRate)
        R = kMinimumMarkRate;
}

void GCPolicy::startCycleBudget()
{
    // Between cycles the first increment waits for a share T of the major
    // budget; without increments the whole budget runs before the next collection.
    double first = m_incremental ? m_remainingMajorAllocationBudget * T : m_remainingMajorAllocationBudget;
    m_minorAllocationBudget = remainingMinorAllocationBudget = clampToInt32(first);
    m_remainingMajorAllocationBudget -= remainingMinorAllocationBudget;
    if (m_greedy)
        remainingMinorAllocationBudget = kGreedyBudget;
}

void GCPolicy::computeIncrementBudget()
{
    if (remainingMinorAllocationBudget < 0) {
        m_remainingMajorAllocationBudget += remainingMinorAllocationBudget;
        remainingMinorAllocationBudget = 0;
    }
    double W = L / ((1.0 - T) * (L - 1.0));
    int32_t A = clampToInt32(P * R / W);
    if (A < 1)
        A = 1;
    m_minorAllocationBudget = remainingMinorAllocationBudget = A;
    m_remainingMajorAllocationBudget -= A;
    if (m_greedy)
        remainingMinorAllocationBudget = kGreedyBudget;
}

void GCPolicy::adjustForNextCycle(double V, bool /*imminent*/)
{
    m_lastV = V;
    double ideal = idealLoadFactor(V);
    if (double(m_timeInCycle) > G * double(m_lastCycleElapsed)) {
        // The collector took more than its share of the cycle: let the heap grow.
        int64_t q = m_lastCycleElapsed > 0 ? m_timeInCycle / m_lastCycleElapsed : INT32_MAX;
        double grow = (L - 1.0) * double(q + 1);
        L = L + (grow < 1.0 ? grow : 1.0);
        if (X != 0 && L > X * ideal)
            L = X * ideal;
    } else {
        L = (L + ideal) / 2.0;
    }
    m_majorAllocationBudget = (L - 1.0) * V;
    double floor = double(m_lowerLimitCollectionThreshold) * 4096.0 - V;
    m_remainingMajorAllocationBudget = m_majorAllocationBudget > floor ? m_majorAllocationBudget : floor;
    startCycleBudget();
}

uint32_t GCPolicy::incrementTimeLimitMs() const
{
    if (m_minorAllocationBudget <= 0)
        return uint32_t(P * 1000);
    double ms = P * 1000.0 * (double(m_minorAllocationBudget) - double(remainingMinorAllocationBudget)) /
        double(m_minorAllocationBudget);
    if (ms < 0)
        return 0;
    if (ms > 1e6)
        return 1000000;
    return uint32_t(ms);
}

double GCPolicy::budgetFractionUsed() const
{
    if (m_majorAllocationBudget <= 0)
        return 1.0;
    double f = (m_remainingMajorAllocationBudget + double(remainingMinorAllocationBudget)) / m_majorAllocationBudget;
    if (f < 0)
        return 1.0;
    if (f > 1)
        return 0.0;
    return 1.0 - f;
}

uint64_t GCPolicy::totalObjectsMarked() const
{
    return m_objectsTraced + m_objectsScanned + m_objectsMarkedOnly + m_totalObjectsTraced + m_totalObjectsScanned +
        m_totalObjectsMarkedOnly;
}

uint64_t GCPolicy::totalBytesMarked() const
{
    return m_bytesTraced + m_bytesScanned + m_bytesMarkedOnly + m_totalBytesTraced + m_totalBytesScanned +
        m_totalBytesMarkedOnly;
}

uint32_t GCPolicy::exactTracePercent() const
{
    uint64_t traced = m_bytesTraced + m_totalBytesTraced;
    if (traced == 0)
        return 0;
    uint64_t all = traced + m_bytesScanned + m_totalBytesScanned;
    return uint32_t(traced * 100 / all);
}

} // namespace VXgc

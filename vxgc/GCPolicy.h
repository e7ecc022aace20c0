#pragma once

// The collection policy inside every GC: how much may be allocated before
// the collector works, how long a mark increment may run, how the load
// factor follows the heap size, and the timing statistics of every phase.

#include "vxgc/Forward.h"

#include <cstdint>

namespace VXgc {

// What the policy reads of the heap configuration (copied at construction
// so that the policy can be computed without a live heap).
struct GCPolicyParams {
    double loadFactors[7] = {2.5, 2.0, 1.75, 1.5, 1.25, 1.2, 1.125};
    double loadBandsMB[7] = {10, 25, 50, 75, 150, 300, 1.7976931348623157e308};
    double loadCeiling = 1.15;
    double workFraction = 0.25;
};

class GCPolicy {
public:
    enum Event {
        kStartIncrementalMark = 1,
        kEndStartIncrementalMark = 2,
        kStartIncrementalMarkStep = 3,
        kEndIncrementalMarkStep = 4,
        kStartFinalRootAndStackScan = 5,
        kEndFinalRootAndStackScan = 6,
        kStartFinalizeAndSweep = 7,
        kEndFinalizeAndSweep = 8,
        kEndFinalizeAndSweepImminent = 9,
        kReapStart = 10,
        kReapEnd = 11,
    };
    enum Phase { kPhaseStartMark, kPhaseIncrement, kPhaseFinalScan, kPhaseSweep, kPhaseReap, kNumPhases };

    // The value that makes every allocation reach the collector (greedy mode).
    static constexpr int32_t kGreedyBudget = -1073741823;

    // gc may be null (the policy is then computed for an incremental
    // collector with no allocation of its own).
    GCPolicy(GC* gc, const GCPolicyParams& params, const GCConfig* config, bool incremental, bool greedy);

    void signal(int event);

    bool majorBudgetExhausted() const { return m_remainingMajorAllocationBudget <= 0; }
    uint32_t incrementTimeLimitMs() const;
    // The longest a mark increment may run, whatever the pacing asks: the
    // player's frame budget. Work left over waits on the mark stack for the
    // next increment (or the final marking), so the pacing stays the target
    // and only the length of one increment is bounded.
    static constexpr int64_t kMaxIncrementMicros = 5000;
    // The time slice of the next increment, in microseconds: the pacing's
    // limit, capped at kMaxIncrementMicros.
    int64_t incrementSliceMicros() const
    {
        int64_t asked = int64_t(incrementTimeLimitMs()) * 1000;
        return asked < kMaxIncrementMicros ? asked : kMaxIncrementMicros;
    }
    double budgetFractionUsed() const;
    uint32_t zctGrowthAllowance() const { return 1; }
    void setMinimumBudgetPages(uint32_t pages) { m_lowerLimitCollectionThreshold = pages; }
    uint32_t minimumBudgetPages() const { return m_lowerLimitCollectionThreshold; }

    // The allocation counter the allocators charge directly.
    int32_t remainingMinorAllocationBudget;

    void addExternal(uint64_t bytes) { m_externalBytes += bytes; }
    void removeExternal(uint64_t bytes) { m_externalBytes = bytes > m_externalBytes ? 0 : m_externalBytes - bytes; }
    uint64_t externalBytes() const { return m_externalBytes; }

    void addPages(uint32_t n)
    {
        m_pagesInUse += n;
        if (m_pagesInUse > m_maxPagesInUse)
            m_maxPagesInUse = m_pagesInUse;
    }
    void removePages(uint32_t n) { m_pagesInUse -= n; }
    uint32_t pagesInUse() const { return m_pagesInUse; }
    uint32_t maxPagesInUse() const { return m_maxPagesInUse; }

    // Marking counters of the current cycle (the marker adds to them).
    void signalExactMark(uint32_t bytes) { m_objectsTraced++; m_bytesTraced += bytes; }
    void signalConservativeMark(uint32_t bytes) { m_objectsScanned++; m_bytesScanned += bytes; }
    void signalPointerfreeMark(uint32_t bytes) { m_objectsMarkedOnly++; m_bytesMarkedOnly += bytes; }
    // The same for many objects at once.
    void signalConservativeMarks(uint64_t objects, uint64_t bytes) { m_objectsScanned += objects; m_bytesScanned += bytes; }
    void signalPointerfreeMarks(uint64_t objects, uint64_t bytes) { m_objectsMarkedOnly += objects; m_bytesMarkedOnly += bytes; }

    uint64_t totalObjectsMarked() const;
    uint64_t totalBytesMarked() const;
    uint32_t exactTracePercent() const;
    uint64_t incrementCount() const { return m_count[kPhaseIncrement]; }
    uint64_t totalMarkMicros() const { return m_time[kPhaseStartMark] + m_time[kPhaseIncrement] + m_time[kPhaseFinalScan]; }
    uint64_t longestRun(Phase p) const { return m_maxTime[p]; }
    uint64_t phaseCount(Phase p) const { return m_count[p]; }
    double markRate() const { return R; }
    double loadFactor() const { return L; }
    double cycleBudget() const { return m_majorAllocationBudget; }
    double remainingCycleBudget() const { return m_remainingMajorAllocationBudget; }
    int32_t incrementBudget() const { return m_minorAllocationBudget; }

    // The queued-collection request (set by the player, run at the idle point).
    bool queueFullCollection;

    // After an abort interrupted a collection.
    void clearCurrentPhase() { m_currentEvent = 0; }

    // The ideal load factor for a heap of the given size.
    double idealLoadFactor(double heapBytes) const;
    // The load-factor adjustment and next-cycle budget after a collection of
    // a heap holding heapBytes (with the collector's times of this cycle).
    void adjustForNextCycle(double heapBytes, bool imminent);

    // Clock of the statistics, replaceable so the pacing can be examined.
    int64_t (*now)();

private:
    void startCycleBudget();
    void computeIncrementBudget();
    void updateMarkRate(int64_t t);
    void startMarkInterval(int64_t t) { m_markIntervalStart = t; }

    GC* const m_gc;
    const bool m_incremental;
    const bool m_greedy;
    GCPolicyParams m_params;

    double P, R, L, T, G, X;
    uint32_t m_lowerLimitCollectionThreshold;

    double m_majorAllocationBudget;
    double m_remainingMajorAllocationBudget;
    int32_t m_minorAllocationBudget;
    double m_lastV;
    uint64_t m_externalBytes;
    uint32_t m_pagesInUse;
    uint32_t m_maxPagesInUse;

    uint64_t m_count[kNumPhases];
    uint64_t m_time[kNumPhases];
    uint64_t m_maxTime[kNumPhases];
    uint64_t m_maxTimeCycle[kNumPhases];

    int64_t m_timeInCycle;
    int64_t m_reapTimeInCycle;
    int64_t m_lastCycleElapsed;
    int64_t m_cycleStart;
    int64_t m_lastIncrementEnd;
    int64_t m_lastCollectionEnd;
    int64_t m_markTimeTotal;
    int64_t m_markIntervalStart;

    uint64_t m_objectsTraced, m_bytesTraced, m_objectsScanned, m_bytesScanned, m_objectsMarkedOnly, m_bytesMarkedOnly;
    uint64_t m_totalObjectsTraced, m_totalBytesTraced, m_totalObjectsScanned, m_totalBytesScanned,
        m_totalObjectsMarkedOnly, m_totalBytesMarkedOnly;

    int m_currentEvent;
    int64_t m_currentEventStart;
    bool m_cycleEndedSinceReapReset;
};

} // namespace VXgc

#pragma once

// Script intervals and timers. Every periodic or delayed script callback of
// a player, from either script engine, is a ScriptInterval registered in the
// player's IntervalMgr under a numeric id (1, 2, 3 ...). The manager fires
// due intervals once per frame (all of them) and on every 10 ms tick (only
// those faster than the frame rate). With the LimitFramerate setting no
// period is shorter than one 60 Hz tick, and fast intervals fire on a 60 Hz
// grid: each precomputes on which of 32 consecutive ticks it fires. Cancelled
// intervals are only marked during a firing pass and removed after it.
//
// Times are milliseconds of the platform tick count, as doubles.

#include "core/ScriptAtom.h"
#include "platform/HashTable.h"
#include "vxgc/GCObject.h"

#include <cstdint>

class CorePlayer;
class HeapScriptNameHashTable;
class IntervalMgr;

// Where the interval code reads "now": the platform tick count unless a
// clock is installed (tests and the debugger's paused time install one).
using IntervalClock = double (*)();
void SetIntervalClock(IntervalClock clock);

// One 60 Hz tick in milliseconds.
constexpr double kIntervalTickMs = 1000.0 / 60.0;
constexpr int kTickPatternLength = 32;

class ScriptInterval : public VXgc::GCFinalizedObject {
public:
    // owner: the movie or object the creator names (may be null); ownerKey:
    // the movie whose unloading cancels the interval.
    ScriptInterval(double period, bool repeat, CorePlayer* player, const void* ownerKey, void* owner);
    ~ScriptInterval() override;

    // Allocation in the player's collector.
    static void* operator new(size_t size, VXgc::GC* gc) noexcept;

    virtual void Fire() = 0;
    // Called before the due test; may cancel.
    virtual void Prepare() {}
    // A deferred firing completed (classic intervals).
    virtual void CompleteDeferred() {}
    // The owner movie goes; called before m_cancelled is set.
    virtual void OnCancelledByOwner() {}

    double EffectivePeriod() const;
    double NextFireTime() const;
    bool IsFast() const;
    void ComputeTickPattern();
    void Reschedule();

    double m_period;
    CorePlayer* m_player;
    // The owner key movie's address + 0x80000000 (in the address's own width,
    // so that no two movies share a key on 64-bit systems).
    uintptr_t m_ownerKey;
    double m_lastFire;
    bool m_cancelled;
    bool m_repeat;
    void* m_owner;
    int m_addedGeneration;
    bool m_tickPattern[kTickPatternLength];
    double m_alignedTime;
    bool m_alignedToFrame;
    bool m_alignedValid;
};

class IntervalMgr : public VXgc::GCFinalizedObject {
public:
    static IntervalMgr* Create(CorePlayer* player);
    explicit IntervalMgr(CorePlayer* player);
    ~IntervalMgr() override;

    // Registers a constructed interval; false (id 0) when its id is taken
    // or no further id fits the integer range of the keys.
    bool AddInterval(ScriptInterval* interval, double* outId);
    void AddEntry(int id, ScriptInterval* interval);
    bool ClearInterval(double id);
    // Whether a script of callingMovie may not clear the interval.
    bool IsClearDenied(double id, const void* callingMovie);
    bool LookupInterval(double id, ScriptInterval** out);
    bool IsFastInterval(double id);
    void FireDueIntervals();
    void ServiceIntervals();
    void CancelIntervalsOf(const void* movie);
    bool HasFastIntervals();
    void RemoveAll();

    // The largest id handed out: keys are 32-bit integers.
    static constexpr double kMaxId = 2147483647.0;

    class IntervalTable : public HashTable {
    public:
        IntervalTable() : HashTable(127) {}
        // Destroys the interval of an entry that goes.
        void DisposeEntry(Key key, void* value) override;
    };

    IntervalTable m_intervals;
    CorePlayer* m_player;
    HeapScriptNameHashTable* m_idNames;
    double m_nextId;
    int m_fastCount;
    double m_fastCountPeriod;
    int m_generation;
    bool m_iterating;
    bool m_servicing;

private:
    void FirePass(int mode);
    bool FiringTest(ScriptInterval* interval, int mode);
    void Purge();
    void Recount();
    void NoteFastRemoved();
};

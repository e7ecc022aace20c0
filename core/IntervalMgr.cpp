#include "core/IntervalMgr.h"

#include "core/CorePlayer.h"
#include "core/ScriptNameTable.h"
#include "platform/PlatformClock.h"
#include "vxgc/GC.h"
#include "vxgc/WriteBarrier.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr uintptr_t kOwnerKeyBias = 0x80000000u;

IntervalClock s_clock = nullptr;

double now() { return s_clock ? s_clock() : double(PlatformGetTickCount()); }

// The key of an id: its integer part.
bool keyOf(double id, HashTable::Key* key)
{
    if (!(id >= 1.0 && id <= IntervalMgr::kMaxId))
        return false;
    *key = HashTable::Key(int32_t(id));
    return true;
}

struct Visit {
    HashTable::Key key;
    ScriptInterval* interval;
};

std::vector<Visit> snapshot(HashTable& table)
{
    std::vector<Visit> visits;
    table.ForEachKeyValue(
        [](HashTable::Key key, void* value, void* user) {
            static_cast<std::vector<Visit>*>(user)->push_back({key, static_cast<ScriptInterval*>(value)});
        },
        &visits);
    return visits;
}

} // namespace

void SetIntervalClock(IntervalClock clock) { s_clock = clock; }

// ---- ScriptInterval ----------------------------------------------------------------------

void* ScriptInterval::operator new(size_t size, VXgc::GC* gc) noexcept
{
    return gc->alloc(size, VXgc::kFinalize | VXgc::kContainsPointers | VXgc::kZero);
}

ScriptInterval::ScriptInterval(double period, bool repeat, CorePlayer* player, const void* ownerKey, void* owner)
    : m_period(period)
    , m_player(player)
    , m_ownerKey(reinterpret_cast<uintptr_t>(ownerKey) + kOwnerKeyBias)
    , m_lastFire(0)
    , m_cancelled(false)
    , m_repeat(repeat)
    , m_owner(nullptr)
    , m_addedGeneration(0)
    , m_alignedTime(0)
    , m_alignedToFrame(false)
    , m_alignedValid(false)
{
    VXgc::writeBarrier(&m_owner, owner);
    ComputeTickPattern();
    Reschedule();
}

ScriptInterval::~ScriptInterval() { m_owner = nullptr; }

double ScriptInterval::EffectivePeriod() const
{
    if (m_player->m_limitFrameRate && !(m_period >= kIntervalTickMs))
        return std::isnan(m_period) ? m_period : kIntervalTickMs;
    return m_period;
}

bool ScriptInterval::IsFast() const { return EffectivePeriod() < m_player->m_rootFramePeriod; }

double ScriptInterval::NextFireTime() const
{
    if (!m_player->m_limitFrameRate)
        return m_lastFire + m_period;
    const double effective = EffectivePeriod();
    if (m_player->m_rootFramePeriod > effective)
        return m_alignedTime;
    return m_lastFire + effective;
}

void ScriptInterval::ComputeTickPattern()
{
    const double effective = EffectivePeriod();
    double t = effective;
    for (bool& fires : m_tickPattern) {
        t -= kIntervalTickMs;
        // A NaN period never fires: NaN <= 0 is false.
        fires = t <= 0;
        if (fires)
            t += effective;
    }
}

void ScriptInterval::Reschedule()
{
    const double time = now();
    m_lastFire = time;
    if (IsFast()) {
        // The pattern is indexed by the absolute tick number.
        const int64_t n = int64_t((time + 1.0) * 0.06);
        int64_t i = n + 1;
        while (i <= n + kTickPatternLength && !m_tickPattern[i % kTickPatternLength])
            i++;
        const double frameTime = m_player->m_frameDueTime;
        if (std::isfinite(frameTime) && int64_t(frameTime * 0.06) == i) {
            m_alignedTime = frameTime;
            m_alignedToFrame = true;
        } else {
            m_alignedTime = double(i) * kIntervalTickMs;
            m_alignedToFrame = false;
        }
    }
    m_alignedValid = true;
}

// ---- IntervalMgr -------------------------------------------------------------------------

void IntervalMgr::IntervalTable::DisposeEntry(Key, void* value) { delete static_cast<ScriptInterval*>(value); }

IntervalMgr* IntervalMgr::Create(CorePlayer* player)
{
    void* memory = player->m_gc->alloc(sizeof(IntervalMgr), VXgc::kFinalize | VXgc::kContainsPointers | VXgc::kZero);
    return ::new (memory) IntervalMgr(player);
}

IntervalMgr::IntervalMgr(CorePlayer* player)
    : m_player(player)
    , m_idNames(nullptr)
    , m_nextId(1.0)
    , m_fastCount(0)
    , m_fastCountPeriod(0.0)
    , m_generation(0)
    , m_iterating(false)
    , m_servicing(false)
{
    VXgc::writeBarrier(&m_idNames, HeapScriptNameHashTable::Create(player->m_gc, 16));
}

IntervalMgr::~IntervalMgr()
{
    m_iterating = false;
    RemoveAll();
}

void IntervalMgr::AddEntry(int id, ScriptInterval* interval)
{
    m_idNames->Insert(m_player->InternNumber(double(id)), reinterpret_cast<uintptr_t>(interval));
    m_intervals.InsertItem(HashTable::Key(id), interval);
}

bool IntervalMgr::AddInterval(ScriptInterval* interval, double* outId)
{
    *outId = 0;
    interval->m_addedGeneration = m_generation;
    HashTable::Key key;
    // Ids past the integer range would convert out of range: refused.
    if (!keyOf(m_nextId, &key))
        return false;
    void* existing = nullptr;
    if (m_intervals.LookupItem(key, &existing))
        return false;
    AddEntry(int(key), interval);
    *outId = m_nextId;
    m_nextId += 1.0;
    if (interval->IsFast()) {
        m_fastCount++;
        if (m_fastCountPeriod != m_player->m_rootFramePeriod)
            m_fastCountPeriod = 0.0;
    }
    return true;
}

bool IntervalMgr::LookupInterval(double id, ScriptInterval** out)
{
    HashTable::Key key;
    void* value = nullptr;
    if (!keyOf(id, &key) || !m_intervals.LookupItem(key, &value))
        return false;
    *out = static_cast<ScriptInterval*>(value);
    return true;
}

bool IntervalMgr::ClearInterval(double id)
{
    ScriptInterval* interval = nullptr;
    if (!LookupInterval(id, &interval) || interval->m_cancelled)
        return false;
    interval->m_cancelled = true;
    return true;
}

bool IntervalMgr::IsClearDenied(double id, const void* callingMovie)
{
    ScriptInterval* interval = nullptr;
    if (!LookupInterval(id, &interval) || interval->m_cancelled || !interval->m_owner)
        return false;
    // Until movies can be asked whether one may script another, only the
    // owner itself may clear an owned interval.
    return interval->m_owner != callingMovie;
}

bool IntervalMgr::IsFastInterval(double id)
{
    ScriptInterval* interval = nullptr;
    return LookupInterval(id, &interval) && interval->IsFast();
}

bool IntervalMgr::FiringTest(ScriptInterval* interval, int mode)
{
    if (interval->m_cancelled)
        return false;
    if (mode == 1 && interval->EffectivePeriod() > m_player->m_rootFramePeriod)
        return false;
    interval->Prepare();
    if (interval->m_cancelled)
        return false;
    if (now() < std::floor(interval->NextFireTime()))
        return false;
    // Newer content never fires an interval in the pass that added it.
    if (m_player->GetExecutingSwfVersion() > 12 && interval->m_addedGeneration == m_generation)
        return false;
    interval->Reschedule();
    interval->Fire();
    return true;
}

void IntervalMgr::FirePass(int mode)
{
    // The table may grow (and rehash) when a callback adds an interval, so
    // the pass walks snapshots: first every interval in bucket order, then
    // those added meanwhile. Intervals are never destroyed during a pass.
    std::vector<HashTable::Key> seen;
    std::vector<Visit> visits = snapshot(m_intervals);
    while (!visits.empty()) {
        for (const Visit& v : visits) {
            seen.push_back(v.key);
            FiringTest(v.interval, mode);
        }
        std::sort(seen.begin(), seen.end());
        std::vector<Visit> added;
        for (const Visit& v : snapshot(m_intervals)) {
            if (!std::binary_search(seen.begin(), seen.end(), v.key))
                added.push_back(v);
        }
        visits.swap(added);
    }
}

void IntervalMgr::FireDueIntervals()
{
    if (m_servicing)
        return;
    m_servicing = true;
    m_generation++;
    m_player->m_firingIntervals = true;
    const bool wasIterating = m_iterating;
    m_iterating = true;
    FirePass(0);
    m_iterating = wasIterating;
    Purge();
    m_servicing = false;
    m_player->m_firingIntervals = false;
    m_player->CheckPendingQuit();
    m_player->CheckPendingQuit();
}

void IntervalMgr::Recount()
{
    m_fastCountPeriod = m_player->m_rootFramePeriod;
    m_fastCount = 0;
    for (const Visit& v : snapshot(m_intervals))
        m_fastCount += v.interval->IsFast() ? 1 : 0;
}

void IntervalMgr::ServiceIntervals()
{
    if (m_servicing)
        return;
    m_servicing = true;
    m_player->m_firingIntervals = true;
    const bool wasIterating = m_iterating;
    m_iterating = true;
    if (!(m_fastCountPeriod == m_player->m_rootFramePeriod))
        Recount();
    if (m_fastCount) {
        FirePass(1);
        m_generation++;
    }
    m_iterating = wasIterating;
    m_servicing = false;
    m_player->m_firingIntervals = false;
    m_player->CheckPendingQuit();
}

bool IntervalMgr::HasFastIntervals()
{
    if (!(m_fastCountPeriod == m_player->m_rootFramePeriod))
        Recount();
    return m_fastCount != 0;
}

void IntervalMgr::NoteFastRemoved()
{
    if (m_fastCount > 0)
        m_fastCount--;
    if (m_fastCountPeriod != m_player->m_rootFramePeriod)
        m_fastCountPeriod = 0.0;
}

void IntervalMgr::Purge()
{
    // Pending completions of classic intervals would be marked dead here;
    // the player's pending-call list holds none until the classic
    // interpreter's intervals exist.
    for (const Visit& v : snapshot(m_intervals)) {
        if (!v.interval->m_cancelled)
            continue;
        m_idNames->Remove(m_player->InternIndex(int(v.key)));
        if (v.interval->IsFast())
            NoteFastRemoved();
        m_intervals.RemoveItem(v.key); // destroys the interval
    }
}

void IntervalMgr::CancelIntervalsOf(const void* movie)
{
    const uintptr_t key = reinterpret_cast<uintptr_t>(movie) + kOwnerKeyBias;
    for (const Visit& v : snapshot(m_intervals)) {
        if (v.interval->m_ownerKey == key) {
            v.interval->OnCancelledByOwner();
            v.interval->m_cancelled = true;
        }
    }
    if (!m_iterating)
        Purge();
}

void IntervalMgr::RemoveAll()
{
    if (m_iterating) {
        // A callback resets the player: the pass still holds the intervals,
        // so they are only cancelled now and purged after it.
        for (const Visit& v : snapshot(m_intervals))
            v.interval->m_cancelled = true;
        return;
    }
    m_intervals.RemoveAll();
    if (m_idNames)
        m_idNames->RemoveAll();
    m_fastCount = 0;
}

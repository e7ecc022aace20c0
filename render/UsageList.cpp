#include "render/UsageList.h"

#include "render/BitmapBits.h"

#include "platform/PlatformSystemInfo.h"

#include <atomic>

namespace {

constexpr const char* kUsageLabels[kUsageKindCount] = {
#define USAGE_KIND_LABEL(n, id, label) label,
    USAGE_KINDS(USAGE_KIND_LABEL)
#undef USAGE_KIND_LABEL
};

std::atomic<int> g_processorCount{0};
BitsDecodeNow g_decodeNow = nullptr;
LevelFill g_fillLevel = nullptr;

bool CanPurgeBits(BitmapBits* bits)
{
    if (UsageProcessorCount() > 1)
        return bits->useCount == 0;
    return bits->wrapsExternal || bits->pixels != nullptr;
}

} // namespace

const char* UsageKindLabel(int kind) { return kind >= 0 && kind < kUsageKindCount ? kUsageLabels[kind] : ""; }

int UsageProcessorCount()
{
    const int n = g_processorCount.load(std::memory_order_relaxed);
    return n > 0 ? n : 1;
}

void SetBitsDecodeHooks(BitsDecodeNow decodeNow, LevelFill fillLevel)
{
    g_decodeNow = decodeNow;
    g_fillLevel = fillLevel;
}

// --- UsageRecord --------------------------------------------------------------

bool UsageRecord::IsLinked() const { return prev || next || (list && list->head == this); }

void UsageRecord::Link()
{
    if (!list)
        return;
    if (IsLinked())
        Unlink();
    prev = nullptr;
    next = list->head;
    if (list->head)
        list->head->prev = this;
    list->head = this;
    if (!list->tail)
        list->tail = this;
    stamp = list->tick;
    m_linkedBytes = GetByteSize();
    m_linkedKind = GetKind();
    if (m_linkedKind <= 0 || m_linkedKind >= kUsageKindCount)
        m_linkedKind = kUsageCore;
    list->bytes[kUsageAll] += m_linkedBytes;
    list->bytes[m_linkedKind] += m_linkedBytes;
    list->counts[m_linkedKind] += 1;
}

void UsageRecord::Unlink()
{
    if (!list)
        return;
    if (list->cursor == this)
        list->cursor = prev;
    if (!IsLinked())
        return;
    if (prev)
        prev->next = next;
    else
        list->head = next;
    if (next)
        next->prev = prev;
    else
        list->tail = prev;
    prev = next = nullptr;
    list->bytes[kUsageAll] -= m_linkedBytes;
    list->bytes[m_linkedKind] -= m_linkedBytes;
    list->counts[m_linkedKind] -= 1;
    m_linkedBytes = 0;
}

void UsageRecord::Touch()
{
    if (list)
        list->Touch(this);
}

// --- UsageList ----------------------------------------------------------------

UsageList::UsageList()
{
    int expected = 0;
    g_processorCount.compare_exchange_strong(expected, PlatformGetProcessorCount());
}

void UsageList::Touch(UsageRecord* record)
{
    if (record->prev) {
        // Linked and not the head: move it to the head.
        record->prev->next = record->next;
        if (record->next)
            record->next->prev = record->prev;
        else
            tail = record->prev;
        record->prev = nullptr;
        record->next = head;
        head->prev = record;
        head = record;
    }
    record->stamp = tick;
}

void UsageList::Tick()
{
    tick++;
    if (tick == 0)
        PurgeOlderThan(0xFFFFFFFFu);
    else if (tail && tick - tail->stamp > ageLimit)
        PurgeOlderThan(tick - ageLimit);
}

// From the tail towards the head while records are older than the bound.
// Purge frees the block, whose owner unlinks the record; the cursor, moved
// to the record's predecessor first, survives that.
int32_t UsageList::PurgeWalk(uint32_t bound, int32_t byteGoal)
{
    int64_t purged = 0;
    UsageRecord* record = tail;
    while (record && record->stamp < bound && (byteGoal < 0 || purged < byteGoal)) {
        cursor = record->prev;
        if (record->CanPurge()) {
            const int32_t size = record->GetByteSize();
            record->Purge();
            purged += size;
        }
        record = cursor;
    }
    cursor = nullptr;
    return int32_t(purged > INT32_MAX ? INT32_MAX : purged);
}

int32_t UsageList::PurgeOlderThan(uint32_t bound)
{
    lock.Enter();
    const int32_t purged = PurgeWalk(bound, -1);
    lock.Leave();
    return purged;
}

int32_t UsageList::PurgeBytes(int32_t byteCount)
{
    if (byteCount <= 0)
        return 0;
    return PurgeWalk(0xFFFFFFFFu, byteCount);
}

// --- records --------------------------------------------------------------------

int32_t BitsUsageRecord::GetByteSize()
{
    const int64_t size = int64_t(bits->height) * bits->rowBytes;
    return int32_t(size > INT32_MAX ? INT32_MAX : size);
}

bool BitsUsageRecord::CanPurge()
{
    if (bits->usesSharedTables && (bits->holderCount || bits->useCount || bits->nextLevel))
        return false;
    return CanPurgeBits(bits);
}

void BitsUsageRecord::Purge() { bits->FreePixels(false); }

void BitsUsageRecord::Rebuild()
{
    if (busy || !g_decodeNow)
        return;
    busy = true;
    g_decodeNow(bits, player);
    busy = false;
}

int32_t LevelUsageRecord::GetByteSize()
{
    const int64_t size = int64_t(level->height) * level->rowBytes;
    return int32_t(size > INT32_MAX ? INT32_MAX : size);
}

bool LevelUsageRecord::CanPurge() { return CanPurgeBits(level); }

void LevelUsageRecord::Purge() { level->FreePixels(false); }

void LevelUsageRecord::Rebuild()
{
    if (busy || !g_fillLevel)
        return;
    busy = true;
    g_fillLevel(level);
    busy = false;
}

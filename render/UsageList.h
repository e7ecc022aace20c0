#pragma once

// The least-recently-used list of purgeable drawing memory of one player
// (decoded bitmap pixels, reduced levels, cached surfaces, text scratch),
// with byte totals per kind. Once per frame the player ticks the list,
// which purges records untouched for more than ageLimit ticks; readers that
// need memory purge by bytes.

#include "platform/PlatformCriticalSection.h"

#include <cstdint>

class BitmapBits;
class RasterHost;
class UsageList;

// X-macro: kind index and the label of its totals.
#define USAGE_KINDS(X)                                                                                                 \
    X(0, All, "all")                                                                                                   \
    X(1, Core, "core")                                                                                                 \
    X(2, MipMap, "MipMap")                                                                                             \
    X(3, Platform, "platform")                                                                                         \
    X(4, Character, "character")                                                                                       \
    X(5, Filter, "filter")                                                                                             \
    X(6, Scaled, "scaled")                                                                                             \
    X(7, Copy, "copy")                                                                                                 \
    X(8, Hardware, "hardware")                                                                                         \
    X(9, Scroll, "scroll")                                                                                             \
    X(10, ThreeD, "3D")                                                                                                \
    X(11, Opaque, "opaque")                                                                                            \
    X(12, Cache, "cache")                                                                                              \
    X(13, TempText, "tempText")                                                                                        \
    X(14, TextScratch, "textScratch")

enum UsageKind : int32_t {
#define USAGE_KIND_ENUM(n, id, label) kUsage##id = n,
    USAGE_KINDS(USAGE_KIND_ENUM)
#undef USAGE_KIND_ENUM
};
constexpr int kUsageKindCount = 15;
const char* UsageKindLabel(int kind);

class UsageRecord {
public:
    UsageRecord() = default;
    virtual ~UsageRecord() = default;
    UsageRecord(const UsageRecord&) = delete;
    UsageRecord& operator=(const UsageRecord&) = delete;

    virtual int GetKind() { return kind; }
    virtual int32_t GetByteSize() { return 0; }
    virtual bool CanPurge() { return false; }
    virtual void Purge() {}
    virtual void Rebuild() {}
    // Inserts at the head (moving the record when it is linked already).
    virtual void Link();
    virtual void Unlink();
    void Touch();
    bool IsLinked() const;

    uint32_t stamp = 0;
    UsageRecord* prev = nullptr; // towards the head
    UsageRecord* next = nullptr; // towards the tail
    UsageList* list = nullptr;
    int32_t kind = kUsageCore;

private:
    // What Link added to the totals, taken back by Unlink even when the
    // block's size changed meanwhile.
    int32_t m_linkedBytes = 0;
    int32_t m_linkedKind = 0;
};

class UsageList {
public:
    static constexpr uint32_t kDefaultAgeLimit = 300;

    UsageList();
    ~UsageList() = default;
    UsageList(const UsageList&) = delete;
    UsageList& operator=(const UsageList&) = delete;

    void Touch(UsageRecord* record);
    void Tick();
    int32_t PurgeOlderThan(uint32_t bound);
    int32_t PurgeBytes(int32_t bytes);

    uint32_t tick = 0;
    uint32_t ageLimit = kDefaultAgeLimit;
    int32_t bytes[kUsageKindCount] = {};
    int32_t counts[kUsageKindCount] = {};
    UsageRecord* head = nullptr;
    UsageRecord* tail = nullptr;
    UsageRecord* cursor = nullptr;
    PlatformCriticalSection lock;

private:
    int32_t PurgeWalk(uint32_t bound, int32_t byteGoal);
};

// Decodes a character's bits now (the bitmap decoder installs it); false
// when no pixels could be made.
using BitsDecodeNow = bool (*)(BitmapBits* bits, RasterHost* player);
// Fills a reduced level from the level above it.
using LevelFill = bool (*)(BitmapBits* level);
void SetBitsDecodeHooks(BitsDecodeNow decodeNow, LevelFill fillLevel);

// The decoded pixels of a BitmapBits.
class BitsUsageRecord : public UsageRecord {
public:
    BitsUsageRecord(RasterHost* owner, BitmapBits* b) : player(owner), bits(b) { kind = kUsageCore; }
    ~BitsUsageRecord() override { Unlink(); }
    int GetKind() override { return kUsageCore; }
    int32_t GetByteSize() override;
    bool CanPurge() override;
    void Purge() override;
    void Rebuild() override;

    RasterHost* player;
    bool busy = false;
    BitmapBits* bits;
};

// A reduced level of a bitmap.
class LevelUsageRecord : public UsageRecord {
public:
    explicit LevelUsageRecord(BitmapBits* l) : level(l) { kind = kUsageMipMap; }
    ~LevelUsageRecord() override { Unlink(); }
    int32_t GetByteSize() override;
    bool CanPurge() override;
    void Purge() override;
    void Rebuild() override;

    BitmapBits* level;
    bool busy = false;
};

// The processor count read by the first list (1 until then).
int UsageProcessorCount();

#pragma once

// The core's intern table of strings: open addressing with an increasing
// probe step (7, 8, 9 ...), deleted-slot markers that probing walks past and
// insertion reuses, growth at 80 % load. Equal contents appear once, so
// interned names compare by pointer. The table is weak: before each sweep
// the entries the collector did not mark become deleted markers.
//
// Slot words: 0 empty (ends a probe), 1 deleted, else a String holding one
// count. The slot array lives in general memory (not scanned), which is what
// makes the table weak.

#include "tervinx/runtime/Forward.h"

#include <cstdint>

namespace tervinx {

class StringInternTable {
public:
    static constexpr int32_t kInitialSize = 1024;
    static constexpr uintptr_t kDeleted = 1;

    StringInternTable();
    ~StringInternTable();

    // Each probe grows (or purges) the table first when needed, then answers
    // the slot of the match or the slot where the key would go.
    int32_t probeString(const String* key);
    int32_t probeLatin1(const uint8_t* chars, int32_t length);
    int32_t probeUTF16(const uint16_t* units, int32_t length);
    int32_t probeUint(uint32_t value);

    // The interned string in slot i, or null for an empty or deleted slot.
    String* at(int32_t i) const { return m_strings[i] > kDeleted ? reinterpret_cast<String*>(m_strings[i]) : nullptr; }
    // Puts s into slot i (found by a probe without a match); s must not be
    // interned elsewhere.
    void insertAt(int32_t i, String* s);

    // Before the sweep: unmarked entries become deleted markers.
    void presweep(VXgc::GC* gc);
    // Rebuilds at capacity m (a power of two), clearing deleted markers.
    void rebuild(int32_t m);

    int32_t stringTableSize() const { return m_size; }
    int32_t stringCount() const { return m_count; }
    int32_t deletedStringCount() const { return m_deleted; }
    // Identity of the slot array: a probe made before an allocation is stale
    // once this changes.
    const uintptr_t* slots() const { return m_strings; }

private:
    template <class Match> int32_t probe(int32_t hash, Match match);
    void growIfNeeded();

    uintptr_t* m_strings;
    int32_t m_size;
    int32_t m_count;
    int32_t m_deleted;
};

} // namespace tervinx

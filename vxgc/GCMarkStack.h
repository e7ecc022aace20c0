#pragma once

// The marker's work queue: one-page segments of words. A word whose two low
// bits are 0 is an object to scan; other words belong to sentinel groups,
// pushed and popped whole and named by their top word (a small number whose
// low bits are 10). A group never straddles two segments.

#include "vxgc/Forward.h"

#include <cstddef>
#include <cstdint>

namespace VXgc {

class MarkStack {
public:
    typedef uintptr_t Item;

    // Top words of the sentinel groups.
    enum Sentinel : Item {
        kContinuation = 6,    // cursor*4+1, object|3, 6
        kStackRange = 10,     // owner|1, length|3, start|3, 10
        kObjectRange = 14,    // object|1, length|3, start|3, 14
        kRootRange = 18,      // root|1, length|3, start|3, 18
        kRootProtector = 22,  // root|1, 22
        kLargeProtector = 26, // object|1, 26
    };
    static bool isSentinel(Item w) { return (w & 3) != 0 && w < 28; }
    static size_t groupSize(Item top);

    static constexpr size_t kSegmentWords = 4096 / sizeof(Item);
    static constexpr size_t kItemsPerSegment = kSegmentWords - 2;

    void init(GCHeap* heap);
    void destroy();
    void clear();

    bool push(Item w)
    {
        if (m_top == m_limit && !pushSegment())
            return false;
        *m_top++ = w;
        return true;
    }
    // Pushes n words (bottom first) in one segment; false when no segment.
    bool pushGroup(const Item* words, size_t n);

    bool isEmpty() const { return m_top == m_base && m_hiddenCount == 0; }
    size_t count() const { return size_t(m_top - m_base) + m_hiddenCount; }
    Item peek() const { return m_top[-1]; }
    Item pop()
    {
        Item w = *--m_top;
        if (m_top == m_base && m_topSegment->prev)
            popSegment();
        return w;
    }
    // Pops a whole group whose top word is on top.
    void popGroup(Item* out, size_t n);
    // Makes sure a non-empty stack has its top item in the top segment.
    void normalize()
    {
        if (m_top == m_base && m_topSegment->prev)
            popSegment();
    }

    Item* topAddress() const { return m_top - 1; }
    size_t hiddenSegments() const { return m_hiddenSegments; }
    size_t topSegmentCount() const { return size_t(m_top - m_base); }

    bool transferAll(MarkStack& other);
    void transferSegment(MarkStack& other);
    void transferOne(MarkStack& other);
    void removeSentinel(Item* address, GCRoot* root);

    Item filler;

    // When set, the stack behaves as if the heap had no page to give.
    bool failNewSegments;

private:
    struct Segment {
        Item* savedTop;
        Segment* prev;
        Item items[kItemsPerSegment];
    };
    static_assert(sizeof(Segment) == 4096);

    bool pushSegment();
    void popSegment();
    Segment* newSegment(bool mayFail);
    void freeSegment(Segment* s);

    GCHeap* m_heap;
    Item* m_base;
    Item* m_top;
    Item* m_limit;
    Segment* m_topSegment;
    size_t m_hiddenCount;
    size_t m_hiddenSegments;
    Segment* m_extraSegment;
};

} // namespace VXgc

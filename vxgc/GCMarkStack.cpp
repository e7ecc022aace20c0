#include "vxgc/GCMarkStack.h"

#include "vxgc/GCGlue.h"

namespace VXgc {

size_t MarkStack::groupSize(Item top)
{
    switch (top) {
    case kContinuation: return 3;
    case kStackRange:
    case kObjectRange:
    case kRootRange: return 4;
    case kRootProtector:
    case kLargeProtector: return 2;
    default: return 1;
    }
}

MarkStack::Segment* MarkStack::newSegment(bool mayFail)
{
    if (mayFail && failNewSegments)
        return nullptr;
    int flags = kPagesGrow | (mayFail ? kPagesCanFail | kPagesNoStatus : 0);
    Segment* s = static_cast<Segment*>(gcHeapAllocPages(m_heap, 1, flags));
    if (s) {
        s->savedTop = nullptr;
        s->prev = nullptr;
    }
    return s;
}

void MarkStack::freeSegment(Segment* s) { gcHeapFreePages(m_heap, s); }

void MarkStack::init(GCHeap* heap)
{
    m_heap = heap;
    filler = 0;
    failNewSegments = false;
    m_extraSegment = nullptr;
    m_hiddenCount = 0;
    m_hiddenSegments = 0;
    m_topSegment = newSegment(false);
    m_base = m_top = m_topSegment->items;
    m_limit = m_base + kItemsPerSegment;
}

bool MarkStack::pushSegment()
{
    Segment* s = m_extraSegment;
    if (s)
        m_extraSegment = nullptr;
    else
        s = newSegment(true);
    if (!s)
        return false;
    m_topSegment->savedTop = m_top;
    s->prev = m_topSegment;
    m_hiddenCount += size_t(m_top - m_base);
    m_hiddenSegments++;
    m_topSegment = s;
    m_base = m_top = s->items;
    m_limit = m_base + kItemsPerSegment;
    return true;
}

void MarkStack::popSegment()
{
    Segment* s = m_topSegment;
    m_topSegment = s->prev;
    m_base = m_topSegment->items;
    m_top = m_topSegment->savedTop;
    m_limit = m_base + kItemsPerSegment;
    m_hiddenCount -= size_t(m_top - m_base);
    m_hiddenSegments--;
    if (!m_extraSegment) {
        s->prev = nullptr;
        m_extraSegment = s;
    } else {
        freeSegment(s);
    }
}

bool MarkStack::pushGroup(const Item* words, size_t n)
{
    if (size_t(m_limit - m_top) < n && !pushSegment())
        return false;
    for (size_t i = 0; i < n; i++)
        *m_top++ = words[i];
    return true;
}

void MarkStack::popGroup(Item* out, size_t n)
{
    // A group lies wholly in the top segment.
    for (size_t i = 0; i < n; i++)
        out[n - 1 - i] = *--m_top;
    normalize();
}

void MarkStack::clear()
{
    while (m_topSegment->prev) {
        Segment* s = m_topSegment;
        m_topSegment = s->prev;
        if (!m_extraSegment) {
            s->prev = nullptr;
            m_extraSegment = s;
        } else {
            freeSegment(s);
        }
    }
    m_base = m_top = m_topSegment->items;
    m_limit = m_base + kItemsPerSegment;
    m_hiddenCount = 0;
    m_hiddenSegments = 0;
}

void MarkStack::destroy()
{
    clear();
    if (m_topSegment)
        freeSegment(m_topSegment);
    if (m_extraSegment)
        freeSegment(m_extraSegment);
    m_topSegment = m_extraSegment = nullptr;
    m_base = m_top = m_limit = nullptr;
}

bool MarkStack::transferAll(MarkStack& other)
{
    if (other.m_top == other.m_base && other.m_hiddenCount == 0)
        return true;
    if (!other.m_extraSegment) {
        other.m_extraSegment = other.newSegment(true);
        if (!other.m_extraSegment)
            return false;
    }
    Segment* bottom = m_topSegment;
    while (bottom->prev)
        bottom = bottom->prev;
    // The bottom segment now lies below the top: its end must be saved.
    if (bottom == m_topSegment)
        bottom->savedTop = m_top;
    other.m_topSegment->savedTop = other.m_top;
    bottom->prev = other.m_topSegment;
    m_hiddenCount += other.count();
    m_hiddenSegments += other.m_hiddenSegments + 1;

    Segment* spare = other.m_extraSegment;
    other.m_extraSegment = nullptr;
    spare->prev = nullptr;
    other.m_topSegment = spare;
    other.m_base = other.m_top = spare->items;
    other.m_limit = other.m_base + kItemsPerSegment;
    other.m_hiddenCount = 0;
    other.m_hiddenSegments = 0;
    normalize();
    return true;
}

void MarkStack::transferSegment(MarkStack& other)
{
    Segment* s = other.m_topSegment->prev;
    if (!s)
        return;
    size_t n = size_t(s->savedTop - s->items);
    other.m_topSegment->prev = s->prev;
    other.m_hiddenCount -= n;
    other.m_hiddenSegments--;

    Segment* bottom = m_topSegment;
    while (bottom->prev)
        bottom = bottom->prev;
    if (bottom == m_topSegment)
        bottom->savedTop = m_top;
    s->prev = nullptr;
    bottom->prev = s;
    m_hiddenCount += n;
    m_hiddenSegments++;
    normalize();
}

void MarkStack::transferOne(MarkStack& other)
{
    if (other.isEmpty())
        return;
    other.normalize();
    Item w = other.peek();
    if ((w & 3) == 0) {
        if (push(w))
            other.pop();
    } else {
        push(0);
    }
}

void MarkStack::removeSentinel(Item* address, GCRoot* root)
{
    Item w = *address;
    *address = filler;
    if (isSentinel(w)) {
        size_t n = groupSize(w);
        for (size_t i = 1; i < n; i++)
            address[-ptrdiff_t(i)] = filler;
    }
    if (!root)
        return;
    const Item match = reinterpret_cast<Item>(root);
    for (Segment* s = m_topSegment; s; s = s->prev) {
        Item* hi = (s == m_topSegment) ? m_top : s->savedTop;
        bool holds = address >= s->items && address < s->items + kItemsPerSegment;
        Item* lo = holds ? address + 1 : s->items;
        for (Item* p = lo; p < hi; p++) {
            if (*p == kRootRange && p - s->items >= 3 && (p[-3] & ~Item(3)) == match) {
                for (int i = 0; i < 4; i++)
                    p[-i] = filler;
            }
        }
        if (holds)
            break;
    }
}

} // namespace VXgc

#pragma once

// Doubly linked lists threaded through two pointer members of the items
// themselves (roots, collector hooks, stack segments, abort-unwind objects,
// block lists): push-front and unlink on a list known by its head, tail
// append and unlink on a list known by its head and tail. The head (and
// tail) belong to the caller. A link member may be declared in a base as
// void* (the collector's block header shares its next word with other block
// kinds); it always holds an item of the list.

#include "vmpi/VMPIAssert.h"

namespace VXgc {

template <class T, auto Prev, auto Next> struct IntrusiveList {
    static T* prev(const T* item) { return static_cast<T*>(item->*Prev); }
    static T* next(const T* item) { return static_cast<T*>(item->*Next); }

    static void pushFront(T*& head, T* item)
    {
        VIREO_ASSERT(item != head);
        item->*Prev = nullptr;
        item->*Next = head;
        if (head)
            head->*Prev = item;
        head = item;
    }

    // Unlinks the item and clears its links; an item on no list (both links
    // null and not the head) leaves the list as it is.
    static void unlink(T*& head, T* item)
    {
        VIREO_ASSERT(!prev(item) || prev(item)->*Next == item);
        VIREO_ASSERT(!next(item) || next(item)->*Prev == item);
        if (prev(item))
            prev(item)->*Next = item->*Next;
        else if (head == item)
            head = next(item);
        if (next(item))
            next(item)->*Prev = item->*Prev;
        item->*Prev = nullptr;
        item->*Next = nullptr;
    }

    static void pushBack(T*& head, T*& tail, T* item)
    {
        VIREO_ASSERT(item != tail && (!tail || !next(tail)));
        item->*Prev = tail;
        item->*Next = nullptr;
        if (tail)
            tail->*Next = item;
        else
            head = item;
        tail = item;
    }

    // Unlinks an item of the list and clears its links.
    static void unlink(T*& head, T*& tail, T* item)
    {
        if (tail == item)
            tail = prev(item);
        unlink(head, item);
    }
};

} // namespace VXgc

#pragma once

// Push-front and unlink on doubly linked lists threaded through two pointer
// members of the items themselves (roots, collector hooks, stack segments,
// abort-unwind objects, block lists); the head belongs to the caller.

namespace VXgc {

template <class T, T* T::*Prev, T* T::*Next> struct IntrusiveList {
    static void pushFront(T*& head, T* item)
    {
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
        if (item->*Prev)
            (item->*Prev)->*Next = item->*Next;
        else if (head == item)
            head = item->*Next;
        if (item->*Next)
            (item->*Next)->*Prev = item->*Prev;
        item->*Prev = nullptr;
        item->*Next = nullptr;
    }
};

} // namespace VXgc

#pragma once

// Pointer members of collected objects that store through the barriers:
// GCMember for traced pointers, WriteBarrierRC for counted ones. Both keep
// the pointer in the single field t.

#include "vxgc/WriteBarrier.h"

namespace VXgc {

template <class T> class GCMember {
public:
    GCMember()
        : t(nullptr)
    {
    }
    GCMember(const GCMember&) = delete;
    GCMember& operator=(T* value)
    {
        writeBarrier(&t, value);
        return *this;
    }
    GCMember& operator=(const GCMember& other) { return *this = other.t; }
    operator T*() const { return t; }
    T* operator->() const { return t; }
    T* value() const { return t; }

    T* t;
};

template <class T> class WriteBarrierRC {
public:
    WriteBarrierRC()
        : t(nullptr)
    {
    }
    WriteBarrierRC(const WriteBarrierRC&) = delete;
    ~WriteBarrierRC() { Clear(); }
    WriteBarrierRC& operator=(T* value)
    {
        writeBarrierRC(&t, value);
        return *this;
    }
    WriteBarrierRC& operator=(const WriteBarrierRC& other) { return *this = other.t; }
    void Clear() { writeBarrierRCClear(&t); }
    operator T*() const { return t; }
    T* operator->() const { return t; }
    T* value() const { return t; }

    T* t;
};

} // namespace VXgc

#pragma once

// Helpers of the collector's tests: a collector per test and a way to run a
// test body below the enter scope, so that the body's locals lie inside the
// stack range the collector scans.

#include "vxgc/GC.h"
#include "vxgc/GCMember.h"
#include "vxgc/GCObject.h"
#include "vxgc/GCRoot.h"
#include "vxgc/GCWeakRef.h"
#include "vxgc/GCHooks.h"

#include <gtest/gtest.h>

#include <functional>

namespace VXgcTest {

__attribute__((noinline)) inline void runBody(const std::function<void()>* body) { (*body)(); }

// Enters gc for the body's duration, with the scope in a frame above it.
__attribute__((noinline)) inline void inGC(VXgc::GC* gc, const std::function<void()>& body)
{
    VXgc::GCEnterScope scope(gc);
    runBody(&body);
    asm volatile("" : : "r"(&scope) : "memory");
}

// Counts destructor runs by id.
struct FinalizeLog {
    int count[4096] = {};
    int total = 0;
};

class Finalized : public VXgc::GCFinalizedObject {
public:
    Finalized(FinalizeLog* log, int id)
        : log(log)
        , id(id)
    {
    }
    ~Finalized() override
    {
        log->count[id]++;
        log->total++;
    }
    FinalizeLog* log;
    int id;
    void* refs[4] = {};
};

// A collector with a budget large enough that nothing collects unless asked.
inline VXgc::GC* newQuietGC(int mode = VXgc::GC::kIncremental)
{
    VXgc::GCConfig config;
    config.minimumBudget = 1u << 18; // 1 GB
    return new VXgc::GC(VXgc::GCHeap::GetGCHeap(), mode, &config);
}

} // namespace VXgcTest

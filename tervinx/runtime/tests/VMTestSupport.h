#pragma once

// A collector per test and a VM core on it. Test bodies run below the
// collector's enter scope so that their locals lie in the scanned stack.

#include "tervinx/runtime/AvmCore.h"
#include "vxgc/GC.h"

#include <gtest/gtest.h>

#include <functional>

namespace tervinxTest {

class TestCore : public tervinx::AvmCore {
public:
    explicit TestCore(VXgc::GC* gc, int32_t series = 1)
        : tervinx::AvmCore(gc, series)
    {
    }
    int32_t defaultApiVersion() override { return 0; }
    void interrupt(tervinx::Toplevel* toplevel, int32_t reason) override
    {
        if (onInterrupt)
            onInterrupt(toplevel, reason);
    }
    void stackOverflow(tervinx::Toplevel* toplevel) override
    {
        if (onStackOverflow)
            onStackOverflow(toplevel);
    }

    // What a test makes of interrupts and stack overflows (nothing when
    // empty).
    std::function<void(tervinx::Toplevel*, int32_t)> onInterrupt;
    std::function<void(tervinx::Toplevel*)> onStackOverflow;
};

__attribute__((noinline)) inline void runBody(const std::function<void()>* body) { (*body)(); }

__attribute__((noinline)) inline void inGC(VXgc::GC* gc, const std::function<void()>& body)
{
    VXgc::GCEnterScope scope(gc);
    runBody(&body);
    asm volatile("" : : "r"(&scope) : "memory");
}

class VMTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VXgc::GCConfig config;
        config.minimumBudget = 1u << 18; // nothing collects unless asked
        gc = new VXgc::GC(VXgc::GCHeap::GetGCHeap(), VXgc::GC::kIncremental, &config);
    }
    void TearDown() override { delete gc; }

    // Runs body with a fresh core that is destroyed afterwards.
    void withCore(const std::function<void(tervinx::AvmCore*)>& body, int32_t series = 1)
    {
        inGC(gc, [&] {
            TestCore* core = new TestCore(gc, series);
            body(core);
            delete core;
        });
    }

    VXgc::GC* gc = nullptr;
};

} // namespace tervinxTest

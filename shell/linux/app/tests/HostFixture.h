#pragma once

// A standalone player on a collector made per test, torn down through the
// application when one was made.

#include "shell/linux/app/LinuxStandalonePlayer.h"
#include "shell/linux/app/StandaloneApplication.h"
#include "platform/PlatformGlobals.h"
#include "vxgc/GC.h"
#include "vxgc/GCHeap.h"

#include <gtest/gtest.h>

#include <functional>

namespace shellTest {

__attribute__((noinline)) inline void runInGC(VXgc::GC* gc, const std::function<void()>& body)
{
    VXgc::GCEnterScope scope(gc);
    body();
    asm volatile("" : : "r"(&scope) : "memory");
}

class HostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VXgc::GCConfig config;
        config.minimumBudget = 1u << 18;
        gc = new VXgc::GC(VXgc::GCHeap::GetGCHeap(), VXgc::GC::kIncremental, &config);
        runInGC(gc, [&] { player = CorePlayer::Create<LinuxStandalonePlayer>(PlatformGlobals::Get(), gc); });
        ASSERT_NE(player, nullptr);
    }
    void TearDown() override
    {
        runInGC(gc, [&] {
            if (StandaloneApplication::Get())
                StandaloneApplication::DestroyInstance();
            else
                delete player;
        });
        player = nullptr;
        delete gc;
    }
    // Runs main-loop iterations until done() or about two seconds passed.
    bool IterateUntil(const std::function<bool()>& done)
    {
        const gint64 end = g_get_monotonic_time() + 2 * G_USEC_PER_SEC;
        while (!done() && g_get_monotonic_time() < end)
            runInGC(gc, [] { g_main_context_iteration(nullptr, TRUE); });
        return done();
    }

    VXgc::GC* gc = nullptr;
    LinuxStandalonePlayer* player = nullptr;
};

} // namespace shellTest

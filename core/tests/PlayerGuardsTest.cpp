// Entry guards, termination, the script limits and modal suspension.

#include "core/tests/TestPlatformPlayer.h"

#include "platform/PlatformSettings.h"
#include "vxgc/GCEntryFrame.h"

#include <pthread.h>

using namespace coreTest;

namespace {

using PlayerGuards = PlayerTest;

TEST_F(PlayerGuards, ShouldTerminateFollowsTheRequestUntilDead)
{
    ASSERT_TRUE(makePlayer());
    EXPECT_FALSE(player->ShouldTerminate());
    player->m_terminateRequested = true;
    EXPECT_TRUE(player->ShouldTerminate());
    player->m_dead = true;
    EXPECT_FALSE(player->ShouldTerminate());
    player->m_dead = false;
}

TEST_F(PlayerGuards, TerminateDeletesThePlayer)
{
    ASSERT_TRUE(makePlayer());
    const size_t before = RegisteredPlayerCount();
    inGC([&] { EXPECT_EQ(player->Terminate(), 0); });
    player = nullptr;
    EXPECT_EQ(RegisteredPlayerCount(), before - 1);
}

TEST_F(PlayerGuards, CorruptDataAbortsTheScriptWithWarning113)
{
    PlatformSettings::Get().errorReportingEnable = true;
    ASSERT_TRUE(makePlayer());
    player->texts = {{113, "Warning: Failed to parse corrupt data."}};
    TraceCapture trace;
    player->AbortScriptCorruptData();
    EXPECT_TRUE(player->m_abortScript);
    ASSERT_EQ(trace.lines.size(), 1u);
    EXPECT_EQ(trace.lines[0], "Warning: Failed to parse corrupt data.\n");
    player->SetScriptAbort(false);
    EXPECT_FALSE(player->m_abortScript);
}

TEST_F(PlayerGuards, StackOverflowIsReportedAsWarning128)
{
    PlatformSettings::Get().errorReportingEnable = true;
    ASSERT_TRUE(makePlayer());
    player->texts = {{128, "Warning: Stack overflow"}};
    TraceCapture trace;
    player->ReportStackOverflow();
    EXPECT_TRUE(player->m_stackOverflowReported);
    EXPECT_EQ(trace.lines, std::vector<std::string>{"Warning: Stack overflow\n"});
    EXPECT_FALSE(player->m_abortScript); // it only reports
}

TEST_F(PlayerGuards, ScriptTimeLimit)
{
    struct Case {
        int configuredMs;
        int askedMs;
        int expectedMs;
    };
    const Case cases[] = {
        {0, 0, 15000},       // the platform default
        {0, -3, 15000},
        {0, 90000, 60000},   // the cap
        {0, 20000, 20000},
        {120000, 5000, 120000}, // ScriptStuckTimeout wins, uncapped
    };
    ASSERT_TRUE(makePlayer());
    for (const Case& c : cases) {
        PlatformSettings::Get().scriptStuckTimeoutMs = c.configuredMs;
        player->SetScriptTimeLimit(c.askedMs);
        EXPECT_EQ(player->GetScriptTimeLimit(), c.expectedMs) << c.configuredMs << " " << c.askedMs;
    }
    player->m_scriptTimeLimit = 0;
    PlatformSettings::Get().scriptStuckTimeoutMs = 0;
    EXPECT_EQ(player->GetScriptTimeLimit(), 15000);
}

TEST_F(PlayerGuards, NestedModalDialogsStopTheTimerAndClockOnce)
{
    ASSERT_TRUE(makePlayer());
    player->m_avmCore = reinterpret_cast<PlayerAvmCore*>(player); // any non-null core
    player->m_frameTimerStarts = 1;
    player->SuspendForModalDialog();
    player->SuspendForModalDialog();
    EXPECT_EQ(player->m_modalNesting, 2);
    EXPECT_EQ(player->frameTimerStops, 1);
    EXPECT_EQ(player->m_frameTimerStarts, 0);
    EXPECT_EQ(player->m_scriptClockPauses, 1);
    player->ResumeAfterModalDialog();
    EXPECT_EQ(player->m_scriptClockPauses, 1);
    EXPECT_EQ(player->frameTimerStarts, 0);
    player->ResumeAfterModalDialog();
    EXPECT_EQ(player->m_scriptClockPauses, 0);
    EXPECT_EQ(player->frameTimerStarts, 1);
    EXPECT_EQ(player->m_frameTimerStarts, 1);

    // Busy twice, not busy once: one pause, one resume.
    player->SetDialogThreadBusy(true);
    player->SetDialogThreadBusy(true);
    EXPECT_EQ(player->m_scriptClockPauses, 1);
    player->SetDialogThreadBusy(false);
    EXPECT_EQ(player->m_scriptClockPauses, 0);
    player->m_avmCore = nullptr;
}

TEST_F(PlayerGuards, InternalApisNeedTheSwitchOrASecureHost)
{
    ASSERT_TRUE(makePlayer());
    struct Case {
        bool secure;
        const char* host;
        bool expected;
    };
    const Case cases[] = {
        {true, "tools.vireo.lan", true},
        {false, "tools.vireo.lan", false}, // plain HTTP never
        {true, ".vireo.lan", false},      // the suffix alone is too short
        {true, "x.vireo.lan.evil", false},
        {true, "xvireo.lan", false},
        {true, nullptr, false},
    };
    for (const Case& c : cases) {
        player->m_rootMovieSecure = c.secure;
        player->m_rootMovieHost = c.host;
        EXPECT_EQ(player->AllowsInternalApis(), c.expected) << (c.host ? c.host : "(none)");
    }
    player->m_rootMovieHost = nullptr;
    PlatformSettings::Get().internalInterfaces = true;
    EXPECT_TRUE(player->AllowsInternalApis());
    EXPECT_TRUE(IsUserInteractionAllowed());
}

// Recurses until the check refuses.
struct StackProbe {
    CorePlayer* player;
    int depth = 0;
    int result = 0;
};

__attribute__((noinline)) void recurse(StackProbe* probe)
{
    volatile char pad[1024];
    pad[0] = 1;
    probe->depth++;
    probe->result = probe->player->CheckScriptStack();
    if (probe->result == 0 && probe->depth < 100000)
        recurse(probe);
    asm volatile("" : : "r"(pad) : "memory");
}

TEST_F(PlayerGuards, CheckScriptStackRefusesNearTheEndOfTheStack)
{
    ASSERT_TRUE(makePlayer());
    EXPECT_EQ(player->CheckScriptStack(), 0);
    StackProbe probe{player};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // Larger than the stack limit the check measures against.
    pthread_attr_setstacksize(&attr, 32 * 1024 * 1024);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr,
                             [](void* arg) -> void* {
                                 StackProbe* probe = static_cast<StackProbe*>(arg);
                                 int base = 0;
                                 probe->player->m_stackBase = reinterpret_cast<uintptr_t>(&base);
                                 recurse(probe);
                                 probe->player->m_stackBase = 0;
                                 return nullptr;
                             },
                             &probe),
              0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_EQ(probe.result, -5);
    EXPECT_TRUE(player->m_abortScript);
    EXPECT_LT(probe.depth, 100000);
}

TEST_F(PlayerGuards, BitmapSizeLimitsFollowTheSwfVersion)
{
    ASSERT_TRUE(makePlayer());
    struct Case {
        int version;
        int width;
        int height;
        bool allowed;
    };
    const Case cases[] = {
        {9, 2880, 2880, true},
        {9, 2881, 1, false},
        {9, -1, 10, false},
        {10, 8191, 2047, true},
        {10, 8192, 1, false},
        {10, 1, 8191, true},
        {10, 1, 8192, false},
        {10, 8191, 2048, true},  // 4wh = 67,100,672
        {10, 8191, 2049, false}, // 4wh = 67,133,436
        {12, 4096, 4095, true},
        {13, 107374182, 1, true},
        {13, 107374183, 1, false},
        {13, 16384, 32767, true},
        {13, 16384, 32768, false},  // 4wh = 2^31
        {13, 107374182, 107374182, false}, // product only fits in 64 bits
        {13, 2147483647, 2147483647, false}, // product only fits in unsigned 64 bits
        {13, 1 << 30, 1 << 30, false},
        {13, 0, -5, false},
    };
    for (const Case& c : cases) {
        player->m_rootSwfVersion = c.version;
        EXPECT_EQ(player->IsBitmapSizeAllowed(c.width, c.height), c.allowed)
            << c.version << ": " << c.width << "x" << c.height;
    }
    const int maxSides[][2] = {{6, 2880}, {9, 2880}, {10, 8192}, {12, 8192}, {13, 107374182}, {40, 107374182}};
    for (const auto& m : maxSides) {
        player->m_rootSwfVersion = m[0];
        EXPECT_EQ(player->GetMaxBitmapWidth(), m[1]);
        EXPECT_EQ(player->GetMaxBitmapHeight(), m[1]);
    }
    // The running action context's version wins over the root movie's.
    player->m_rootSwfVersion = 9;
    player->m_actionContextSwfVersion = 13;
    EXPECT_EQ(player->GetExecutingSwfVersion(), 13);
    EXPECT_TRUE(player->IsSwf8OrLaterContext());
    player->m_actionContextSwfVersion = 0;
    player->m_rootSwfVersion = 7;
    EXPECT_FALSE(player->IsSwf8OrLaterContext());
}

} // namespace

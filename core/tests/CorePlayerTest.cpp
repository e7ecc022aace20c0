// Construction of the player object: member values, registration and the
// two ways a construction ends early.

#include "core/tests/TestPlatformPlayer.h"

#include "platform/PlatformGlobals.h"
#include "platform/PlatformSettings.h"
#include "vxgc/GCEntryFrame.h"
#include "vxgc/VXAlloc.h"
#include "vxgc/tests/HeapTestSupport.h"

#include <thread>
#include <unistd.h>

using namespace coreTest;

namespace {

using PlayerObject = PlayerTest;

TEST_F(PlayerObject, ValuesAfterConstruction)
{
    const size_t playersBefore = RegisteredPlayerCount();
    ASSERT_TRUE(makePlayer());
    TestPlatformPlayer& p = *player;
    EXPECT_FALSE(p.m_dead);
    EXPECT_EQ(p.m_gc, gc);
    EXPECT_EQ(p.m_quality, 2);
    EXPECT_FALSE(p.m_bestQuality);
    EXPECT_EQ(p.m_slot25, 1000);
    EXPECT_EQ(p.m_soundBufferTime, 5);
    EXPECT_EQ(p.m_allowNetworking, 0); // "all"
    EXPECT_EQ(p.m_allowScriptAccess, 0);
    EXPECT_TRUE(p.m_allowFullScreen);
    EXPECT_EQ(p.m_uiLanguage, -1);
    EXPECT_EQ(p.m_soundTransform.volume, 100);
    EXPECT_EQ(p.m_soundTransform.ll, 100);
    EXPECT_EQ(p.m_soundTransform.lr, 0);
    EXPECT_EQ(p.m_soundTransform.rl, 0);
    EXPECT_EQ(p.m_soundTransform.rr, 100);
    EXPECT_EQ(p.m_indexNamesCapacity, 100);
    EXPECT_EQ(p.m_internTableSize, 1024u);
    EXPECT_EQ(p.m_internCount, 0u);
    EXPECT_EQ(p.m_maxRecursionDepth, 256);
    EXPECT_EQ(p.m_updateDivisor, 8);
    EXPECT_EQ(p.m_slot91, -1);
    EXPECT_EQ(p.m_slot96, -1);
    EXPECT_EQ(p.m_slot195, -1);
    EXPECT_EQ(p.m_printOffset.x, -1);
    EXPECT_EQ(p.m_printOffset.y, -1);
    EXPECT_TRUE(IsRectEmpty(p.m_dragConstraint));
    EXPECT_TRUE(IsRectEmpty(p.m_zoomRect));
    EXPECT_EQ(p.m_frameIntervals.qt, 8);
    EXPECT_EQ(p.m_updateTimes.qt, 8);
    EXPECT_EQ(p.m_lastKey.scan, -1);
    EXPECT_TRUE(p.m_lastKey.isDown);
    EXPECT_FALSE(p.m_lastKey.shift);
    EXPECT_EQ(p.m_playerSwfVersion, 18);
    EXPECT_TRUE(p.m_displayState);
    EXPECT_TRUE(p.m_traceSandboxViolations);
    EXPECT_TRUE(p.m_slot28);
    EXPECT_TRUE(p.m_limitFrameRate);
    EXPECT_EQ(p.m_slot252, 2);
    EXPECT_EQ(p.m_slot273, 1);
    EXPECT_EQ(p.m_securityContexts.m_corePlayer, &p);
    EXPECT_EQ(p.m_policyFileManager.m_pCorePlayer, &p);
    EXPECT_NE(p.m_fileManager, nullptr);
    EXPECT_NE(p.m_gcHooks, nullptr);
    EXPECT_NE(p.m_crossDomainCache, nullptr);
    EXPECT_EQ(p.m_crossDomainCache->BucketCount(), 127);
    EXPECT_EQ(p.m_editTextTable.BucketCount(), 15);
    EXPECT_EQ(p.m_undefinedAtom.word, ScriptAtom::kUndefined);
    for (TempAlloc* slot : p.m_tempAllocators)
        EXPECT_EQ(slot, nullptr);
    // Members of subsystems not built yet stay null.
    EXPECT_EQ(p.m_avmCore, nullptr);
    EXPECT_EQ(p.m_displayList, nullptr);
    EXPECT_EQ(p.m_networkDetector, nullptr);
    EXPECT_EQ(RegisteredPlayerCount(), playersBefore + 1);
    destroyPlayer();
    EXPECT_EQ(RegisteredPlayerCount(), playersBefore);
}

TEST_F(PlayerObject, LimitFramerateIsCopiedFromTheProcessSettings)
{
    PlatformSettings::Get().limitFramerate = false;
    ASSERT_TRUE(makePlayer());
    EXPECT_FALSE(player->m_limitFrameRate);
}

TEST_F(PlayerObject, HeapStatusReachesThePlayer)
{
    ASSERT_TRUE(makePlayer());
    player->m_frameClockRunning = true;
    player->MemoryStatusChanged(VXgc::kMemSoftLimit, VXgc::kMemNormal);
    EXPECT_TRUE(player->m_bitmapCacheRebuild);

    player->m_bitmapCacheRebuild = false;
    player->m_paused = true;
    player->MemoryStatusChanged(VXgc::kMemSoftLimit, VXgc::kMemNormal);
    EXPECT_FALSE(player->m_bitmapCacheRebuild);

    player->MemoryStatusChanged(VXgc::kMemNormal, VXgc::kMemAbort);
    EXPECT_TRUE(player->m_abortScript);
    EXPECT_EQ(player->heapAborts, 1);
}

// ---- Early ends (in a child process: the heap's abort state is final) ----

using PlayerHeapAbort = VXgcTest::FreshHeap;

std::vector<void*> s_held;

// Fills the heap on another thread until its hard limit aborts it there;
// that thread's frame catches the abort and the heap is kept alive.
void abortHeapElsewhere()
{
    VXgc::GCHeap::GetGCHeap()->addKeepAlive();
    std::thread([] {
        VXgc::runInEntryFrame(
            [] {
                for (;;)
                    s_held.push_back(vxAlloc(64 * 1024));
            },
            [] {});
    }).join();
}

TEST_F(PlayerHeapAbort, ConstructionOnAnAbortedHeapWithoutAFrameGivesNoPlayer)
{
    VXgcTest::useThreadsafeDeathTests();
    EXPECT_EXIT(
        {
            rebuild(configWith(0, 4096));
            VXgc::GC* gc = new VXgc::GC(VXgc::GCHeap::GetGCHeap(), VXgc::GC::kIncremental);
            abortHeapElsewhere();
            if (VXgc::GCHeap::GetGCHeap()->status() != VXgc::kMemAbort)
                _exit(10);
            for (void* p : s_held)
                vxFree(p);
            const size_t before = RegisteredPlayerCount();
            TestPlatformPlayer* p = CorePlayer::Create<TestPlatformPlayer>(PlatformGlobals::Get(), gc);
            if (p)
                _exit(11);
            if (RegisteredPlayerCount() != before)
                _exit(12);
            _exit(42);
        },
        testing::ExitedWithCode(42), "");
}

} // namespace

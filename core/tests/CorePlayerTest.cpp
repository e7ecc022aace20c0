// Construction of the player object: member values, registration and the
// two ways a construction ends early.

#include "core/tests/TestPlatformPlayer.h"

#include "core/ScriptNameTable.h"
#include "core/ScriptPlayer.h"
#include "core/StringRep16.h"
#include "platform/PlatformGlobals.h"
#include "platform/PlatformSettings.h"
#include "vxgc/GCEntryFrame.h"
#include "vxgc/VXAlloc.h"
#include "vxgc/tests/HeapTestSupport.h"

#include <thread>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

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
    EXPECT_EQ(p.m_maxRecursionDepth, 256);
    EXPECT_EQ(p.m_updateDivisor, 8);
    EXPECT_EQ(p.m_slot91, -1);
    EXPECT_EQ(p.m_slot96, -1);
    EXPECT_EQ(p.m_slot195, -1);
    EXPECT_EQ(p.m_printOffset.x, -1);
    EXPECT_EQ(p.m_printOffset.y, -1);
    EXPECT_TRUE(RectIsEmpty(p.m_dragConstraint));
    EXPECT_TRUE(RectIsEmpty(p.m_zoomRect));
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
    EXPECT_EQ(p.m_editTextTable.m_flags, StringHashTable::kOwnsKeys);
    ASSERT_NE(p.m_gradRampCache, nullptr);
    EXPECT_EQ(p.m_gradRampCache->BucketCount(), 15);
    EXPECT_NE(p.m_intervalMgr, nullptr);
    EXPECT_EQ(p.m_undefinedAtom.word, ScriptAtom::kUndefined);
    for (TempAlloc* slot : p.m_tempAllocators)
        EXPECT_EQ(slot, nullptr);
    // The main display list heads the chain of display lists; the four
    // action queues exist.
    ASSERT_NE(p.m_displayList, nullptr);
    ASSERT_NE(p.m_displayListManager.m_head, nullptr);
    EXPECT_EQ(p.m_displayListManager.m_head->m_displayList.value(), p.m_displayList);
    for (ActionList* list : p.m_actionLists)
        EXPECT_NE(list, nullptr);
    // Members of subsystems not built yet stay null.
    EXPECT_EQ(p.m_avmCore, nullptr);
    // An empty root movie on the main display list.
    ASSERT_NE(p.m_rootPlayer, nullptr);
    EXPECT_EQ(p.m_rootPlayer->m_displayList, p.m_displayList);
    EXPECT_EQ(p.m_networkDetector, nullptr);
    EXPECT_EQ(RegisteredPlayerCount(), playersBefore + 1);
    destroyPlayer();
    EXPECT_EQ(RegisteredPlayerCount(), playersBefore);
}

std::string textOf(ScriptAtom atom)
{
    StringRep16* s = atom.GetName();
    if (!s)
        return "(not a name)";
    std::string text;
    const uint16_t* units = s->GetBuffer();
    for (int i = 0; i < s->Length(); i++)
        text += char(units[i]);
    return text;
}

TEST_F(PlayerObject, NameAtomsAndPropertyNames)
{
    ASSERT_TRUE(makePlayer());
    inGC([&] {
        TestPlatformPlayer& p = *player;
        p.m_rootSwfVersion = 10; // exact names
        for (int i = 0; i < kPlayerNameCount; i++) {
            EXPECT_EQ(textOf(p.m_names[i]), CorePlayer::kNameTexts[i]) << i;
            // Interning the text again answers the member's atom.
            EXPECT_EQ(p.Intern(CorePlayer::kNameTexts[i]), p.m_names[i]) << i;
        }
        EXPECT_EQ(p.m_names[CorePlayer::kNameEmpty].GetName(), p.GetEmptyString());
        EXPECT_EQ(p.m_booleanNames[0], p.Intern("false"));
        EXPECT_EQ(p.m_booleanNames[1], p.Intern("true"));
        EXPECT_EQ(p.m_clipEventNames[0], p.Intern("onLoad"));
        EXPECT_EQ(p.m_clipEventNames[17], p.m_names[CorePlayer::kNameEmpty]);
        EXPECT_EQ(textOf(p.m_clipEventNames[25]), "onLoadInit");
        EXPECT_EQ(p.m_propertyNames->Lookup(p.Intern("_ymouse")), 22u);
        EXPECT_EQ(p.m_propertyNames->Lookup(p.Intern("_x")), 1u);
        EXPECT_EQ(p.m_propertyNames->Lookup(p.Intern("_level0")), 0u);
    });
}

TEST_F(PlayerObject, InterfaceDefaults)
{
    ASSERT_TRUE(makePlayer());
    CorePlayer& p = *player;
    struct Case {
        int entry;
        intptr_t answer;
        intptr_t expected;
    };
    int stored = 5;
    const int nineteen = 19, twenty = 20;
    const Case cases[] = {
        {0, p.gcTrace(gc, 0), 0},
        {6, p.Hook6(), 0},
        {11, p.Hook11(), 0},
        {17, p.Hook17(), 0},
        {19, p.Hook19(), 0},
        {20, p.IsControlKeyDown(), 0},
        {23, intptr_t(p.GetNativeWindowID()), 0},
        {24, p.Hook24(), 0},
        {28, p.Hook28(), 1},
        {29, p.GetDecimalSeparator() != nullptr, 0},
        {32, p.Hook32(), 0},
        {33, p.Hook33(), 0},
        {35, p.ShowMessage("t", "x", 0), 1},
        {36, p.Hook36(), 1},
        {41, p.Hook41(), 0},
        {42, p.ViewWindowQuery42(), 1},
        {44, p.ViewWindowQuery44(), 0},
        {45, p.Hook45(), 0},
        {48, p.Hook48(), 0},
        {59, p.Hook59(), 0},
        {60, p.GetScriptTimeLimitMs(), 15000},
        {61, p.GetPageUrl(nullptr), 1},
        {62, p.GetTopPageUrl(nullptr), 1},
        {63, p.Hook63(), 1},
        {65, intptr_t(std::string(static_cast<CorePlayer&>(p).CorePlayer::GetLocalizedString(22)).size()), 0},
        {80, p.Hook80(0, &nineteen), 1},
        {80, p.Hook80(0, &twenty), 0},
        {81, p.Hook81(&stored), 1},
        {81, stored, 0},
        {82, p.Hook82(), 1},
        {83, p.Hook83(), 0},
        {84, p.Hook84(), 1},
        {85, p.Hook85(), 1},
        {86, p.Hook86(), 0},
        {89, p.Hook89(), 0},
        {90, intptr_t(p.CreateCustomCursor(nullptr)), 0},
        {91, p.GetCurrentCursor(), -1},
        {94, p.Hook94(true), 0},
        {95, p.Hook95(), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.answer, c.expected) << "entry " << c.entry;
    p.Hook64();
    EXPECT_TRUE(p.m_slot185);
    EXPECT_EQ(p.GetRequestPlayer(), &p);
    // Entry 13 changes the display state once, and never while closing.
    EXPECT_TRUE(p.SetDisplayState(false));
    EXPECT_FALSE(p.SetDisplayState(false));
    p.ClosePlayer();
    EXPECT_TRUE(p.m_closing);
    EXPECT_FALSE(p.SetDisplayState(true));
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

// Runs the construction with only `pages` pages of the heap left free;
// answers 0 for a complete player, 1 for one whose construction aborted
// and was torn down, another value for anything else.
int constructWithHeadroom(int pages)
{
    VXgc::GCHeap::destroy();
    VXgc::GCHeapConfig config;
    config.hardLimitPages = 2048;
    VXgc::GCHeap::init(config);
    VXgc::GC* gc = new VXgc::GC(VXgc::GCHeap::GetGCHeap(), VXgc::GC::kIncremental);
    std::vector<void*> filler;
    while (void* p = vxAllocOptional(4000, true))
        filler.push_back(p);
    for (int i = 0; i < pages && !filler.empty(); i++) {
        vxFree(filler.back());
        filler.pop_back();
    }
    VXgc::GCHeap::GetGCHeap()->addKeepAlive();
    const size_t before = RegisteredPlayerCount();
    TestPlatformPlayer* p = nullptr;
    {
        VXgc::GCEnterScope scope(gc);
        p = CorePlayer::Create<TestPlatformPlayer>(PlatformGlobals::Get(), gc);
    }
    if (p)
        return p->m_constructed && VXgc::GCHeap::GetGCHeap()->status() != VXgc::kMemAbort ? 0 : 2;
    if (VXgc::GCHeap::GetGCHeap()->status() != VXgc::kMemAbort)
        return 3;
    return RegisteredPlayerCount() == before ? 1 : 4;
}

TEST_F(PlayerHeapAbort, AnAbortDuringConstructionLeavesAPlayerThatTearsDown)
{
    // With almost no room the player object itself cannot be allocated;
    // outside any entry frame that ends the process, before the player
    // exists. From the first headroom that gets past that, every run must
    // end normally: complete, or aborted and torn down.
    bool sawAbort = false, sawComplete = false, started = false;
    for (int pages = 0; pages <= 96; pages += 3) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            _exit(constructWithHeadroom(pages));
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (!started && !WIFEXITED(status))
            continue;
        started = true;
        ASSERT_TRUE(WIFEXITED(status)) << pages << " pages: signal " << WTERMSIG(status);
        const int result = WEXITSTATUS(status);
        ASSERT_LE(result, 1) << pages << " pages";
        sawAbort = sawAbort || result == 1;
        sawComplete = sawComplete || result == 0;
    }
    EXPECT_TRUE(sawAbort);
    EXPECT_TRUE(sawComplete);
}

} // namespace

// The walked lists: each keeps its walks valid under changes by its own
// policy, and an abort that jumps over a walker leaves no registration
// behind.

#include "core/tests/TestPlatformPlayer.h"

#include "core/DisplayIteration.h"
#include "core/DisplayList.h"
#include "core/ScriptPlayer.h"
#include "vxgc/GCEntryFrame.h"
#include "vxgc/GCHeap.h"

#include <deque>
#include <unistd.h>
#include <vector>

using namespace coreTest;

namespace {

using DisplayIteration = PlayerTest;

// Timelines that are only listed, never run.
struct Threads {
    explicit Threads(int n)
    {
        for (int i = 0; i < n; i++)
            all.emplace_back(nullptr);
    }
    ScriptThread* operator[](int i) { return &all[size_t(i)]; }
    std::deque<ScriptThread> all;
};

TEST_F(DisplayIteration, AnyChangeOfTheDisplayListChainEndsTheWalks)
{
    ASSERT_TRUE(makePlayer());
    inGC([&] {
        DisplayListManager& manager = player->m_displayListManager;
        DisplayList* a = DisplayList::Create(player);
        DisplayList* b = DisplayList::Create(player);
        DisplayList* c = DisplayList::Create(player);
        manager.Add(a);
        manager.Add(b);
        {
            DisplayListIterator it(&manager, true);
            EXPECT_EQ(it.Next(), b); // newest first
            manager.Remove(a);       // the list the walk would return next
            EXPECT_EQ(it.Next(), nullptr);
            EXPECT_EQ(it.Next(), nullptr);
            it.Reset();
            EXPECT_EQ(it.Next(), b);
            EXPECT_EQ(it.Next(), player->m_displayList); // the player's own, first added
            EXPECT_EQ(it.Next(), nullptr);

            DisplayListIterator copy(it);
            copy.Reset();
            DisplayListIterator quiet(&manager, false);
            manager.Add(c);
            EXPECT_EQ(copy.Next(), nullptr); // the copy was registered too
            EXPECT_EQ(quiet.Next(), b);      // an unregistered walk is not told
        }
        EXPECT_EQ(manager.m_iterators, nullptr);
        EXPECT_TRUE(manager.Contains(c));
        EXPECT_FALSE(manager.Contains(a));
        manager.Remove(b);
        manager.Remove(c);
        manager.Remove(c);
        ASSERT_NE(manager.m_head, nullptr);
        EXPECT_EQ(manager.m_head->m_displayList.value(), player->m_displayList);
        EXPECT_EQ(manager.m_head->m_next.value(), nullptr);
    });
}

TEST_F(DisplayIteration, RemovingTheCurrentTimelineContinuesWithTheNext)
{
    Threads t(4);
    ScriptThreadList list;
    for (int i = 0; i < 4; i++)
        ASSERT_TRUE(list.Add(t[i]));
    {
        ScriptThreadListIterator outer(&list);
        ScriptThreadListIterator inner(&list);
        EXPECT_EQ(outer.Next(), t[3]);
        // Both stand on t[2]; removing it moves both on to t[1].
        EXPECT_EQ(inner.Next(), t[3]);
        list.Remove(t[2]);
        list.Remove(t[2]);
        EXPECT_EQ(outer.Next(), t[1]);
        EXPECT_EQ(inner.Next(), t[1]);
        list.Clear();
        EXPECT_EQ(outer.Next(), nullptr);
        EXPECT_EQ(inner.Next(), nullptr);
    }
    EXPECT_EQ(list.m_iters, nullptr);
}

TEST_F(DisplayIteration, EveryTimelineListSkipsHolesAndCompactsAfterTheWalks)
{
    struct Case {
        int holes;
        bool compacted;
    };
    for (const Case c : {Case{2, false}, Case{3, true}}) {
        SCOPED_TRACE(c.holes);
        Threads t(10);
        NewScriptThreadList list;
        for (int i = 0; i < 10; i++)
            ASSERT_TRUE(list.Add(t[i]));
        std::vector<ScriptThread*> walked;
        {
            NewScriptThreadListIterator outer(&list);
            {
                NewScriptThreadListIterator inner(&list);
                EXPECT_EQ(inner.Next(), t[9]);
                for (int h = 0; h < c.holes; h++)
                    list.Remove(t[8 - 2 * h]);
                list.Remove(t[8]); // already a hole
            }
            EXPECT_EQ(list.Length(), 10); // the outer walk still runs
            while (ScriptThread* thread = outer.Next())
                walked.push_back(thread);
        }
        EXPECT_EQ(walked.size(), size_t(10 - c.holes));
        EXPECT_EQ(list.m_count, 10 - c.holes);
        EXPECT_EQ(list.Length(), c.compacted ? 10 - c.holes : 10);
        for (int i = 0; i < list.Length(); i++) {
            if (ScriptThread* thread = list.At(i)) {
                EXPECT_EQ(thread->m_threadListIndex, i);
            }
        }
    }
}

TEST_F(DisplayIteration, AResetInTheMiddleOfAWalkEndsItCleanly)
{
    // A quit handled inside the frame advance empties every list while the
    // advance walks them; the walks end on the emptied lists.
    Threads t(4);
    NewScriptThreadList every;
    ScriptThreadList timelines;
    for (int i = 0; i < 4; i++) {
        every.Add(t[i]);
        timelines.Add(t[i]);
    }
    NewScriptThreadListIterator walk(&every);
    ScriptThreadListIterator other(&timelines);
    EXPECT_EQ(walk.Next(), t[3]);
    EXPECT_EQ(other.Next(), t[3]);
    every.Clear();
    timelines.Clear();
    EXPECT_EQ(walk.Next(), nullptr);
    EXPECT_EQ(other.Next(), nullptr);
    // An ended walk stays ended, whatever is listed after the reset.
    every.Add(t[0]);
    EXPECT_EQ(walk.Next(), nullptr);
}

TEST_F(DisplayIteration, UnwindingTheEntryFrameTakesTheWalksOffTheirLists)
{
    Threads t(3);
    ScriptThreadList timelines;
    NewScriptThreadList every;
    DisplayListManager displayLists;
    for (int i = 0; i < 3; i++) {
        timelines.Add(t[i]);
        every.Add(t[i]);
    }
    every.Remove(t[0]);
    every.Remove(t[1]);
    VXgc::runInEntryFrame(
        [&] {
            ScriptThreadListIterator a(&timelines);
            NewScriptThreadListIterator b(&every);
            DisplayListIterator c(&displayLists, true);
            // What the heap's abort does before it jumps past these frames.
            VXgc::GCEntryFrame::current()->unwindAbortObjects();
            EXPECT_EQ(timelines.m_iters, nullptr);
            EXPECT_EQ(every.m_iters, nullptr);
            EXPECT_EQ(displayLists.m_iterators, nullptr);
            EXPECT_EQ(VXgc::GCEntryFrame::current()->abortUnwindList(), nullptr);
        },
        [] {});
    // The destructors that did run changed nothing further.
    EXPECT_EQ(every.Length(), 3);
}

TEST(DisplayIterationDeathTest, AnAbortJumpingOverAWalkLeavesNoRegistration)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            static ScriptThreadList timelines;
            static NewScriptThreadList every;
            static DisplayListManager displayLists;
            static ScriptThread thread(nullptr);
            timelines.Add(&thread);
            every.Add(&thread);
            bool aborted = false;
            VXgc::runInEntryFrame(
                [&] {
                    ScriptThreadListIterator a(&timelines);
                    NewScriptThreadListIterator b(&every);
                    DisplayListIterator c(&displayLists, true);
                    VXgc::GCHeap::abortOutOfMemory();
                },
                [&] { aborted = true; });
            // (The aborted heap is gone with its frame: nothing it gave,
            // the list elements included, may be touched now.)
            const bool clean = !timelines.m_iters && !every.m_iters && !displayLists.m_iterators;
            _exit(aborted && clean ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace

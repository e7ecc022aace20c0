#include "vxgc/GCEntryFrame.h"

#include "vxgc/GCHeap.h"
#include "vxgc/VXAlloc.h"
#include "vxgc/tests/HeapTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace VXgc;
using VXgcTest::FreshHeap;
using VXgcTest::RecordingListener;

namespace {

// Records its name when unwound; optionally unregisters itself.
class Recorder : public AbortUnwindObject {
public:
    Recorder(std::string* log, char name, bool unregister = false)
        : m_log(log)
        , m_name(name)
        , m_unregister(unregister)
    {
    }
    void Unwind() override
    {
        *m_log += m_name;
        if (m_unregister)
            GCEntryFrame::current()->removeAbortUnwindObject(this);
    }

private:
    std::string* m_log;
    char m_name;
    bool m_unregister;
};

TEST(GCEntryFrame, OnlyTheOutermostEntryBecomesCurrent)
{
    EXPECT_EQ(GCEntryFrame::current(), nullptr);
    GCEntryFrame* outer = nullptr;
    GCEntryFrame* inner = nullptr;
    bool aborted = false;
    EXPECT_TRUE(runInEntryFrame(
        [&] {
            outer = GCEntryFrame::current();
            runInEntryFrame([&] { inner = GCEntryFrame::current(); }, [&] { aborted = true; });
        },
        [&] { aborted = true; }));
    EXPECT_NE(outer, nullptr);
    EXPECT_EQ(inner, outer);
    EXPECT_FALSE(aborted);
    EXPECT_EQ(GCEntryFrame::current(), nullptr);
}

TEST(GCEntryFrame, AnEntryInsideANestedLoopBecomesCurrentAndInheritsTheCollector)
{
    GC* const collector = reinterpret_cast<GC*>(uintptr_t(0x1000));
    runInEntryFrame(
        [&] {
            GCEntryFrame* outer = GCEntryFrame::current();
            outer->setActiveGC(collector);
            GCEntryFrame* marked = nullptr;
            EXPECT_EQ(GCEntryFrame::enterNestedLoop(&marked), outer);
            EXPECT_EQ(marked, outer);
            EXPECT_TRUE(outer->inNestedLoop());
            runInEntryFrame(
                [&] {
                    GCEntryFrame* inner = GCEntryFrame::current();
                    EXPECT_NE(inner, outer);
                    EXPECT_EQ(inner->getPrevious(), outer);
                    EXPECT_EQ(inner->getActiveGC(), collector);
                },
                [] {});
            EXPECT_EQ(GCEntryFrame::current(), outer);
            GCEntryFrame::leaveNestedLoop(outer);
            EXPECT_FALSE(outer->inNestedLoop());
        },
        [] {});
    EXPECT_EQ(GCEntryFrame::enterNestedLoop(), nullptr);
}

TEST(GCEntryFrame, UnwindVisitsNewestFirstAndEachObjectOnce)
{
    runInEntryFrame(
        [] {
            GCEntryFrame* frame = GCEntryFrame::current();
            std::string log;
            Recorder a(&log, 'a');
            Recorder b(&log, 'b', true); // unregisters itself, like a critical section
            Recorder c(&log, 'c');
            Recorder d(&log, 'd');
            frame->addAbortUnwindObject(&a);
            frame->addAbortUnwindObject(&b);
            frame->addAbortUnwindObject(&c);
            frame->addAbortUnwindObject(&d);
            frame->removeAbortUnwindObject(&c);
            EXPECT_EQ(c.next, nullptr);
            EXPECT_EQ(c.previous, nullptr);
            frame->unwindAbortObjects();
            EXPECT_EQ(log, "dba");
            EXPECT_EQ(frame->abortUnwindList(), nullptr);
        },
        [] {});
}

TEST(GCEntryFrame, RemovalFromTheMiddleKeepsTheListLinked)
{
    runInEntryFrame(
        [] {
            GCEntryFrame* frame = GCEntryFrame::current();
            std::string log;
            Recorder a(&log, 'a');
            Recorder b(&log, 'b');
            Recorder c(&log, 'c');
            frame->addAbortUnwindObject(&a);
            frame->addAbortUnwindObject(&b);
            frame->addAbortUnwindObject(&c);
            frame->removeAbortUnwindObject(&b);
            EXPECT_EQ(c.next, &a);
            EXPECT_EQ(a.previous, &c);
            frame->removeAbortUnwindObject(&c);
            EXPECT_EQ(frame->abortUnwindList(), &a);
            EXPECT_EQ(a.previous, nullptr);
            frame->removeAbortUnwindObject(&a);
            EXPECT_EQ(frame->abortUnwindList(), nullptr);
        },
        [] {});
}

// ---- The abort (each in a child process: the abort state is final) ----

using HeapAbort = FreshHeap;

int countingLeak = 0;

// Allocates without may-fail until the hard limit aborts the heap.
void exhaust()
{
    for (;;) {
        void* p = vxAlloc(64 * 1024);
        countingLeak += p != nullptr;
    }
}

TEST_F(HeapAbort, JumpsToTheOutermostFrameUnwindsAndIsFinal)
{
    VXgcTest::useThreadsafeDeathTests();
    EXPECT_EXIT(
        {
            GCHeapConfig config = configWith(0, 4096);
            rebuild(config);
            RecordingListener listener;
            GCHeap::GetGCHeap()->addStatusListener(&listener);
            std::string log;
            bool onAbortRan = false;
            bool secondThreadEntered = true;
            int innerAbortRan = 0;
            GCHeap::GetGCHeap()->addKeepAlive();
            runInEntryFrame(
                [&] {
                    Recorder a(&log, 'a');
                    GCEntryFrame::current()->addAbortUnwindObject(&a);
                    runInEntryFrame(
                        [&] {
                            Recorder b(&log, 'b');
                            Recorder c(&log, 'c');
                            GCEntryFrame::current()->addAbortUnwindObject(&b);
                            GCEntryFrame::current()->addAbortUnwindObject(&c);
                            exhaust();
                        },
                        [&] { innerAbortRan++; });
                },
                [&] {
                    onAbortRan = true;
                    // Another thread is refused while this one is still unwinding.
                    std::thread([&] { secondThreadEntered = runInEntryFrame([] {}, [] {}); }).join();
                    // This thread is still inside its active frame: not blocked.
                    if (GCHeap::isEntryBlocked())
                        _exit(10);
                });
            if (!onAbortRan || innerAbortRan || log != "cba" || secondThreadEntered)
                _exit(11);
            // The listener heard of the abort once, when the frame was left.
            if (listener.calls.empty() || listener.calls.back() != std::make_pair(1, 3))
                _exit(12);
            if (!GCHeap::isEntryBlocked() || runInEntryFrame([] {}, [] {}))
                _exit(13);
            // Kept alive: the heap survives its last frame.
            if (!GCHeap::GetGCHeap())
                _exit(14);
            _exit(42);
        },
        testing::ExitedWithCode(42), "");
}

TEST_F(HeapAbort, LastFrameLeftDestroysTheHeap)
{
    VXgcTest::useThreadsafeDeathTests();
    EXPECT_EXIT(
        {
            rebuild(configWith(0, 4096));
            runInEntryFrame(exhaust, [] {});
            _exit(GCHeap::GetGCHeap() == nullptr ? 42 : 1);
        },
        testing::ExitedWithCode(42), "");
}

TEST_F(HeapAbort, ExitStatusEndsTheProcessWithTheMessage)
{
    VXgcTest::useThreadsafeDeathTests();
    EXPECT_EXIT(
        {
            GCHeapConfig config = configWith(0, 4096);
            config.abortExitStatus = 128;
            rebuild(config);
            VXgcTest::logToStderr();
            runInEntryFrame(exhaust, [] { _exit(1); });
        },
        testing::ExitedWithCode(128), "^error: out of memory\n$");
}

TEST_F(HeapAbort, EnvironmentHardLimitApplies)
{
    VXgcTest::useThreadsafeDeathTests();
    EXPECT_EXIT(
        {
            setenv("VXGC_HEAP_LIMIT", "25600", 1); // 100 MB
            GCHeapConfig config;
            config.abortExitStatus = 7;
            GCHeap* heap = rebuild(config);
            if (heap->config().hardLimitPages != 25600)
                _exit(1);
            // A may-fail request beyond the limit fails; one that may not fail aborts.
            if (heap->alloc(30000, GCHeap::kExpand | GCHeap::kCanFail))
                _exit(2);
            heap->alloc(30000);
            _exit(3);
        },
        testing::ExitedWithCode(7), "");
}

TEST_F(HeapAbort, WithoutAFrameTheProcessAborts)
{
    VXgcTest::useThreadsafeDeathTests();
    EXPECT_EXIT(
        {
            rebuild(configWith(0, 4096));
            exhaust();
        },
        testing::KilledBySignal(SIGABRT), "");
}

TEST_F(HeapAbort, LeavingANestedLoopAfterAnAbortAbortsAgain)
{
    VXgcTest::useThreadsafeDeathTests();
    EXPECT_EXIT(
        {
            rebuild(configWith(0, 4096));
            std::string order;
            runInEntryFrame(
                [&] {
                    GCEntryFrame* loop = GCEntryFrame::enterNestedLoop();
                    runInEntryFrame(exhaust, [&] { order += "inner "; });
                    order += "back ";
                    GCEntryFrame::leaveNestedLoop(loop);
                    order += "never";
                },
                [&] { order += "outer"; });
            _exit(order == "inner back outer" ? 42 : 1);
        },
        testing::ExitedWithCode(42), "");
}

} // namespace

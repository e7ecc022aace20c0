// main() for test programs that need the page heap: the heap is set up the
// way the process set-up does it (but an abort does not end the process),
// the tests run, and the heap is torn down again.

#include "vxgc/GCHeap.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    VXgc::GCHeap::initEntryLock();
    VXgc::GCHeap::init(VXgc::GCHeapConfig());
    const int result = RUN_ALL_TESTS();
    VXgc::GCHeap::destroy();
    VXgc::GCHeap::clearEntryLock();
    return result;
}

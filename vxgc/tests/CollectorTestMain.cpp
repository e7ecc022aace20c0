// main() of the collector's tests: the page heap as the process set-up makes
// it, but with a first expansion large enough for the stress tests, so that
// they measure the collector rather than heap growth.

#include "vxgc/GCHeap.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    VXgc::GCHeap::initEntryLock();
    VXgc::GCHeapConfig config;
    config.initialPages = 16384;
    VXgc::GCHeap::init(config);
    const int result = RUN_ALL_TESTS();
    VXgc::GCHeap::destroy();
    VXgc::GCHeap::clearEntryLock();
    return result;
}

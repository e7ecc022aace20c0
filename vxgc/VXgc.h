#pragma once

// The memory manager in one include.

#include "vxgc/FixedAlloc.h"
#include "vxgc/GCEntryFrame.h"
#include "vxgc/GCHeap.h"
#include "vxgc/GCHeapConfig.h"
#include "vxgc/GCLog.h"
#include "vxgc/GCSpinLock.h"
#include "vxgc/SizeClassMalloc.h"
#include "vxgc/VXAlloc.h"

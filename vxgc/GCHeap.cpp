#include "vxgc/GCHeap.h"

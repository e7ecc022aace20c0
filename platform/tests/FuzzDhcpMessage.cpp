// Feeds arbitrary packets to the DHCP parser; a packet that parses must
// serialise to exactly its own size (options are only reordered).

#include "platform/DhcpMessage.h"

#include "vxgc/GCHeap.h"
#include "vxgc/VXAlloc.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The messages allocate from the heap, set up as the process does.
    VXgc::GCHeap::initEntryLock();
    VXgc::GCHeap::init(VXgc::GCHeapConfig());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DhcpMessage message(DhcpMessage::kBootRequest);
    bool ok = message.Parse(data, size);
    for (DhcpOption* o = message.FirstOption(); o; o = o->next)
        (void)o->length;
    size_t outSize = 0;
    uint8_t* out = message.Serialize(&outSize);
    if (ok && outSize != size)
        abort();
    vxFree(out);
    return 0;
}

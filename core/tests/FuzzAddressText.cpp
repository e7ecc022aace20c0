// Feeds arbitrary bytes to the IP literal parsers and the URL host helpers.
// Checks: the canonical text of an accepted address parses back to the same
// address; a port taken from a URL is never above 65535.

#include "core/IPAddress.h"

#include "vxgc/GCHeap.h"

#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VXgc::GCHeap::initEntryLock();
    VXgc::GCHeap::init(VXgc::GCHeapConfig());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    const char* s = text.c_str();
    const char* end = s + std::strlen(s);

    uint8_t bytes[16];
    ParseIPv4Text(s, end, bytes);
    for (int mode = 0; mode < 2; ++mode) {
        IPAddress a;
        if (!a.Parse(s, mode))
            continue;
        IPAddress b;
        VireoString canonical = a.ToString();
        if (!b.Parse(canonical.CStr(), a.m_family == IPAddress::kIPv6 ? 1 : 0) || !b.Equals(a))
            abort();
    }

    VireoString host;
    uint32_t port;
    if (SplitHostAndPort(s, host, port) && port != kNoPort && port > kMaxPort)
        abort();
    VireoString url(s);
    NormalizeUrlIpAddress(url);
    VireoString bare(s);
    SetHttpUrlForHost(bare);
    return 0;
}

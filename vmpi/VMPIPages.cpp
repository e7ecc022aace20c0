#include "vmpi/VMPI.h"

#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

namespace {
size_t g_systemPageSize;

// Read once by a static initialiser, before main runs.
struct VMPIInitPageSize {
    VMPIInitPageSize()
    {
        long size = sysconf(_SC_PAGESIZE);
        g_systemPageSize = size > 0 ? size_t(size) : 4096;
    }
} g_initPageSize;
}

size_t systemPageSize()
{
    return g_systemPageSize;
}

void* VMPIReserveRegion(void* hint, size_t size)
{
    void* p = mmap(hint, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
    if (hint && p != hint) {
        munmap(p, size);
        return nullptr;
    }
    return p;
}

bool VMPICommitPages(void* address, size_t size)
{
    void* p = mmap(address, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (p != address)
        return false;
    // Touch every page so that it is backed now rather than at first use.
    char* bytes = static_cast<char*>(address);
    for (size_t off = 0; off < size; off += systemPageSize())
        bytes[off] = 0;
    return true;
}

bool VMPIDecommitPages(void* address, size_t size)
{
    void* p = mmap(address, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    return p == address;
}

bool VMPIReleaseRegion(void* address, size_t size)
{
    return munmap(address, size) == 0;
}

bool VMPIHeapUsesReservedMemory()
{
    return true;
}

bool VMPIHeapMergesContiguousRegions()
{
    return true;
}

bool VMPIHeapCommitsCommittedPages()
{
    return true;
}

bool VMPICommittedPagesHoldOldData()
{
    return false;
}

void VMPISetPageProtection(void* address, size_t size, bool executable)
{
    const size_t page = systemPageSize();
    if (reinterpret_cast<uintptr_t>(address) % page != 0 || size % page != 0)
        VMPIAbortMisuse("page protection of a range that is not whole pages");
    mprotect(address, size, executable ? PROT_READ | PROT_EXEC : PROT_READ | PROT_WRITE);
}

#include "platform/PlatformSystemInfo.h"

#include "platform/FileStream.h"
#include "platform/PlatformFileManager.h"
#include "platform/PlatformFilePath.h"

#include <strings.h>
#include <sys/resource.h>

#include <atomic>
#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace {

std::atomic<int> g_processorCount{0};

// True when the text holds "processor" (any case) followed by blanks or tabs
// and a colon.
bool NamesProcessor(const char* text)
{
    static const char kWord[] = "processor";
    const size_t wordLength = sizeof(kWord) - 1;
    for (const char* p = text; *p; ++p) {
        if (strncasecmp(p, kWord, wordLength) != 0)
            continue;
        const char* q = p + wordLength;
        while (*q == ' ' || *q == '\t')
            ++q;
        if (*q == ':')
            return true;
    }
    return false;
}

int LogicalProcessorsPerCore(const CpuidLeaves& cpuid)
{
    if (strcmp(cpuid.vendor, "GenuineIntel") != 0 || cpuid.maxLeaf < 1)
        return 1;
    uint32_t logical = (cpuid.leaf1Ebx >> 16) & 0xFF;
    bool hyperThreading = (cpuid.leaf1Edx >> 28) & 1;
    if (!hyperThreading || logical == 0 || cpuid.maxLeaf < 4)
        return 1;
    uint32_t cores = (cpuid.leaf4Eax >> 26) + 1;
    uint32_t divisor = logical / cores;
    return divisor == 0 ? 1 : static_cast<int>(divisor);
}

constexpr int64_t kDefaultStackLimit = 8 * 1024 * 1024;
constexpr int64_t kDefaultStackMargin = 819200; // what the default limit gives
constexpr int64_t kMinimumStackMargin = 32 * 1024;
constexpr uint32_t kCpuidEdxSSE = 1u << 25; // leaf 1: the processor has SSE

} // namespace

bool PlatformReadCpuid(CpuidLeaves* leaves)
{
    memset(leaves, 0, sizeof(*leaves));
#if defined(__i386__) || defined(__x86_64__)
    unsigned a, b, c, d;
    if (!__get_cpuid(0, &a, &b, &c, &d))
        return false;
    leaves->maxLeaf = a;
    memcpy(leaves->vendor, &b, 4);
    memcpy(leaves->vendor + 4, &d, 4);
    memcpy(leaves->vendor + 8, &c, 4);
    if (leaves->maxLeaf >= 1) {
        __cpuid(1, a, b, c, d);
        leaves->leaf1Ebx = b;
        leaves->leaf1Edx = d;
    }
    if (leaves->maxLeaf >= 4) {
        __cpuid_count(4, 0, a, b, c, d);
        leaves->leaf4Eax = a;
    }
    return true;
#else
    return false;
#endif
}

bool PlatformCpuHasSSE()
{
    static const bool hasSSE = [] {
        CpuidLeaves cpuid;
        return PlatformReadCpuid(&cpuid) && cpuid.maxLeaf >= 1 && (cpuid.leaf1Edx & kCpuidEdxSSE) != 0;
    }();
    return hasSSE;
}

int PlatformCountProcessorLines(const char* path)
{
    PlatformFilePath filePath(path);
    PlatformFileManager files;
    if (!files.Exists(filePath))
        return -1;
    FileStream* stream = files.OpenReadStream(filePath);
    if (!stream)
        return -1;
    int count = 0;
    char line[256]; // at most 255 bytes a read
    bool atLineStart = true;
    bool lineCounted = false;
    while (stream->ReadLine(line, sizeof(line))) {
        if (atLineStart)
            lineCounted = false;
        // A line longer than the buffer arrives in several reads; it counts once.
        if (!lineCounted && NamesProcessor(line)) {
            ++count;
            lineCounted = true;
        }
        size_t length = strlen(line);
        atLineStart = length > 0 && line[length - 1] == '\n';
    }
    delete stream;
    return count;
}

int PlatformProcessorCountFor(int lines, const CpuidLeaves* cpuid)
{
    if (lines < 1)
        return 1;
    int divisor = 1;
    // Small machines are left alone, hyper-threading or not.
    if (lines >= 5 && cpuid)
        divisor = LogicalProcessorsPerCore(*cpuid);
    int count = lines / divisor;
    return count < 1 ? 1 : count;
}

int PlatformGetProcessorCount()
{
    int cached = g_processorCount.load(std::memory_order_relaxed);
    if (cached != 0)
        return cached;
    CpuidLeaves cpuid;
    bool haveCpuid = PlatformReadCpuid(&cpuid);
    int count = PlatformProcessorCountFor(PlatformCountProcessorLines("/proc/cpuinfo"),
                                          haveCpuid ? &cpuid : nullptr);
    g_processorCount.store(count, std::memory_order_relaxed);
    return count;
}

__attribute__((noinline)) bool PlatformStackHasRoom(const void* stackTop)
{
    int64_t limit = kDefaultStackLimit;
    int64_t margin = kDefaultStackMargin;
    struct rlimit rl;
    if (getrlimit(RLIMIT_STACK, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY) {
        uint64_t soft = rl.rlim_cur;
        if (soft > (UINT64_C(1) << 56))
            soft = UINT64_C(1) << 56;
        limit = static_cast<int64_t>(soft);
        margin = limit / 256 * 25 + limit % 256 * 25 / 256;
        if (margin < kMinimumStackMargin)
            margin = kMinimumStackMargin;
    }
    // The stack grows down: what was used lies between the two addresses.
    // The room itself is kept in 64 bits so that a limit of 2 GiB or more
    // cannot wrap it.
    uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    intptr_t used = static_cast<intptr_t>(reinterpret_cast<uintptr_t>(stackTop) - here);
    return limit - static_cast<int64_t>(used) >= margin;
}

#pragma once

// What the player asks about the machine: how many processors to plan worker
// threads for, and whether recursive code still has stack to spare.

#include <cstdint>

// The processors to plan worker threads for: the "processor" lines of
// /proc/cpuinfo, divided by the logical processors per core on Intel
// processors with hyper-threading when there are 5 or more. At least 1.
// Computed once; the first call belongs on the main thread at start-up.
int PlatformGetProcessorCount();

// `stackTop` is the address of a variable the calling thread took when it
// entered the guarded code. True while the stack used since then leaves more
// than a margin (about a tenth of the stack limit) before the limit.
bool PlatformStackHasRoom(const void* stackTop);

// True when the processor has SSE (CPUID leaf 1, EDX bit 25). Read once for
// the process and cached; the sound resampler picks its filter step by it.
bool PlatformCpuHasSSE();

// ---- the steps of the processor count, for the tests ------------------------

// The CPUID answers the hyper-threading divisor is taken from.
struct CpuidLeaves {
    uint32_t maxLeaf;   // leaf 0 EAX
    char vendor[13];    // leaf 0 EBX, EDX, ECX, zero-terminated
    uint32_t leaf1Ebx;  // bits 16-23: logical processors per package
    uint32_t leaf1Edx;  // bit 28: hyper-threading
    uint32_t leaf4Eax;  // leaf 4 sub-leaf 0, bits 26-31: cores per package - 1
};

// The running processor's answers; false where there is no CPUID.
bool PlatformReadCpuid(CpuidLeaves* leaves);

// The number of lines of a cpuinfo-format file naming a processor ("processor"
// in any case, blanks, then a colon); -1 when it cannot be read.
int PlatformCountProcessorLines(const char* path);

// The processor count for that many lines on a processor that answers
// `cpuid` (null: not an x86 processor); a negative count gives 1.
int PlatformProcessorCountFor(int lines, const CpuidLeaves* cpuid);

#pragma once

// The VM platform layer: the only way the script VM and the memory manager
// reach the operating system. Every function reports failure by false, null
// or a status; only misuse of the code-memory functions ends the process.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <pthread.h>

// ---- Threads and keys -------------------------------------------------------

// pthread_key_create without a destructor; stores the key and answers true.
bool VMPITlsCreate(unsigned* key);
void VMPITlsDelete(unsigned key);
void* VMPITlsGetValue(unsigned key);
void VMPITlsSetValue(unsigned key, void* value);

// The sampler's tick record. The sampler's timer code owns it; the tick
// thread only reads the period and the flag pointer, and only ever sets the
// flag. Clearing the flag pointer asks the thread to end.
struct VMPISamplerTickRecord {
    int periodMicroseconds;
    pthread_t thread;
    std::atomic<int*> flag;
};

// Thread body of the sampler's tick thread (argument: VMPISamplerTickRecord*).
void* VMPISamplerTickThread(void* record);

// ---- Environment and output -------------------------------------------------

const char* VMPIGetEnv(const char* name);
// Writes the text unchanged to standard output; no newline is added.
void VMPILog(const char* text);
// Misuse that must never be survived (a wrong page size, a foreign address):
// writes "misuse: ", the text and a newline to standard error, then ends the
// process with SIGABRT.
[[noreturn]] void VMPIAbortMisuse(const char* text);
// Debug messages are not shown in this build.
void VMPIDebugLog(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// ---- System heap -------------------------------------------------------------

void* VMPIAlloc(size_t size);
void VMPIFree(void* p);
void* VMPIAllocPageAligned(size_t size);
void VMPIFreePageAligned(void* p);

// ---- Clocks (all from gettimeofday) -----------------------------------------

int64_t VMPIGetTimeMs();          // milliseconds since 1970 UTC
int64_t VMPIGetMicroseconds();    // microseconds since 1970 UTC
int64_t VMPIGetTicksPerSecond();  // the unit of VMPIGetMicroseconds
double VMPIGetDate();             // whole milliseconds since 1970 UTC
double VMPIGetLocalTimeZoneOffsetMs();              // standard time, no daylight saving
double VMPIGetDaylightSavingOffsetMs(double timeMs); // 3600000 or 0

// ---- Page memory ------------------------------------------------------------

// The system page size, read once before main runs.
size_t systemPageSize();

// A new inaccessible private anonymous mapping. With a hint the mapping must
// land exactly there, otherwise nothing stays mapped and null is returned.
void* VMPIReserveRegion(void* hint, size_t size);
// Makes the range readable and writable (fresh zero pages) and backs every page.
bool VMPICommitPages(void* address, size_t size);
// Makes the range inaccessible again; its contents are discarded.
bool VMPIDecommitPages(void* address, size_t size);
bool VMPIReleaseRegion(void* address, size_t size);

bool VMPIHeapUsesReservedMemory();
bool VMPIHeapMergesContiguousRegions();
bool VMPIHeapCommitsCommittedPages();
bool VMPICommittedPagesHoldOldData();

// ---- Executable memory for the JIT -------------------------------------------

// The pages themselves come from the memory manager's page heap
// (vxgc/GCCodeMemory.h); this layer only changes their protection.
// Read+execute when executable, read+write otherwise; never both.
void VMPISetPageProtection(void* address, size_t size, bool executable);

// ---- Stacks and registers -----------------------------------------------------

// Highest address of the calling thread's stack, cached per thread; null when
// the stack attributes cannot be read.
void* VMPIGetThreadStackTop();

typedef void (*VMPIStackFunction)(void* stackAddress, void* argument);
// Spills the callee-saved registers into this frame, then runs
// VMPICallWithStackAddress, so a conservative scan from the stack address up
// to the stack top sees every pointer the callers held in registers.
void VMPIRunWithRegistersSaved(VMPIStackFunction function, void* argument);
// Calls function(address of a local word rounded down to 8, argument).
void VMPICallWithStackAddress(VMPIStackFunction function, void* argument);

// ---- Process memory ------------------------------------------------------------

// Private pages (Private_* lines of the process's smaps), rounded up per line.
uint32_t VMPIGetPrivateMemoryPages();
// The same count for a file in the smaps format (0 when it cannot be opened).
uint32_t VMPIGetPrivateMemoryPagesFromFile(const char* path, size_t pageSize);

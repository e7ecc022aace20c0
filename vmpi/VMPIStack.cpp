#include "vmpi/VMPI.h"

#include <mutex>

namespace {
unsigned g_stackTopKey;

unsigned stackTopKey()
{
    // Created once, thread-safely, on first use.
    static std::once_flag once;
    std::call_once(once, [] { VMPITlsCreate(&g_stackTopKey); });
    return g_stackTopKey;
}

// Holds its argument's address live across the call that needs the spilled
// registers to stay in their frame.
__attribute__((noinline)) void keepFrameAlive(void* frame)
{
    asm volatile("" : : "r"(frame) : "memory");
}
}

void* VMPIGetThreadStackTop()
{
    const unsigned key = stackTopKey();
    if (void* cached = VMPITlsGetValue(key))
        return cached;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0)
        return nullptr;
    void* base = nullptr;
    size_t size = 0;
    const int rc = pthread_attr_getstack(&attr, &base, &size);
    pthread_attr_destroy(&attr);
    if (rc != 0 || !base)
        return nullptr;
    void* top = static_cast<char*>(base) + size;
    VMPITlsSetValue(key, top);
    return top;
}

// The callee-saved registers are stored in a local array of this frame, which
// lies above the address VMPICallWithStackAddress hands on.
__attribute__((noinline)) void VMPIRunWithRegistersSaved(VMPIStackFunction function, void* argument)
{
    void* saved[8] = {};
#if defined(__x86_64__)
    asm volatile(
        "movq %%rbx, 0(%0)\n\t"
        "movq %%rbp, 8(%0)\n\t"
        "movq %%r12, 16(%0)\n\t"
        "movq %%r13, 24(%0)\n\t"
        "movq %%r14, 32(%0)\n\t"
        "movq %%r15, 40(%0)\n\t"
        :
        : "r"(saved)
        : "memory");
#elif defined(__i386__)
    asm volatile(
        "movl %%ebx, 0(%0)\n\t"
        "movl %%esi, 4(%0)\n\t"
        "movl %%edi, 8(%0)\n\t"
        "movl %%ebp, 12(%0)\n\t"
        :
        : "r"(saved)
        : "memory");
#else
    __builtin_unwind_init();
#endif
    VMPICallWithStackAddress(function, argument);
    keepFrameAlive(saved);
}

// Reads nothing itself, but hands out a raw stack address that a conservative
// scanner walks upwards; keep the sanitizer's fake stacks out of it.
__attribute__((noinline, no_sanitize("address"))) void VMPICallWithStackAddress(VMPIStackFunction function,
                                                                                  void* argument)
{
    volatile uintptr_t local = 0;
    uintptr_t address = reinterpret_cast<uintptr_t>(&local) & ~uintptr_t(7);
    function(reinterpret_cast<void*>(address), argument);
    local = address;
}

#pragma once
// Executable memory for the JIT, taken from the page heap (it needs the heap's
// block records, so the memory manager owns it). Sizes and addresses must be
// multiples of the system page size; misuse ends the process. Protection is
// changed through the VM platform layer (VMPISetPageProtection).

#include <cstddef>

void* VMPIAllocateCodeMemory(size_t size);
void VMPIFreeCodeMemory(void* address, size_t size);

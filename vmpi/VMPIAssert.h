#pragma once

// Run-time checks of invariants the code relies on (the collector's marking
// rule, block ownership, list links, slot bounds). On in the test and fuzz
// builds, compiled out of release builds (CMake option VIREO_ASSERTS); a
// failed check writes the condition and its place to standard error and ends
// the process with SIGABRT.

#if VIREO_ASSERTS
#define VIREO_ASSERT(condition) \
    ((condition) ? static_cast<void>(0) : VMPIAssertFailed(#condition, __FILE__, __LINE__))
#else
#define VIREO_ASSERT(condition) static_cast<void>(sizeof(static_cast<bool>(condition)))
#endif

[[noreturn]] void VMPIAssertFailed(const char* condition, const char* file, int line);

#pragma once

// Shared libraries loaded at run time (the support library, libcurl, ALSA,
// libGL, the hardware video libraries). Handles registered here are closed
// together at process shut-down.

// dlopen with lazy binding; null when the library cannot be loaded (no
// message: callers decide what the absence means).
void* PlatformLoadLibrary(const char* fileName);

// The symbol's address, or null for a missing symbol, a null handle or a
// null name.
void* PlatformFindSymbol(void* handle, const char* symbolName);

// Remembers a non-null handle for PlatformCloseLibraries. At most
// kPlatformMaxLibraries handles are kept; later ones are not registered
// (and so not closed at shut-down).
constexpr int kPlatformMaxLibraries = 64;
void PlatformRegisterLibrary(void* handle);

// Number of handles registered and not yet closed.
int PlatformRegisteredLibraryCount();

// dlclose of every registered handle in registration order; empties the
// registry.
void PlatformCloseLibraries();

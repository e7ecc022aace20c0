#pragma once

// The optional support library "vezoderareviviz.so". When it is installed,
// the sound output can hand playback to it: the library's VRX_Init receives
// an init record (allocation functions and our audio callback) and returns
// a table of functions. Without the library, or with a table older than
// version 12, the sound output keeps its own device code.
//
// The library is built for each word size, so its record and table are laid
// out in pointer-sized slots: every field sits at its slot index times the
// size of a pointer. On i386 this is the library's original layout of
// 32-bit fields (the table's open function at byte 28); on x86-64 the same
// slots are 8 bytes wide, since 32-bit fields cannot hold its pointers.

#include <cstddef>
#include <cstdint>

// Called by the library on its own thread whenever it wants length bytes of
// sound for the output it knows as handle.
void SupportAudioCallback(void* handle, void* buffer, int length);

struct SupportInitRecord {
    uintptr_t version; // kSupportInitVersion
    void* (*allocate)(size_t size);
    void (*free)(void* p);
    void (*callback)(void* handle, void* buffer, int length);
};

struct SupportFunctionTable {
    uintptr_t version; // usable above kSupportMinimumTableVersion
    uintptr_t reserved; // kept, not used
    uintptr_t unused[5];
    // Group 1, usable when all three are present.
    void* (*open)();             // a non-null output handle on success
    void (*close)(void* handle);
    int (*delay)(void* handle);  // the output's latency
    // Group 2: kept, never called by this build.
    void* group2[3];
};

constexpr uintptr_t kSupportInitVersion = 3;
constexpr uintptr_t kSupportMinimumTableVersion = 11; // must be above this

static_assert(sizeof(void*) == sizeof(uintptr_t), "one slot holds a pointer");
static_assert(offsetof(SupportInitRecord, allocate) == 1 * sizeof(void*));
static_assert(offsetof(SupportInitRecord, free) == 2 * sizeof(void*));
static_assert(offsetof(SupportInitRecord, callback) == 3 * sizeof(void*));
static_assert(sizeof(SupportInitRecord) == 4 * sizeof(void*));
static_assert(offsetof(SupportFunctionTable, reserved) == 1 * sizeof(void*));
static_assert(offsetof(SupportFunctionTable, open) == 7 * sizeof(void*));
static_assert(offsetof(SupportFunctionTable, close) == 8 * sizeof(void*));
static_assert(offsetof(SupportFunctionTable, delay) == 9 * sizeof(void*));
static_assert(offsetof(SupportFunctionTable, group2) == 10 * sizeof(void*));
static_assert(sizeof(SupportFunctionTable) == 13 * sizeof(void*));
#if UINTPTR_MAX == 0xFFFFFFFFu
// The library's original layout: 32-bit fields at fixed offsets.
static_assert(sizeof(SupportInitRecord) == 16);
static_assert(offsetof(SupportFunctionTable, open) == 28);
static_assert(offsetof(SupportFunctionTable, close) == 32);
static_assert(offsetof(SupportFunctionTable, delay) == 36);
static_assert(offsetof(SupportFunctionTable, group2) == 40);
static_assert(sizeof(SupportFunctionTable) == 52);
#else
static_assert(sizeof(SupportInitRecord) == 32);
static_assert(offsetof(SupportFunctionTable, open) == 56);
static_assert(offsetof(SupportFunctionTable, close) == 64);
static_assert(offsetof(SupportFunctionTable, delay) == 72);
static_assert(offsetof(SupportFunctionTable, group2) == 80);
static_assert(sizeof(SupportFunctionTable) == 104);
#endif

typedef SupportFunctionTable* (*SupportInitProc)(SupportInitRecord* record);

// What the sound output offers the library: the next bytes of its mixed
// sound (silence when nothing plays), made under its own mixing lock.
class SupportSoundOutput {
public:
    virtual void MixSupportAudio(void* buffer, int length) = 0;

protected:
    ~SupportSoundOutput() = default;
};

// Whether the library is loaded and initialised; the answer is cached once
// the library was found (a missing library is looked for again next time).
// True does not promise group 1: check SupportGroup1Available.
bool LoadSupportLibrary();
bool SupportGroup1Available();
bool SupportGroup2Available();
// Group 1, valid while SupportGroup1Available.
void* SupportOpen();
void SupportClose(void* handle);
int SupportDelay(void* handle);
// The table's value at slot 1, kept for the library.
uintptr_t SupportReservedValue();

// The handle registry through which SupportAudioCallback finds the output.
// Register before the library may call back, unregister after its close.
void RegisterSupportOutput(void* handle, SupportSoundOutput* output);
void UnregisterSupportOutput(void* handle);

// The same load from another file name; tests point it at a library of
// their own. ResetSupportLibraryForTesting forgets the loaded state (the
// handle stays registered for closing at shut-down).
bool LoadSupportLibraryFrom(const char* fileName);
void ResetSupportLibraryForTesting();

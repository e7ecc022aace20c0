#include "platform/PlatformSupportLibrary.h"

#include "platform/HashTable.h"
#include "platform/PlatformLibraries.h"
#include "platform/PlatformMutex.h"
#include "vxgc/VXAlloc.h"

#include <cstdlib>
#include <new>
#include <pthread.h>

namespace {

constexpr char kSupportLibraryName[] = "vezoderareviviz.so";
constexpr int kRegistryBuckets = 127;

// Load state: used from the main thread only (the sound output is created
// there).
void* s_handle = nullptr;
bool s_answer = false;
bool s_group1Available = false;
bool s_group2Available = false;
uintptr_t s_reserved = 0;
SupportFunctionTable s_functions;

void* SupportAllocate(size_t size)
{
    return malloc(size);
}

void SupportFree(void* p)
{
    free(p);
}

// Handed to VRX_Init by address; the library may keep the pointer.
SupportInitRecord s_initRecord;

// The registry is read on the library's thread while the main thread may
// register a second output, so it is guarded; the mixing itself runs outside
// this lock, under the output's own.
HashTable* s_registry = nullptr;
PlatformMutex s_registryLock;
pthread_once_t s_registryLockOnce = PTHREAD_ONCE_INIT;

PlatformMutex& RegistryLock()
{
    pthread_once(&s_registryLockOnce, [] { s_registryLock.InitRecursive(); });
    return s_registryLock;
}

} // namespace

bool LoadSupportLibraryFrom(const char* fileName)
{
    if (s_handle)
        return s_answer;
    void* handle = PlatformLoadLibrary(fileName);
    if (!handle)
        return false;
    s_handle = handle;
    s_answer = false;
    SupportInitProc init = reinterpret_cast<SupportInitProc>(PlatformFindSymbol(handle, "VRX_Init"));
    PlatformRegisterLibrary(handle);
    if (!init)
        return false;

    s_initRecord.version = kSupportInitVersion;
    s_initRecord.allocate = SupportAllocate;
    s_initRecord.free = SupportFree;
    s_initRecord.callback = SupportAudioCallback;
    SupportFunctionTable* table = init(&s_initRecord);
    if (!table || table->version <= kSupportMinimumTableVersion)
        return false;

    s_functions = *table;
    s_reserved = table->reserved;
    s_group1Available = table->open && table->close && table->delay;
    s_group2Available = table->group2[0] && table->group2[1] && table->group2[2];
    s_answer = true;
    return true;
}

bool LoadSupportLibrary()
{
    return LoadSupportLibraryFrom(kSupportLibraryName);
}

void ResetSupportLibraryForTesting()
{
    s_handle = nullptr;
    s_answer = false;
    s_group1Available = false;
    s_group2Available = false;
    s_reserved = 0;
    s_functions = SupportFunctionTable();
}

bool SupportGroup1Available()
{
    return s_answer && s_group1Available;
}

bool SupportGroup2Available()
{
    return s_answer && s_group2Available;
}

void* SupportOpen()
{
    return SupportGroup1Available() ? s_functions.open() : nullptr;
}

void SupportClose(void* handle)
{
    if (SupportGroup1Available())
        s_functions.close(handle);
}

int SupportDelay(void* handle)
{
    return SupportGroup1Available() ? s_functions.delay(handle) : 0;
}

uintptr_t SupportReservedValue()
{
    return s_reserved;
}

void RegisterSupportOutput(void* handle, SupportSoundOutput* output)
{
    PlatformMutex& lock = RegistryLock();
    lock.Lock();
    if (!s_registry) {
        void* memory = vxAlloc(sizeof(HashTable), 0, VXgc::kAllocCanFail);
        if (memory)
            s_registry = new (memory) HashTable(kRegistryBuckets);
    }
    if (s_registry)
        s_registry->InsertItem(reinterpret_cast<HashTable::Key>(handle), output);
    lock.Unlock();
}

void UnregisterSupportOutput(void* handle)
{
    PlatformMutex& lock = RegistryLock();
    lock.Lock();
    if (s_registry)
        s_registry->RemoveItem(reinterpret_cast<HashTable::Key>(handle));
    lock.Unlock();
}

void SupportAudioCallback(void* handle, void* buffer, int length)
{
    if (!buffer || length <= 0)
        return;
    void* value = nullptr;
    PlatformMutex& lock = RegistryLock();
    lock.Lock();
    bool found = s_registry && s_registry->LookupItem(reinterpret_cast<HashTable::Key>(handle), &value);
    lock.Unlock();
    if (found && value)
        static_cast<SupportSoundOutput*>(value)->MixSupportAudio(buffer, length);
}

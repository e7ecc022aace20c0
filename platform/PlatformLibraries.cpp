#include "platform/PlatformLibraries.h"

#include <dlfcn.h>
#include <pthread.h>

namespace {

// Libraries are loaded from the main thread; the lock only keeps a stray
// call from another thread from corrupting the count.
pthread_mutex_t g_registryLock = PTHREAD_MUTEX_INITIALIZER;
void* g_libraries[kPlatformMaxLibraries];
int g_libraryCount = 0;

} // namespace

void* PlatformLoadLibrary(const char* fileName)
{
    if (!fileName)
        return nullptr;
    return dlopen(fileName, RTLD_LAZY);
}

void* PlatformFindSymbol(void* handle, const char* symbolName)
{
    if (!handle || !symbolName)
        return nullptr;
    dlerror();
    void* address = dlsym(handle, symbolName);
    dlerror();
    return address;
}

void PlatformRegisterLibrary(void* handle)
{
    if (!handle)
        return;
    pthread_mutex_lock(&g_registryLock);
    if (g_libraryCount < kPlatformMaxLibraries)
        g_libraries[g_libraryCount++] = handle;
    pthread_mutex_unlock(&g_registryLock);
}

int PlatformRegisteredLibraryCount()
{
    pthread_mutex_lock(&g_registryLock);
    int count = g_libraryCount;
    pthread_mutex_unlock(&g_registryLock);
    return count;
}

void PlatformCloseLibraries()
{
    pthread_mutex_lock(&g_registryLock);
    for (int i = 0; i < g_libraryCount; ++i) {
        dlclose(g_libraries[i]);
        g_libraries[i] = nullptr;
    }
    g_libraryCount = 0;
    pthread_mutex_unlock(&g_registryLock);
}

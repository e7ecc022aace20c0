#include "platform/PlatformMutex.h"

int PlatformMutex::TryInitRecursive()
{
    pthread_mutexattr_t attr;
    int err = pthread_mutexattr_init(&attr);
    if (err != 0)
        return err;
    err = pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    if (err == 0) {
        err = pthread_mutex_init(&fMutex, &attr);
        if (err == 0)
            fMutexValid = true;
    }
    pthread_mutexattr_destroy(&attr);
    return err;
}

void PlatformMutex::FallBackToStaticRecursive()
{
    // glibc's initialiser is a plain value: it allocates nothing and cannot
    // fail, and a mutex made from it needs no pthread_mutex_destroy (calling
    // it is harmless). Each object keeps a mutex of its own, so no two
    // unrelated locks are merged into one (which could deadlock).
    const pthread_mutex_t recursive = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
    fMutex = recursive;
    fMutexValid = true;
}

void PlatformMutex::InitRecursive()
{
    fMutexValid = false;
    TryInitRecursive();
    if (!fMutexValid)
        TryInitRecursive();
    if (!fMutexValid)
        FallBackToStaticRecursive();
}

int PlatformMutex::InitRecursiveChecked()
{
    fMutexValid = false;
    int err = TryInitRecursive();
    if (!fMutexValid)
        FallBackToStaticRecursive();
    return err;
}

void PlatformMutex::EnsureInit()
{
    if (!fMutexValid)
        InitRecursiveChecked();
}

int PlatformMutex::Destroy()
{
    if (!fMutexValid)
        return 0;
    fMutexValid = false;
    return pthread_mutex_destroy(&fMutex);
}

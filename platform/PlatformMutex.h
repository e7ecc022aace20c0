#pragma once

// The recursive mutex that objects of every layer embed by value. Lock and
// Unlock are among the most called functions of the player, so they stay a
// flag test and one pthread call.
//
// The owner initialises and destroys the mutex explicitly. A mutex that was
// never initialised (zero-filled, or default-constructed) has fMutexValid
// false, and every operation on it does nothing: code that runs before its
// owner's set-up keeps working without locking.
//
// Initialisation cannot leave a mutex that silently does not lock: when the
// pthread attribute or mutex cannot be made, fMutex becomes glibc's
// statically initialised recursive mutex, which needs no resources.

#include <pthread.h>

class PlatformMutex {
public:
    // Two initialisation attempts, then the static fallback.
    void InitRecursive();
    // One attempt, then the static fallback. Returns the pthread error of the
    // failed step (0 when the attempt succeeded); fMutexValid is true either
    // way afterwards.
    int InitRecursiveChecked();
    // InitRecursiveChecked when the mutex is not valid yet; nothing otherwise.
    void EnsureInit();

    void Lock()
    {
        if (fMutexValid)
            pthread_mutex_lock(&fMutex);
    }
    void Unlock()
    {
        if (fMutexValid)
            pthread_mutex_unlock(&fMutex);
    }

    // Destroys a valid mutex and clears the flag; returns the pthread error
    // code. Destroying twice, or destroying an invalid mutex, returns 0.
    int Destroy();

    pthread_mutex_t fMutex = PTHREAD_MUTEX_INITIALIZER;
    bool fMutexValid = false;

private:
    // One attempt: attribute, recursive type, mutex. Sets fMutexValid on
    // success; returns the pthread error of the step that failed.
    int TryInitRecursive();
    void FallBackToStaticRecursive();
};

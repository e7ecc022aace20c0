#include "vmpi/VMPI.h"

#include "vmpi/VMPIAssert.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <malloc.h>
#include <sys/time.h>
#include <unistd.h>

// ---- Threads and keys -------------------------------------------------------

bool VMPITlsCreate(unsigned* key)
{
    pthread_key_t k;
    if (pthread_key_create(&k, nullptr) != 0)
        return false;
    *key = static_cast<unsigned>(k);
    return true;
}

void VMPITlsDelete(unsigned key)
{
    pthread_key_delete(static_cast<pthread_key_t>(key));
}

void* VMPITlsGetValue(unsigned key)
{
    return pthread_getspecific(static_cast<pthread_key_t>(key));
}

void VMPITlsSetValue(unsigned key, void* value)
{
    pthread_setspecific(static_cast<pthread_key_t>(key), value);
}

void* VMPISamplerTickThread(void* arg)
{
    auto* record = static_cast<VMPISamplerTickRecord*>(arg);
    int* flag = record->flag.load(std::memory_order_acquire);
    const int period = record->periodMicroseconds;
    while (flag) {
        usleep(static_cast<useconds_t>(period > 0 ? period : 0));
        __atomic_store_n(flag, 1, __ATOMIC_RELEASE);
        if (!record->flag.load(std::memory_order_acquire))
            break;
    }
    pthread_exit(nullptr);
}

// ---- Environment and output -------------------------------------------------

const char* VMPIGetEnv(const char* name)
{
    return getenv(name);
}

void VMPILog(const char* text)
{
    printf("%s", text);
}

void VMPIAbortMisuse(const char* text)
{
    fprintf(stderr, "misuse: %s\n", text);
    fflush(stderr);
    abort();
}

void VMPIAssertFailed(const char* condition, const char* file, int line)
{
    fprintf(stderr, "assertion failed: %s (%s:%d)\n", condition, file, line);
    fflush(stderr);
    abort();
}

void VMPIDebugLog(int, const char*, ...)
{
}

// ---- System heap -------------------------------------------------------------

void* VMPIAlloc(size_t size)
{
    return malloc(size);
}

void VMPIFree(void* p)
{
    free(p);
}

void* VMPIAllocPageAligned(size_t size)
{
    return valloc(size);
}

void VMPIFreePageAligned(void* p)
{
    free(p);
}

// ---- Clocks -------------------------------------------------------------------

int64_t VMPIGetTimeMs()
{
    timeval tv;
    gettimeofday(&tv, nullptr);
    return int64_t(tv.tv_sec) * 1000 + tv.tv_usec / 1000;
}

int64_t VMPIGetMicroseconds()
{
    timeval tv;
    gettimeofday(&tv, nullptr);
    return int64_t(tv.tv_sec) * 1000000 + tv.tv_usec;
}

int64_t VMPIGetTicksPerSecond()
{
    return 1000000;
}

double VMPIGetDate()
{
    timeval tv;
    gettimeofday(&tv, nullptr);
    double seconds = double(tv.tv_sec) + double(tv.tv_usec) / 1e6;
    double whole;
    modf(seconds * 1000.0, &whole);
    return whole;
}

double VMPIGetLocalTimeZoneOffsetMs()
{
    time_t now = time(nullptr);
    tm local;
    tm utc;
    localtime_r(&now, &local);
    gmtime_r(&now, &utc);
    // The local breakdown keeps its daylight-saving flag and the UTC one reads
    // back as standard time, so the difference is the standard offset alone.
    utc.tm_isdst = 0;
    return double(mktime(&local) - mktime(&utc)) * 1000.0;
}

double VMPIGetDaylightSavingOffsetMs(double timeMs)
{
    double seconds = timeMs / 1000.0;
    // Times that time_t cannot hold (and NaN) have no local breakdown.
    const double limit = double(std::numeric_limits<time_t>::max());
    if (!(seconds > -limit && seconds < limit))
        return 0;
    time_t t = static_cast<time_t>(seconds);
    tm local;
    if (!localtime_r(&t, &local))
        return 0;
    return local.tm_isdst > 0 ? 3600000.0 : 0.0;
}

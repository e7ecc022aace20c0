#pragma once

// Resident memory of the benchmark process, for the rows that report what
// an allocator or a collector holds.

#include <cstdio>
#include <unistd.h>

namespace benchmemory {

// Resident memory now, in MB.
inline double residentMB()
{
    long pages = 0;
    long resident = 0;
    if (FILE* f = fopen("/proc/self/statm", "r")) {
        if (fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

// The high-water mark of resident memory starts again from what is
// resident now (Linux's clear_refs; where it is refused the mark keeps the
// process's whole life).
inline void resetPeakResident()
{
    if (FILE* f = fopen("/proc/self/clear_refs", "w")) {
        fputs("5", f);
        fclose(f);
    }
}

// The high-water mark of resident memory, in MB.
inline double peakResidentMB()
{
    double mb = 0;
    if (FILE* f = fopen("/proc/self/status", "r")) {
        char line[256];
        while (fgets(line, sizeof line, f)) {
            long kb = 0;
            if (sscanf(line, "VmHWM: %ld kB", &kb) == 1) {
                mb = double(kb) / 1024.0;
                break;
            }
        }
        fclose(f);
    }
    return mb;
}

} // namespace benchmemory

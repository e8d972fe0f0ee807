#pragma once

// CPU time of the whole process, every thread's, user and system: what
// recognition costs the machine, whichever threads it runs on.

#include <sys/resource.h>

inline double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

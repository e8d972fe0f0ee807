#pragma once

#include <sched.h>

// Narrows the calling thread, and the processes it starts from then on, to
// the first `count` of the processors it may run on now, as `taskset -c`
// would; false when it may run on fewer.
inline bool keepFirstProcessors(int count)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (count < 1 || sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return false;
    cpu_set_t kept;
    CPU_ZERO(&kept);
    int taken = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && taken < count; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &kept);
            ++taken;
        }
    }
    return taken == count && sched_setaffinity(0, sizeof kept, &kept) == 0;
}

#include "processorcount.h"

#include <QThread>

#include <cerrno>
#include <sched.h>

int usableProcessorCount()
{
    // The mask is asked for in sets that double until one holds every
    // processor the kernel knows of.
    for (int processors = 1024; processors <= 1024 * 1024; processors *= 2) {
        cpu_set_t *set = CPU_ALLOC(processors);
        if (!set)
            break;
        const size_t size = CPU_ALLOC_SIZE(processors);
        CPU_ZERO_S(size, set);
        const int result = sched_getaffinity(0, size, set);
        const int count = result == 0 ? CPU_COUNT_S(size, set) : 0;
        CPU_FREE(set);
        if (result == 0)
            return count > 0 ? count : 1;
        if (errno != EINVAL)
            break;
    }
    return qMax(1, QThread::idealThreadCount());
}

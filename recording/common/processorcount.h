#pragma once

// The processors this process may run on: those of its affinity mask, which
// a taskset or a cgroup's cpuset narrows, rather than every processor the
// machine has, which is what Qt 5's QThread::idealThreadCount and
// std::thread::hardware_concurrency report. At least 1.
int usableProcessorCount();

#pragma once

#include <atomic>

// The number of live objects of one class. A member of this type counts its
// owner; the exit probe reads the count once the process's static objects are
// gone, to see that nothing the AI objects made outlives them.
template <typename Owner>
class LiveCount
{
public:
    LiveCount() { ++s_live; }
    LiveCount(const LiveCount &) { ++s_live; }
    LiveCount &operator=(const LiveCount &) = default;
    ~LiveCount() { --s_live; }

    static int value() { return s_live.load(); }

private:
    static inline std::atomic<int> s_live{0};
};

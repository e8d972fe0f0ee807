#include "retrypause.h"

#include "sharedtypes.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace {

std::mutex pauseMutex;
std::function<void()> &replacement()
{
    static std::function<void()> function;
    return function;
}

} // namespace

void pauseAfterFailedAttempt()
{
    std::function<void()> pause;
    {
        std::lock_guard<std::mutex> lock(pauseMutex);
        pause = replacement();
    }
    if (pause) {
        pause();
        return;
    }
    // sleep_for resumes nanosleep after EINTR with the time that remains.
    std::this_thread::sleep_for(std::chrono::seconds(RETRY_SLEEP_SECONDS));
}

void setRetryPauseForTesting(std::function<void()> pause)
{
    std::lock_guard<std::mutex> lock(pauseMutex);
    replacement() = std::move(pause);
}

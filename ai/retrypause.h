#pragma once

#include <functional>

// The pause after a failed attempt to initialise an SDK session:
// RETRY_SLEEP_SECONDS, resumed for the rest when a signal cuts it short.
void pauseAfterFailedAttempt();

// Test seam: replaces the pause for every session (an empty function
// restores the real one). Set it before the sessions are built.
void setRetryPauseForTesting(std::function<void()> pause);

#pragma once

#include <QtGlobal>

#include <cstddef>
#include <mutex>
#include <vector>

// Large working buffers that one job needs again and again at the same size
// (a screenshot, its grey copy, the feature pyramid), kept for the next time
// instead of being unmapped when freed, then mapped, faulted in and zeroed
// again a second later. Between captures the resident set then stays level
// instead of rising and falling by the capture's working set every second.
//
// The job runs in rounds, one capture each. A buffer that stayed unused for
// a whole round is released when that round ends, so what is kept follows
// the current screen size and stays within about two rounds' worth.
// Thread-safe: a buffer may come back from any thread.
class BufferRecycler
{
public:
    struct Statistics
    {
        quint64 fresh = 0;  // blocks taken from the system
        quint64 reused = 0; // blocks handed out again
        size_t keptBytes = 0;
    };

    BufferRecycler() = default;
    ~BufferRecycler();
    BufferRecycler(const BufferRecycler &) = delete;
    BufferRecycler &operator=(const BufferRecycler &) = delete;

    // A block of `bytes`, 64-byte aligned, with whatever an earlier user left
    // in it; nullptr when the system has no memory.
    void *take(size_t bytes);
    // Hands back a block take() gave, with the size it was taken with.
    void give(void *block, size_t bytes);

    void beginRound();
    // Releases the blocks that were free all through the round just ended.
    void endRound();
    // Releases every free block, for a pause in the work.
    void releaseKept();

    Statistics statistics() const;

private:
    struct Block
    {
        void *data;
        size_t bytes;
        quint64 givenInRound;
    };

    // Every free block, or those free since before the current round.
    void release(bool all);

    mutable std::mutex m_mutex;
    std::vector<Block> m_free;
    quint64 m_round = 0;
    Statistics m_statistics;
};

#include "bufferrecycler.h"

#include <cstdlib>

namespace {

// OpenCV's own alignment for matrix data, enough for every vector unit.
const size_t ALIGNMENT = 64;

} // namespace

BufferRecycler::~BufferRecycler()
{
    releaseKept();
}

void *BufferRecycler::take(size_t bytes)
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        for (auto it = m_free.begin(); it != m_free.end(); ++it) {
            if (it->bytes != bytes)
                continue;
            void *data = it->data;
            m_free.erase(it);
            m_statistics.keptBytes -= bytes;
            ++m_statistics.reused;
            return data;
        }
        ++m_statistics.fresh;
    }
    void *data = nullptr;
    if (posix_memalign(&data, ALIGNMENT, bytes == 0 ? 1 : bytes) != 0)
        return nullptr;
    return data;
}

void BufferRecycler::give(void *block, size_t bytes)
{
    if (!block)
        return;
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_free.push_back(Block{block, bytes, m_round});
    m_statistics.keptBytes += bytes;
}

void BufferRecycler::beginRound()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    ++m_round;
}

void BufferRecycler::endRound()
{
    release(false);
}

void BufferRecycler::releaseKept()
{
    release(true);
}

BufferRecycler::Statistics BufferRecycler::statistics() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_statistics;
}

void BufferRecycler::release(bool all)
{
    std::vector<void *> released;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        auto kept = m_free.begin();
        for (const Block &block : m_free) {
            if (all || block.givenInRound < m_round) {
                released.push_back(block.data);
                m_statistics.keptBytes -= block.bytes;
            } else {
                *kept++ = block;
            }
        }
        m_free.erase(kept, m_free.end());
    }
    for (void *data : released)
        std::free(data);
}

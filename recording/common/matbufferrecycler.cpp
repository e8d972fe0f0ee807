#include "matbufferrecycler.h"

#include "memorypolicy.h"

#include <atomic>

namespace {

std::atomic<MatBufferRecycler *> installed{nullptr};
thread_local int openScopes = 0;

// Bytes of a continuous matrix, with its steps filled in as OpenCV's own
// allocator fills them; false on overflow.
bool continuousLayout(int dims, const int *sizes, int type, size_t *step, size_t *bytes)
{
    size_t total = CV_ELEM_SIZE(type);
    for (int i = dims - 1; i >= 0; --i) {
        if (step)
            step[i] = total;
        if (sizes[i] < 0 || __builtin_mul_overflow(total, size_t(sizes[i]), &total))
            return false;
    }
    *bytes = total;
    return true;
}

} // namespace

MatBufferRecycler::MatBufferRecycler() : m_standard(cv::Mat::getStdAllocator()) {}

void MatBufferRecycler::install()
{
    static MatBufferRecycler *const recycler = [] {
        auto *made = new MatBufferRecycler;
        cv::Mat::setDefaultAllocator(made);
        installed.store(made);
        return made;
    }();
    Q_UNUSED(recycler)
}

BufferRecycler::Statistics MatBufferRecycler::statistics()
{
    const MatBufferRecycler *recycler = installed.load();
    return recycler ? recycler->m_buffers.statistics() : BufferRecycler::Statistics();
}

void MatBufferRecycler::releaseKept()
{
    if (MatBufferRecycler *recycler = installed.load())
        recycler->m_buffers.releaseKept();
}

MatBufferRecycler::Scope::Scope()
{
    if (openScopes++ == 0) {
        if (MatBufferRecycler *recycler = installed.load())
            recycler->m_buffers.beginRound();
    }
}

MatBufferRecycler::Scope::~Scope()
{
    if (--openScopes == 0) {
        if (MatBufferRecycler *recycler = installed.load())
            recycler->m_buffers.endRound();
    }
}

cv::UMatData *MatBufferRecycler::allocate(int dims, const int *sizes, int type, void *data, size_t *step,
                                          cv::AccessFlag flags, cv::UMatUsageFlags usageFlags) const
{
    size_t bytes = 0;
    // Below the mmap threshold a block comes from the heap's free lists
    // anyway, cheaply and without faults.
    if (openScopes == 0 || data || !continuousLayout(dims, sizes, type, step, &bytes)
        || bytes < size_t(SEPARATELY_MAPPED_BYTES))
        return m_standard->allocate(dims, sizes, type, data, step, flags, usageFlags);
    auto *block = static_cast<uchar *>(m_buffers.take(bytes));
    if (!block) // OpenCV's allocator reports the failure its own way.
        return m_standard->allocate(dims, sizes, type, data, step, flags, usageFlags);
    auto *made = new cv::UMatData(this);
    made->data = made->origdata = block;
    made->size = bytes;
    return made;
}

bool MatBufferRecycler::allocate(cv::UMatData *data, cv::AccessFlag, cv::UMatUsageFlags) const
{
    return data != nullptr;
}

void MatBufferRecycler::deallocate(cv::UMatData *data) const
{
    if (!data)
        return;
    m_buffers.give(data->origdata, data->size);
    data->origdata = nullptr;
    delete data;
}

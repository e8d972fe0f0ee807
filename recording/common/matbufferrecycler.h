#pragma once

#include "bufferrecycler.h"

#include <opencv2/core/mat.hpp>

// OpenCV's matrix allocator for the process, recycling the large matrices
// made on a thread while a Scope is open there (the similarity test's grey
// frame, ORB's pyramid and FAST's score maps, some 15 MiB at 1080p, every
// capture); a Scope is one round of the recycler. Everything else, and every
// matrix outside a Scope, is left to OpenCV's own allocator, and so never
// comes back here.
class MatBufferRecycler : public cv::MatAllocator
{
public:
    // Makes the recycler OpenCV's default allocator. Called once, before any
    // thread makes a matrix; the recycler then lives as long as the process,
    // as the matrices it gave out may.
    static void install();

    // Statistics of the installed recycler; zeros when none is.
    static BufferRecycler::Statistics statistics();
    // Releases the kept buffers, for a pause in recording.
    static void releaseKept();

    class Scope
    {
    public:
        Scope();
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;
    };

    cv::UMatData *allocate(int dims, const int *sizes, int type, void *data, size_t *step, cv::AccessFlag flags,
                           cv::UMatUsageFlags usageFlags) const override;
    bool allocate(cv::UMatData *data, cv::AccessFlag accessFlags, cv::UMatUsageFlags usageFlags) const override;
    void deallocate(cv::UMatData *data) const override;

private:
    MatBufferRecycler();

    const cv::MatAllocator *const m_standard;
    mutable BufferRecycler m_buffers;
};

#include "memorypolicy.h"

#include "matbufferrecycler.h"

#include <malloc.h>
#include <sys/prctl.h>

bool applyProcessMemoryPolicy()
{
    // Left to itself glibc raises its mmap threshold to each large block
    // freed (up to 32 MiB) and its trim threshold to twice that: once the
    // first 8 MiB frame is freed, frames come from the thread arenas, and
    // each arena keeps up to twice a frame free on top of its heap, which
    // malloc_trim gives back for the main arena only. A fixed threshold also
    // keeps the trim threshold at its default of 128 KiB.
    const bool fixedThreshold = mallopt(M_MMAP_THRESHOLD, SEPARATELY_MAPPED_BYTES) == 1;
    // The H.264 encoder asks for its larger buffers in 2 MiB pages; the
    // bitstream buffers are sized for the worst frame and mostly untouched,
    // but a huge page is resident whole. At one frame a second the encoder
    // gains nothing from them, and each segment write held some 9 MiB more.
    // The setting holds for the whole process: on a system that gives huge
    // pages unasked, its heaps go without them too, and so without the
    // memory a huge page keeps resident around a few bytes in use.
    const bool smallPages = prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0) == 0;
    MatBufferRecycler::install();
    return fixedThreshold && smallPages;
}

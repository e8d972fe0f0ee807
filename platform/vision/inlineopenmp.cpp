#include "inlineopenmp.h"

#include <atomic>

#include <dlfcn.h>

namespace {

thread_local bool t_inlined = false;
std::atomic<unsigned long> g_inlineRegions{0};

} // namespace

void visionstandin::detail::runOpenMpRegionsInline(bool inlined)
{
    t_inlined = inlined;
}

unsigned long visionstandin::detail::openMpRegionsRunInline()
{
    return g_inlineRegions.load(std::memory_order_relaxed);
}

#ifdef LUMENTRAC_VISION_OPENMP
namespace {

template <typename Entry>
Entry runtimeEntry(const char *name, const char *version)
{
    return reinterpret_cast<Entry>(dlvsym(RTLD_NEXT, name, version));
}

using Parallel = void (*)(void (*)(void *), void *, unsigned, unsigned);
using ParallelSections = void (*)(void (*)(void *), void *, unsigned, unsigned, unsigned);
using SectionsNext = unsigned (*)();
using SectionsEnd = void (*)();

// The sections of an inline "parallel sections" region of this thread that
// are still to run, numbered from 1 as the runtime numbers them.
struct InlineSections
{
    bool active = false;
    unsigned next = 1;
    unsigned count = 0;
};
thread_local InlineSections t_sections;

} // namespace

// GCC compiles "#pragma omp parallel" into a call of GOMP_parallel of its
// OpenMP runtime, with the region's body as fn, and "#pragma omp parallel
// sections" into one of GOMP_parallel_sections, whose body asks
// GOMP_sections_next for each section it is to run and ends with
// GOMP_sections_end_nowait. Defined in the program, these take the calls of
// the libraries it links (Tesseract's) and hand them on to the runtime
// unless the calling thread runs its regions inline. A region run by the
// thread alone, outside a team, is what OpenMP defines for a team of one:
// omp_get_num_threads() is 1, omp_get_thread_num() 0, a work-sharing loop
// hands every iteration to that thread, and the sections run one after
// another in their order.
extern "C" void GOMP_parallel(void (*fn)(void *), void *data, unsigned threads, unsigned flags)
{
    static const auto runtime = runtimeEntry<Parallel>("GOMP_parallel", "GOMP_4.0");
    if (!t_inlined && runtime) {
        runtime(fn, data, threads, flags);
        return;
    }
    g_inlineRegions.fetch_add(1, std::memory_order_relaxed);
    fn(data);
}

extern "C" void GOMP_parallel_sections(void (*fn)(void *), void *data, unsigned threads, unsigned count,
                                       unsigned flags)
{
    static const auto runtime = runtimeEntry<ParallelSections>("GOMP_parallel_sections", "GOMP_4.0");
    if (!t_inlined && runtime) {
        runtime(fn, data, threads, count, flags);
        return;
    }
    g_inlineRegions.fetch_add(1, std::memory_order_relaxed);
    const InlineSections outer = t_sections;
    t_sections = {true, 1, count};
    fn(data);
    t_sections = outer;
}

extern "C" unsigned GOMP_sections_next()
{
    static const auto runtime = runtimeEntry<SectionsNext>("GOMP_sections_next", "GOMP_1.0");
    if (t_sections.active || !runtime)
        return t_sections.next <= t_sections.count ? t_sections.next++ : 0;
    return runtime();
}

extern "C" void GOMP_sections_end_nowait()
{
    static const auto runtime = runtimeEntry<SectionsEnd>("GOMP_sections_end_nowait", "GOMP_1.0");
    if (!t_sections.active && runtime)
        runtime();
}
#endif

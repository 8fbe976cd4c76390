// Submit-and-wait overhead of the worker pool per job, with every pool thread
// kept busy: empty jobs show the pure cost per job; short fixed-work jobs are
// compared with the same work divided evenly over the pool's threads.
#include "BenchUtil.h"

#include "ZYNTexLib/WorkerPool.h"

#include <atomic>
#include <cstdio>

using namespace zyntexture;

namespace {

// Half a microsecond or so of arithmetic the compiler cannot remove.
uint64_t Work(uint64_t seed)
{
    uint64_t x = seed | 1;
    for (int i = 0; i < 400; ++i)
        x = x * 6364136223846793005ull + 1442695040888963407ull;
    return x;
}

std::atomic<uint64_t> g_Sink{0};

void SubmitAndWait(CWorkerPool& pool, uint32_t jobs, bool withWork)
{
    for (uint32_t i = 0; i < jobs; ++i) {
        if (withWork)
            pool.Submit([i] { g_Sink.fetch_add(Work(i), std::memory_order_relaxed); });
        else
            pool.Submit([] {});
    }
    pool.WaitForMyJobs();
}

} // namespace

int main()
{
    CWorkerPool& pool = CWorkerPool::GetInstance();
    const uint32_t threads = pool.GetThreadCount();
    const uint32_t jobs = 20000 * threads;
    const int runs = 7;

    const double perJobWork = zynbench::MedianSeconds(runs, [] {
        uint64_t sum = 0;
        for (uint32_t i = 0; i < 20000; ++i)
            sum += Work(i);
        g_Sink.fetch_add(sum);
    }) / 20000.0;

    const double empty = zynbench::MedianSeconds(runs, [&] { SubmitAndWait(pool, jobs, false); });
    const double busy = zynbench::MedianSeconds(runs, [&] { SubmitAndWait(pool, jobs, true); });
    const double ideal = perJobWork * jobs / threads;

    std::printf("pool threads: %u, jobs per batch: %u, work per job: %.2f us\n", threads, jobs, perJobWork * 1e6);
    zynbench::Report("short jobs on the pool", busy, "same work / threads", ideal);
    std::printf("submit-and-wait cost per job, empty jobs:      %.3f us\n", empty / jobs * 1e6);
    std::printf("submit-and-wait overhead per job, busy cores:  %.3f us\n", (busy - ideal) / jobs * 1e6);
    return 0;
}

// Shared timing helpers for the benchmark programs: medians of repeated runs,
// reported side by side with a bound measured in the same run.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <sys/resource.h>
#include <time.h>

namespace zynbench {

// Ends the benchmark when a timed operation fails: its time would mean nothing.
// Takes a bool or a byte count (0 is failure).
template <typename T>
void Require(T result)
{
    if (!result) {
        std::fprintf(stderr, "benchmarked operation failed\n");
        std::abort();
    }
}

// Median wall time in seconds of `runs` calls of fn.
template <typename Fn>
double MedianSeconds(int runs, Fn&& fn)
{
    std::vector<double> times;
    times.reserve(size_t(runs));
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        fn();
        const auto stop = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double>(stop - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// CPU seconds of the finished child processes so far (user + system).
inline double ChildrenCPUSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// CPU seconds of the calling thread so far.
inline double ThreadCPUSeconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// Median CPU time of the calling thread over `runs` calls: on a busy machine
// wall time mostly measures the other processes.
template <typename Fn>
double MedianThreadCPUSeconds(int runs, Fn&& fn)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const double start = ThreadCPUSeconds();
        fn();
        times.push_back(ThreadCPUSeconds() - start);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// One report line: name, median, the reference's median and the ratio.
inline void Report(const char* name, double seconds, const char* reference, double referenceSeconds)
{
    std::printf("%-44s %10.3f ms   %-20s %10.3f ms   ratio %6.2fx\n", name, seconds * 1e3, reference,
                referenceSeconds * 1e3, referenceSeconds > 0 ? seconds / referenceSeconds : 0.0);
}

} // namespace zynbench

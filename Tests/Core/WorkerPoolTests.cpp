#include "FailingAllocations.h"
#include "JobThreads.h"
#include "Sanitizers.h"
#include "TestHooks.h"
#include "ZYNTexLib/WorkerPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <latch>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include <sched.h>

using namespace zyntexture;

namespace {

TEST(WorkerPool, ZeroHardwareThreadsGivesOneWorker)
{
    CWorkerPool pool(0);
    EXPECT_EQ(pool.GetThreadCount(), 1u);
    std::atomic<int> ran{0};
    pool.Submit([&] { ++ran; });
    pool.WaitForMyJobs();
    EXPECT_EQ(ran.load(), 1);
}

// A process pinned to fewer processors than the machine has (taskset, a
// container's cpuset) starts threads for those it may run on, not for all.
TEST(WorkerPool, ProcessorCountFollowsTheAffinityMask)
{
    cpu_set_t original;
    CPU_ZERO(&original);
    ASSERT_EQ(sched_getaffinity(0, sizeof(original), &original), 0);
    EXPECT_EQ(GetAvailableProcessorCount(), uint32_t(CPU_COUNT(&original)));

    int first = 0;
    while (!CPU_ISSET(first, &original))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
    const uint32_t pinned = GetAvailableProcessorCount();
    ASSERT_EQ(sched_setaffinity(0, sizeof(original), &original), 0);
    EXPECT_EQ(pinned, 1u);
}

TEST(WorkerPool, WaitingLeavesNoPendingEntryBehind)
{
    CWorkerPool pool(2);
    pool.WaitForMyJobs(); // nothing submitted: returns and records nothing
    EXPECT_EQ(pool.GetSubmitterCount(), 0u);
    std::atomic<int> ran{0};
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 20; ++i)
            pool.Submit([&] { ++ran; });
        pool.WaitForMyJobs();
        EXPECT_EQ(ran.load(), 20 * (round + 1));
        EXPECT_EQ(pool.GetSubmitterCount(), 0u);
    }
    // Submitters on other threads leave no entry behind either.
    std::vector<std::thread> submitters;
    for (int t = 0; t < 4; ++t)
        submitters.emplace_back([&] {
            for (int i = 0; i < 10; ++i)
                pool.Submit([&] { ++ran; });
            pool.WaitForMyJobs();
        });
    for (std::thread& t : submitters)
        t.join();
    EXPECT_EQ(ran.load(), 100);
    EXPECT_EQ(pool.GetSubmitterCount(), 0u);
}

TEST(WorkerPool, JobsStartInSubmissionOrder)
{
    CWorkerPool pool(1); // one worker makes start order observable
    std::vector<int> order;
    std::mutex m;
    for (int i = 0; i < 50; ++i)
        pool.Submit([&, i] {
            std::lock_guard<std::mutex> lock(m);
            order.push_back(i);
        });
    pool.WaitForMyJobs();
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(order[size_t(i)], i);
}

TEST(WorkerPool, IndependentSubmittersWaitOnlyForTheirOwnJobs)
{
    CWorkerPool pool(4);
    std::latch slowStarted(2), release(1);
    std::atomic<int> slowDone{0}, fastDone{0};
    std::thread slow([&] {
        for (int i = 0; i < 2; ++i)
            pool.Submit([&] {
                slowStarted.count_down();
                release.wait();
                ++slowDone;
            });
        pool.WaitForMyJobs();
        EXPECT_EQ(slowDone.load(), 2);
    });
    std::thread fast([&] {
        // Both of the other submitter's jobs hold a worker before this one
        // submits; two workers are left for these jobs.
        slowStarted.wait();
        for (int i = 0; i < 100; ++i)
            pool.Submit([&] { ++fastDone; });
        pool.WaitForMyJobs();
        EXPECT_EQ(fastDone.load(), 100);
        // The other submitter's jobs are still blocked, yet this one returned.
        EXPECT_EQ(slowDone.load(), 0);
        release.count_down();
    });
    fast.join();
    slow.join();
}

// Lets the job that the pool under destruction runs finish once the pool has
// told its workers to stop.
std::latch* g_ReleaseOnStop = nullptr;
void ReleaseOnStop()
{
    g_ReleaseOnStop->count_down();
}

TEST(WorkerPool, ShutsDownWithQueuedJobsWithoutRunningThem)
{
    std::atomic<int> ran{0};
    std::latch started(1), release(1);
    g_ReleaseOnStop = &release;
    SetWorkerPoolStoppingHookForTesting(ReleaseOnStop);
    {
        CWorkerPool pool(1);
        pool.Submit([&] {
            started.count_down();
            release.wait();
        });
        for (int i = 0; i < 10; ++i)
            pool.Submit([&] { ++ran; });
        started.wait();
        // Destruction: the running job finishes, the queued ones are dropped.
    }
    SetWorkerPoolStoppingHookForTesting(nullptr);
    EXPECT_EQ(ran.load(), 0);
}

// Counts worker threads that have ended: a thread-local object's destructor
// runs when its thread exits.
std::atomic<int> g_EndedWorkers{0};
struct SThreadEndCounter {
    bool Armed = false;
    ~SThreadEndCounter()
    {
        if (Armed)
            ++g_EndedWorkers;
    }
};
thread_local SThreadEndCounter t_EndCounter;

TEST(WorkerPool, DestructionEndsEveryWorkerThread)
{
    g_EndedWorkers = 0;
    {
        CWorkerPool pool(3);
        ASSERT_EQ(pool.GetThreadCount(), 3u);
        // Three jobs that wait for each other occupy all three workers at once.
        std::atomic<int> arrived{0};
        for (int i = 0; i < 3; ++i)
            pool.Submit([&] {
                t_EndCounter.Armed = true;
                ++arrived;
                while (arrived.load() < 3)
                    std::this_thread::yield();
            });
        pool.WaitForMyJobs();
        EXPECT_EQ(g_EndedWorkers.load(), 0);
    }
    EXPECT_EQ(g_EndedWorkers.load(), 3);
}

TEST(WorkerPool, ParallelForCoversEveryIndexOnceForAnyLimit)
{
    for (uint32_t limit : {0u, 1u, 2u, 3u, 64u}) {
        std::vector<std::atomic<int>> hits(1000);
        ParallelFor(1000, limit, [&](uint32_t i) { ++hits[i]; });
        for (auto& h : hits)
            ASSERT_EQ(h.load(), 1) << "limit " << limit;
    }
    ParallelFor(0, 0, [](uint32_t) { FAIL(); });
}

// The limit counts the calling thread: it runs a share, and the pool jobs
// make at most min(limit, pool threads, items) threads in all. One pool
// worker may run two of the jobs, so only a limit of 2 fixes the count.
TEST(WorkerPool, ParallelForRunsOnAsManyThreadsAsTheLimit)
{
    CWorkerPool pool(3);
    struct SCase {
        uint32_t Count, Limit, Threads;
    } cases[] = {{100, 1, 1}, {100, 2, 2}, {100, 3, 3}, {100, 0, 3}, {100, 64, 3}, {2, 3, 2}, {1, 0, 1}};
    for (const SCase& c : cases) {
        const zyntest::CJobThreadRecord record;
        std::vector<std::atomic<int>> hits(c.Count);
        ParallelFor(pool, c.Count, c.Limit, [&](uint32_t i) { ++hits[i]; });
        EXPECT_LE(record.Threads().size(), c.Threads) << c.Count << " items, limit " << c.Limit;
        EXPECT_GE(record.Threads().size(), std::min(c.Threads, 2u)) << c.Count << " items, limit " << c.Limit;
        EXPECT_TRUE(record.RanHere()) << c.Count << " items, limit " << c.Limit;
        EXPECT_TRUE(std::all_of(hits.begin(), hits.end(), [](const std::atomic<int>& h) { return h.load() == 1; }));
    }
}

// A job that throws (running out of memory) fails the wait of the thread
// that submitted it, after every one of its jobs has run, as the same work
// on the calling thread would fail. The pool then serves the next batch,
// and another submitter's wait is untouched.
TEST(WorkerPool, AJobsFailureReachesTheWaitingSubmitter)
{
    struct SCase {
        const char* Name;
        uint32_t Jobs;
        std::vector<uint32_t> Throwing; // jobs that throw
    } cases[] = {
        {"the first of eight", 8, {0}},
        {"the last of eight", 8, {7}},
        {"three of eight", 8, {1, 4, 6}},
        {"every one of four", 4, {0, 1, 2, 3}},
        {"the only one", 1, {0}},
    };
    CWorkerPool pool(3);
    for (const SCase& c : cases) {
        std::vector<std::atomic<int>> ran(c.Jobs);
        for (uint32_t j = 0; j < c.Jobs; ++j) {
            const bool throws = std::find(c.Throwing.begin(), c.Throwing.end(), j) != c.Throwing.end();
            pool.Submit([&ran, j, throws] {
                ++ran[j];
                if (throws)
                    throw std::bad_alloc();
            });
        }
        // A second submitter whose jobs all work waits without a failure.
        std::atomic<int> otherRan{0};
        bool otherThrew = true;
        std::thread other([&] {
            for (int i = 0; i < 8; ++i)
                pool.Submit([&] { ++otherRan; });
            try {
                pool.WaitForMyJobs();
                otherThrew = false;
            } catch (...) {
            }
        });
        EXPECT_THROW(pool.WaitForMyJobs(), std::bad_alloc) << c.Name;
        other.join();
        EXPECT_FALSE(otherThrew) << c.Name;
        EXPECT_EQ(otherRan.load(), 8) << c.Name;
        for (uint32_t j = 0; j < c.Jobs; ++j)
            EXPECT_EQ(ran[j].load(), 1) << c.Name << ", job " << j;
        EXPECT_EQ(pool.GetSubmitterCount(), 0u) << c.Name;
        // The failure was handed over once: the next wait is clean.
        std::atomic<int> next{0};
        for (int i = 0; i < 6; ++i)
            pool.Submit([&] { ++next; });
        EXPECT_NO_THROW(pool.WaitForMyJobs()) << c.Name;
        EXPECT_EQ(next.load(), 6) << c.Name;
    }
}

// A job that cannot be queued (memory runs out inside Submit, at any of its
// allocations) is neither run nor waited for: Submit throws, the jobs queued
// before it run, and the wait returns once they have.
TEST(WorkerPool, AJobThatCannotBeQueuedIsNeitherRunNorAwaited)
{
    CWorkerPool pool(2);
    for (uint64_t n = 1; n <= 6; ++n) {
        std::atomic<int> ran{0};
        std::atomic<int>* counter = &ran;
        bool queued[3] = {false, false, false};
        zyntest::FailAllocationOnThisThread(n);
        for (bool& q : queued) {
            try {
                pool.Submit([counter, padding = std::array<uint64_t, 4>{}] { counter->fetch_add(1 + int(padding[0])); });
                q = true;
            } catch (const std::bad_alloc&) {
            }
        }
        zyntest::FailAllocationOffThisThread(0);
        EXPECT_NO_THROW(pool.WaitForMyJobs()) << "allocation " << n;
        EXPECT_EQ(ran.load(), int(queued[0]) + int(queued[1]) + int(queued[2])) << "allocation " << n;
        EXPECT_EQ(pool.GetSubmitterCount(), 0u) << "allocation " << n;
    }
}

// ParallelFor fails as its loop on one thread would, whichever share
// throws, the calling thread's own included, and only once every share has
// finished: the shares may still be reading what the caller releases next.
TEST(WorkerPool, ParallelForRethrowsAFailingShareAfterEveryShareEnds)
{
    CWorkerPool pool(3);
    for (uint32_t limit : {1u, 2u, 4u}) {
        for (uint32_t failing : {0u, 1u, 2u, 3u, 99u}) { // 0 is the calling thread's share
            std::vector<std::atomic<int>> hits(100);
            EXPECT_THROW(ParallelFor(pool, 100, limit,
                                     [&](uint32_t i) {
                                         ++hits[i];
                                         if (i == failing)
                                             throw std::bad_alloc();
                                     }),
                         std::bad_alloc)
                    << "limit " << limit << ", item " << failing;
            // Each share stops at its failing item; the others run to the end.
            const uint32_t threads = std::min(limit, pool.GetThreadCount());
            for (uint32_t i = 0; i < 100; ++i) {
                const bool skipped = i % threads == failing % threads && i > failing;
                EXPECT_EQ(hits[i].load(), skipped ? 0 : 1) << "limit " << limit << ", item " << i;
            }
            EXPECT_EQ(pool.GetSubmitterCount(), 0u);
        }
    }
}

} // namespace

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A pool whose threads cannot all start throws, naming the failed start and
// the system's reason, and neither hangs nor leaves threads behind. Run in a
// child process: the limit must not touch the tests.
TEST(WorkerPool, FailedThreadStartThrowsWithoutHanging)
{
#if ZYN_UNDER_SANITIZER
    GTEST_SKIP() << "address-space limits do not work under the sanitizers";
#else
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit limit{};
        getrlimit(RLIMIT_AS, &limit);
        // Room for the process as it is, not for 64 more 8 MiB thread stacks.
        limit.rlim_cur = 160ull << 20;
        setrlimit(RLIMIT_AS, &limit);
        try {
            CWorkerPool pool(64);
            _exit(pool.GetThreadCount() == 64 ? 3 : 2);
        } catch (const CThreadStartError& e) {
            _exit(e.code() == std::errc::resource_unavailable_try_again ? 0 : 5);
        } catch (const std::exception&) {
            _exit(4);
        }
    }
    // The child needs well under a second even on a loaded machine; the
    // deadline (two minutes) only tells a hang from a slow start.
    int status = 0;
    for (int waited = 0; waited < 1200 && waitpid(child, &status, WNOHANG) == 0; ++waited)
        usleep(100000);
    if (waitpid(child, &status, WNOHANG) == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "the pool hung after a thread failed to start";
    }
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 3)
        GTEST_SKIP() << "every thread started under the limit";
    EXPECT_EQ(WEXITSTATUS(status), 0);
#endif
}

} // namespace

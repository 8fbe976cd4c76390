// The library's process-wide pool of worker threads. Callers submit jobs, may
// do a share of the work themselves, then wait for their own jobs only, so
// independent callers on different threads share the pool.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

namespace zyntexture {

// The processors this process may run on: those of its CPU affinity mask
// (taskset, a container's cpuset), else what the system reports; 0 when
// neither is known. A process pinned to 2 of 8 cores starts 2 threads, not 8.
uint32_t GetAvailableProcessorCount();

// Thrown when the pool cannot start one of its threads: the system has no
// room for another (too many threads, or no address space for its stack).
// code() is the system's reason.
class CThreadStartError : public std::system_error {
public:
    explicit CThreadStartError(std::error_code code) : std::system_error(code, "a thread could not be started") {}
};

struct SWorkerJob {
    std::function<void()> Job;
    std::thread::id Submitter;
};

class CWorkerPool {
public:
    // The pool, created on first use with one thread per available processor;
    // throws CThreadStartError when one cannot start (and tries again at the
    // next call).
    static CWorkerPool& GetInstance();

    // Queues a job tagged with the calling thread. Jobs must not wait for the
    // pool and must only write data no other job of the batch writes. What a
    // job throws (std::bad_alloc) is kept for the thread that submitted it.
    void Submit(std::function<void()> job);
    // Blocks until every job the calling thread submitted has finished. Does not
    // run queued jobs itself; returns at once when the thread submitted nothing.
    // Then rethrows the first exception one of those jobs threw, so that a
    // split run fails as the same work done on the calling thread would.
    void WaitForMyJobs();
    uint32_t GetThreadCount() const { return uint32_t(m_Threads.size()); }
    // How many submitting threads still have an entry in the pending counts;
    // 0 once every submitter has waited for its jobs.
    size_t GetSubmitterCount();

    // A pool of its own, for tests; hardwareThreads 0 gives one thread. Throws
    // CThreadStartError when a thread cannot start.
    explicit CWorkerPool(uint32_t hardwareThreads);
    ~CWorkerPool();
    CWorkerPool(const CWorkerPool&) = delete;
    CWorkerPool& operator=(const CWorkerPool&) = delete;

private:
    void WorkerLoop();
    void StopAndJoin();

    std::vector<std::thread> m_Threads;
    std::deque<SWorkerJob> m_Queue;
    // A submitter's jobs not yet finished, and the first failure among them.
    struct SPending {
        std::atomic<uint32_t> Count{0};
        std::exception_ptr Failure; // guarded by m_Mutex
    };
    std::unordered_map<std::thread::id, SPending> m_Pending;
    std::mutex m_Mutex;
    std::condition_variable m_Work;
    std::condition_variable m_Done;
    std::atomic<uint32_t> m_GlobalPending{0};
    uint32_t m_IdleWorkers = 0; // workers waiting on m_Work; guarded by m_Mutex
    uint32_t m_Waiters = 0;     // submitters waiting on m_Done; guarded by m_Mutex
    bool m_Stop = false;
};

// Runs fn(i) for i in [0, count) on the pool and waits: at most maxThreads
// threads take part (0 = the whole pool), the calling thread among them.
// With maxThreads 1 or count 1 everything runs on the calling thread. When
// fn throws, the other shares still finish; the first failure is rethrown.
void ParallelFor(uint32_t count, uint32_t maxThreads, const std::function<void(uint32_t)>& fn);
// The same on the given pool.
void ParallelFor(CWorkerPool& pool, uint32_t count, uint32_t maxThreads, const std::function<void(uint32_t)>& fn);

// Runs `share` (the submitting and the calling thread's own work) and then
// waits for the calling thread's jobs on `pool`, even when `share` throws:
// the jobs may read what the caller is about to release. Rethrows the
// first failure, the calling thread's before its jobs'.
void RunShareAndWait(CWorkerPool& pool, const std::function<void()>& share);

} // namespace zyntexture

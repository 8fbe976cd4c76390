#include "ZYNTexLib/WorkerPool.h"

#include "TestHooks.h"

#include <algorithm>

#if defined(__linux__)
#include <sched.h>
#endif

namespace zyntexture {

namespace testhooks {

std::atomic<bool> g_RecordJobThreads{false};
thread_local uint32_t t_JobShareDepth = 0;

namespace {
std::mutex g_JobThreadsMutex;
std::vector<std::thread::id> g_JobThreads; // distinct; guarded by g_JobThreadsMutex
} // namespace

void NoteJobThreadRecording()
{
    const std::thread::id self = std::this_thread::get_id();
    std::lock_guard<std::mutex> lock(g_JobThreadsMutex);
    if (std::find(g_JobThreads.begin(), g_JobThreads.end(), self) == g_JobThreads.end())
        g_JobThreads.push_back(self);
}

std::atomic<void (*)()> g_PoolStopping{nullptr};

} // namespace testhooks

void SetWorkerPoolStoppingHookForTesting(void (*hook)())
{
    testhooks::g_PoolStopping.store(hook);
}

void RecordJobThreadsForTesting(bool on)
{
    std::lock_guard<std::mutex> lock(testhooks::g_JobThreadsMutex);
    testhooks::g_JobThreads.clear();
    testhooks::g_RecordJobThreads.store(on);
}

std::vector<std::thread::id> RecordedJobThreadsForTesting()
{
    std::lock_guard<std::mutex> lock(testhooks::g_JobThreadsMutex);
    return testhooks::g_JobThreads;
}

bool InJobShareForTesting()
{
    return testhooks::t_JobShareDepth != 0;
}

uint32_t GetAvailableProcessorCount()
{
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0)
            return uint32_t(count);
    }
#endif
    return std::thread::hardware_concurrency();
}

CWorkerPool& CWorkerPool::GetInstance()
{
    static CWorkerPool pool(GetAvailableProcessorCount());
    return pool;
}

CWorkerPool::CWorkerPool(uint32_t hardwareThreads)
{
    const uint32_t n = std::max(1u, hardwareThreads);
    try {
        m_Threads.reserve(n);
        for (uint32_t i = 0; i < n; ++i)
            m_Threads.emplace_back([this] { WorkerLoop(); });
    } catch (const std::system_error& e) {
        // No destructor runs for a half-built pool: the threads that did start
        // must be stopped here, or destroying the conditions they wait on hangs.
        StopAndJoin();
        throw CThreadStartError(e.code());
    } catch (...) {
        StopAndJoin();
        throw;
    }
}

CWorkerPool::~CWorkerPool()
{
    StopAndJoin();
}

void CWorkerPool::StopAndJoin()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Stop = true;
    }
    m_Work.notify_all();
    if (void (*stopping)() = testhooks::g_PoolStopping.load())
        stopping();
    for (std::thread& t : m_Threads)
        t.join();
    m_Threads.clear();
}

void CWorkerPool::Submit(std::function<void()> job)
{
    const std::thread::id self = std::this_thread::get_id();
    bool someoneIdle = false;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Either allocation may fail: the job is queued and counted both or
        // neither, or a worker would count down a job no one counted up.
        SPending& mine = m_Pending[self];
        try {
            m_Queue.push_back(SWorkerJob{std::move(job), self});
        } catch (...) {
            if (mine.Count.load() == 0 && !mine.Failure)
                m_Pending.erase(self);
            throw;
        }
        ++mine.Count;
        ++m_GlobalPending;
        someoneIdle = m_IdleWorkers > 0;
    }
    // A busy worker looks at the queue before it waits again, so a wake-up is
    // only needed while some worker sleeps; skipping it saves a system call.
    if (someoneIdle)
        m_Work.notify_one();
}

size_t CWorkerPool::GetSubmitterCount()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Pending.size();
}

void CWorkerPool::WaitForMyJobs()
{
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock(m_Mutex);
    const auto entry = m_Pending.find(self);
    if (entry == m_Pending.end())
        return;
    // Other submitters may rehash the map while this thread waits: keep a
    // reference (stable) rather than the iterator (not).
    const SPending& mine = entry->second;
    ++m_Waiters;
    m_Done.wait(lock, [&] { return mine.Count.load() == 0; });
    --m_Waiters;
    const std::exception_ptr failure = mine.Failure;
    m_Pending.erase(self);
    lock.unlock();
    if (failure)
        std::rethrow_exception(failure);
}

void CWorkerPool::WorkerLoop()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    for (;;) {
        ++m_IdleWorkers;
        m_Work.wait(lock, [this] { return m_Stop || !m_Queue.empty(); });
        --m_IdleWorkers;
        if (m_Stop)
            return;
        SWorkerJob job = std::move(m_Queue.front());
        m_Queue.pop_front();
        lock.unlock();
        std::exception_ptr failure;
        try {
            {
                const testhooks::CJobShare share;
                job.Job();
            }
            job.Job = nullptr; // the callable's captures die outside the lock
        } catch (...) {
            failure = std::current_exception();
            job.Job = nullptr;
        }
        lock.lock();
        const uint32_t global = --m_GlobalPending;
        SPending& submitter = m_Pending[job.Submitter];
        if (failure && !submitter.Failure)
            submitter.Failure = std::move(failure);
        const uint32_t mine = --submitter.Count;
        if ((global == 0 || mine == 0) && m_Waiters > 0) {
            lock.unlock();
            m_Done.notify_all();
            lock.lock();
        }
    }
}

void ParallelFor(CWorkerPool& pool, uint32_t count, uint32_t maxThreads, const std::function<void(uint32_t)>& fn)
{
    if (count == 0)
        return;
    uint32_t threads = maxThreads == 0 ? pool.GetThreadCount() : std::min(maxThreads, pool.GetThreadCount());
    threads = std::clamp(threads, 1u, count);
    if (threads == 1) {
        const testhooks::CJobShare share;
        for (uint32_t i = 0; i < count; ++i)
            fn(i);
        return;
    }
    // Fixed interleaved split: job t takes items t, t + threads, ... so the
    // result never depends on scheduling. Waits also when queuing a job
    // throws: the queued ones read fn.
    RunShareAndWait(pool, [&] {
        for (uint32_t t = 1; t < threads; ++t)
            pool.Submit([&fn, t, threads, count] {
                for (uint32_t i = t; i < count; i += threads)
                    fn(i);
            });
        const testhooks::CJobShare share; // the calling thread's
        for (uint32_t i = 0; i < count; i += threads)
            fn(i);
    });
}

void RunShareAndWait(CWorkerPool& pool, const std::function<void()>& share)
{
    std::exception_ptr failure;
    try {
        share();
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        pool.WaitForMyJobs();
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    if (failure)
        std::rethrow_exception(failure);
}

void ParallelFor(uint32_t count, uint32_t maxThreads, const std::function<void(uint32_t)>& fn)
{
    if (count != 0)
        ParallelFor(CWorkerPool::GetInstance(), count, maxThreads, fn);
}

} // namespace zyntexture
